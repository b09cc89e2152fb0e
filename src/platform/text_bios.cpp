#include "platform/text_bios.h"

#include <algorithm>

#include "platform/machine.h"

namespace platform {

namespace {

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kDefaultAttr = 0x07;

// The text-mode BIOS on the machine's memory and data area, exactly as the
// libraries read them back.
class TextBios {
  public:
    explicit TextBios(Machine& m) : Pc(m) {}

    void Call(CpuRegisters& r, const NextService& next);

  private:
    uint8_t Bda(uint16_t offset) const { return Pc.ReadByte(kBiosDataSegment, offset); }
    uint16_t BdaWord(uint16_t offset) const { return Pc.ReadWord(kBiosDataSegment, offset); }
    int Columns() const { return BdaWord(bda::kColumns); }
    int Rows() const { return Bda(bda::kRowsMinusOne) + 1; }
    int LastRow() const { return Rows() - 1; }
    int LastColumn() const { return Columns() - 1; }
    bool TextMode() const { return IsTextModeNumber(Bda(bda::kVideoMode)); }
    int ActivePage() const { return Bda(bda::kActivePage) & 7; }

    uint16_t CursorWord(int page) const {
        return BdaWord(static_cast<uint16_t>(bda::kCursorPos + 2 * (page & 7)));
    }
    void SetCursor(int page, int row, int column) {
        Pc.WriteWord(kBiosDataSegment, static_cast<uint16_t>(bda::kCursorPos + 2 * (page & 7)),
                     static_cast<uint16_t>((row << 8) | (column & 0xFF)));
        Pc.NoteVideoChange();
    }
    // Where the cells of a page are, read from the data area once per call
    // rather than once per cell.
    struct TextPage {
        uint32_t Base;  // linear address of the page's first cell
        int Columns;
        uint32_t CellAddress(int row, int column) const {
            return Base + static_cast<uint32_t>((row * Columns + column) * 2);
        }
    };
    TextPage Page(int page) const {
        return {Linear(Pc.TextSegment(), 0) + static_cast<uint32_t>((page & 7) * kTextPageBytes),
                Columns()};
    }
    uint32_t CellAddress(int page, int row, int column) const {
        return Page(page).CellAddress(row, column);
    }

    void SetMode(uint8_t al);
    void Scroll(const CpuRegisters& r, bool up);
    void WriteCells(const CpuRegisters& r, bool withAttr);
    void Teletype(uint8_t ch);

    Machine& Pc;
};

// Bit 7 of AL asks for text memory to be kept and is stripped before the mode is stored: 0x83
// stores mode 3 and blanks nothing. Graphics modes get their data area entries here too, but no
// memory is cleared for them.
void TextBios::SetMode(uint8_t al) {
    const bool keep = (al & 0x80) != 0;
    const uint8_t mode = al & 0x7F;
    Pc.WriteByte(kBiosDataSegment, bda::kVideoMode, mode);
    Pc.WriteWord(kBiosDataSegment, bda::kColumns, mode <= 1 ? 40 : 80);
    Pc.WriteWord(kBiosDataSegment, bda::kPageSize, mode <= 1 ? 2048 : 4096);
    Pc.WriteWord(kBiosDataSegment, bda::kPageStart, 0);
    Pc.WriteByte(kBiosDataSegment, bda::kActivePage, 0);
    Pc.WriteByte(kBiosDataSegment, bda::kRowsMinusOne, mode >= 0x11 && mode <= 0x12 ? 29 : 24);
    Pc.WriteWord(kBiosDataSegment, bda::kCharHeight, 16);
    Pc.WriteWord(kBiosDataSegment, bda::kCursorShape, 0x0607);
    for (int page = 0; page < 8; ++page) SetCursor(page, 0, 0);
    if (!keep && IsTextModeNumber(mode)) {
        // The segment follows from the new mode number, and the loop covers all eight pages, 8 *
        // 4096 = 32768 bytes, not just the visible one.
        const uint32_t base = Linear(mode == 7 ? kMonoTextSegment : kColourTextSegment, 0);
        for (uint32_t i = 0; i < 8 * kTextPageBytes; i += 2) {
            Pc.WriteLinear(base + i, kBlank);
            Pc.WriteLinear(base + i + 1, kDefaultAttr);
        }
    }
    Pc.NoteVideoChange();
}

// Scrolls the rectangle (clipped to the screen) up or down; 0 lines, or more
// lines than the rectangle has, blanks it.  Each row of the rectangle moves
// (or is blanked) in one go, in the order a cell-by-cell copy would take.
void TextBios::Scroll(const CpuRegisters& r, bool up) {
    if (!TextMode()) return;
    const TextPage screen = Page(ActivePage());
    const int lastRow = LastRow();
    const int top = r.Ch(), left = r.Cl();
    const int bottom = std::min<int>(r.Dh(), lastRow);
    const int right = std::min<int>(r.Dl(), screen.Columns - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    int lines = r.Al();
    if (lines == 0 || lines > height) lines = height;
    const uint8_t attr = r.Bh();
    const auto width = static_cast<uint32_t>(right - left + 1);
    auto copyRow = [&](int from, int to) {
        Pc.CopyLinear(screen.CellAddress(to, left), screen.CellAddress(from, left), 2 * width);
    };
    auto blankRow = [&](int row) {
        Pc.FillCells(screen.CellAddress(row, left), width, kBlank, attr);
    };
    if (up) {
        for (int row = top; row + lines <= bottom; ++row) copyRow(row + lines, row);
        for (int row = bottom - lines + 1; row <= bottom; ++row) blankRow(row);
    } else {
        for (int row = bottom; row - lines >= top; --row) copyRow(row - lines, row);
        for (int row = top; row < top + lines; ++row) blankRow(row);
    }
    Pc.NoteVideoChange();
}

// AH=09h/0Ah: count cells from the cursor on, along the rows, never past the
// end of the page.
void TextBios::WriteCells(const CpuRegisters& r, bool withAttr) {
    if (!TextMode()) return;
    const int page = r.Bh() & 7;
    const uint16_t cursor = CursorWord(page);
    const TextPage screen = Page(page);
    const int columns = screen.Columns;
    long position = static_cast<long>(cursor >> 8) * columns + (cursor & 0xFF);
    const long end = static_cast<long>(Rows()) * columns;
    for (uint16_t n = 0; n < r.Cx && position < end; ++n, ++position) {
        const uint32_t a = screen.CellAddress(static_cast<int>(position / columns),
                                              static_cast<int>(position % columns));
        Pc.WriteLinear(a, r.Al());
        if (withAttr) Pc.WriteLinear(a + 1, r.Bl());
    }
    Pc.NoteVideoChange();
}

// Text-mode teletype: the character goes at the cursor in the cell's own
// attribute.  A cursor left at or past the right edge (INT 10h 02h takes any
// column) first wraps to the start of the next row, and a row past the
// bottom scrolls the screen, so the write always lands inside the screen.
void TextBios::Teletype(uint8_t ch) {
    if (!TextMode()) return;
    const int page = ActivePage();
    const uint16_t cursor = CursorWord(page);
    // A row far below the screen is pulled back to just past the bottom, so it costs a single
    // one-line scroll. The column stays unclipped because a printable character must still see
    // that it has to wrap.
    int row = std::min<int>(cursor >> 8, LastRow() + 1);
    int column = cursor & 0xFF;
    auto scrollIfBelow = [&] {
        if (row <= LastRow()) return;
        row = LastRow();
        // The new line takes the attribute of the cell at the cursor.
        CpuRegisters s;
        s.SetAl(1);
        // The column is clipped for this read alone, since a line feed can arrive here with the
        // cursor still past the right edge.
        s.SetBh(Pc.ReadLinear(CellAddress(page, row, std::min(column, LastColumn())) + 1));
        s.Dx = static_cast<uint16_t>((LastRow() << 8) | LastColumn());
        Scroll(s, true);
    };
    // This may already change row and column. A bell leaves at once, without rewriting the cursor.
    const TeletypeAction action = TeletypeControl(ch, LastColumn() + 1, row, column);
    if (action == TeletypeAction::kBell) return;
    if (action == TeletypeAction::kPrintable) {
        if (column > LastColumn()) {
            column = 0;
            ++row;
        }
        // Needed before the write, because the stored cursor or the wrap above may have put the
        // row below the screen.
        scrollIfBelow();
        Pc.WriteLinear(CellAddress(page, row, column), ch);
        if (++column > LastColumn()) {
            column = 0;
            ++row;
        }
    }
    // Catches a line feed on the last row and a character written in the bottom right cell. In the
    // latter case, on 25 rows, the cursor becomes row 25, column 0, the screen scrolls, and row 24
    // is stored.
    scrollIfBelow();
    SetCursor(page, row, column);
}

void TextBios::Call(CpuRegisters& r, const NextService& next) {
    switch (r.Ah()) {
        case 0x00:
            SetMode(r.Al());
            return;
        case 0x01:
            Pc.WriteWord(kBiosDataSegment, bda::kCursorShape, r.Cx);
            Pc.NoteVideoChange();
            return;
        case 0x02:
            SetCursor(r.Bh(), r.Dh(), r.Dl());
            return;
        case 0x03:
            r.Dx = CursorWord(r.Bh());
            r.Cx = BdaWord(bda::kCursorShape);
            return;
        case 0x05:
            Pc.WriteByte(kBiosDataSegment, bda::kActivePage, r.Al() & 7);
            // The start is a byte offset into text memory: page 2 begins at 8192.
            Pc.WriteWord(kBiosDataSegment, bda::kPageStart,
                         static_cast<uint16_t>((r.Al() & 7) * kTextPageBytes));
            Pc.NoteVideoChange();
            return;
        case 0x06:
        case 0x07:
            Scroll(r, r.Ah() == 0x06);
            return;
        case 0x08: {
            if (!TextMode()) return;
            const uint16_t cursor = CursorWord(r.Bh());
            // The stored cursor may lie off the screen, so the read is clipped to the nearest row
            // and column; the cursor word itself is left alone.
            const int row = std::min<int>(cursor >> 8, LastRow());
            const int column = std::min<int>(cursor & 0xFF, LastColumn());
            const uint32_t a = CellAddress(r.Bh(), row, column);
            r.SetAl(Pc.ReadLinear(a));
            r.SetAh(Pc.ReadLinear(a + 1));
            return;
        }
        case 0x09:
        case 0x0A:
            WriteCells(r, r.Ah() == 0x09);
            return;
        case 0x0E:
            Teletype(r.Al());
            return;
        case 0x0F:
            r.SetAl(Bda(bda::kVideoMode));
            r.SetAh(static_cast<uint8_t>(Columns()));
            r.SetBh(Bda(bda::kActivePage));
            return;
        default:
            next(r);  // functions not provided change nothing
            return;
    }
}

}  // namespace

// Expects the number with bit 7 already removed: 3 passes, 0x83 does not.
bool IsTextModeNumber(uint8_t mode) {
    return mode <= 3 || mode == 7;
}

TeletypeAction TeletypeControl(uint8_t ch, int width, int& row, int& column) {
    switch (ch) {
        case 0x07:
            return TeletypeAction::kBell;
        case 0x08:
            // From column 90 on an 80-column screen this gives 79 and then 78. At column 0 the
            // cursor stays put and does not climb to the row above.
            column = std::min(column, width - 1);
            if (column > 0) --column;
            return TeletypeAction::kMoved;
        case 0x0A:
            // The row may now lie below the screen; the caller has to scroll and bring it back.
            ++row;
            return TeletypeAction::kMoved;
        case 0x0D:
            column = 0;
            return TeletypeAction::kMoved;
        default:
            return TeletypeAction::kPrintable;
    }
}

void InstallTextBios(Machine& machine) {
    // The handler shares ownership of the object, which lives as long as a copy of the handler
    // does. It holds a reference to the machine, so the machine must outlive it.
    auto bios = std::make_shared<TextBios>(machine);
    machine.InstallService(
        0x10, [bios](CpuRegisters& r, const NextService& next) { bios->Call(r, next); });
}

}  // namespace platform
