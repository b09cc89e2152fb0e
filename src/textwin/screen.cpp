/*
 * Draws, scrolls and copies text-mode screen cells in two ways. Cursor, scroll and character calls
 * load registers and go through video interrupt 10h; block copies and attribute fills reach
 * display memory directly, timed by the adapter's status port. Rectangle save, restore and swap
 * pass through RectTransfer, which clips to the screen and hands runs of cells to Transfer.
 * Character output starts at the BIOS cursor, so callers place it first.
 */
#include "textwin/screen.h"

#include <algorithm>
#include <new>

#include "platform/machine.h"
#include "textwin/bios.h"

namespace textwin {
namespace {

using platform::CpuRegisters;
using platform::Pc;

// A status port that never changes (no adapter behind it) must not hang the
// program, so every retrace wait gives up after this many reads.
constexpr int kMaxStatusReads = 100000;
constexpr uint8_t kRetrace = 0x01;
constexpr uint8_t kVerticalRetrace = 0x08;
constexpr int kBurstCells = 240;
constexpr int kByteCells = 94;

void Video(CpuRegisters& r) {
    Pc().Interrupt(0x10, r);
}

uint8_t ActivePage() {
    return Pc().ReadByte(platform::kBiosDataSegment, platform::bda::kActivePage);
}

bool Monochrome() {
    const uint16_t equipment = Pc().ReadWord(platform::kBiosDataSegment, platform::bda::kEquipment);
    return (equipment & 0x30) == 0x30;
}

uint16_t DisplaySegment() {
    return Monochrome() ? platform::kMonoTextSegment : platform::kColourTextSegment;
}

// Bytes of display memory the adapter has: 4 KiB monochrome, 32 KiB colour.
uint32_t DisplayBytes() {
    return Monochrome() ? 0x1000u : 0x8000u;
}

// The status register sits 6 ports above the CRT controller base: 3D4h gives 3DAh on a colour
// adapter.
uint16_t StatusPort() {
    return static_cast<uint16_t>(
        Pc().ReadWord(platform::kBiosDataSegment, platform::bda::kCrtBasePort) + 6);
}

void WaitWhileSet(uint16_t port, uint8_t bit) {
    for (int i = 0; i < kMaxStatusReads && (Pc().In(port) & bit) != 0; ++i) {
    }
}

// Called after WaitWhileSet on the same bit, this returns at the start of a retrace, not in the
// tail of one already running. If the read limit is hit, the access goes ahead unsynchronized.
void WaitUntilSet(uint16_t port, uint8_t bit) {
    for (int i = 0; i < kMaxStatusReads && (Pc().In(port) & bit) == 0; ++i) {
    }
}

int ModeColumns() {
    int16_t mode = 0, columns = 0, page = 0;
    GetVideoMode(&mode, &columns, &page);
    return columns > 0 ? columns : kScreenColumns;
}

// Copies `count` cells between the buffer and display memory at byte
// `offset`, paced by the retrace on the colour adapter.
void Transfer(int count, uint32_t offset, uint8_t* buffer, bool toScreen) {
    if (count <= 0 || offset >= DisplayBytes()) return;
    // Clips to the end of display memory, which also keeps offset + index within 16 bits. Offset
    // 7FFEh on a colour adapter leaves room for one cell; the rest of the buffer is untouched.
    count = static_cast<int>(
        std::min<uint32_t>(static_cast<uint32_t>(count), (DisplayBytes() - offset) / 2));
    platform::Machine& pc = Pc();
    const uint16_t segment = DisplaySegment();
    auto moveByte = [&](uint32_t index) {
        const uint16_t at = static_cast<uint16_t>(offset + index);
        if (toScreen)
            pc.WriteByte(segment, at, buffer[index]);
        else
            buffer[index] = pc.ReadByte(segment, at);
    };
    if (Monochrome()) {
        for (uint32_t i = 0; i < static_cast<uint32_t>(count) * 2; ++i) moveByte(i);
        return;
    }
    const uint16_t port = StatusPort();
    uint32_t done = 0;  // cells moved so far
    int left = count;
    while (left > 0) {
        // 500 cells go as a burst of 240, then 94 byte by byte, then a last burst of 166. A run of
        // 94 or fewer, such as one 80-column row, takes no burst.
        if (left > kByteCells) {
            // A burst of words inside one vertical retrace.
            const int burst = std::min(kBurstCells, left);
            WaitWhileSet(port, kVerticalRetrace);
            // With interrupts off, no handler can run between the start of the retrace and the
            // moving of the bytes.
            pc.DisableInterrupts();
            WaitUntilSet(port, kVerticalRetrace);
            for (uint32_t i = done * 2; i < (done + burst) * 2; ++i) moveByte(i);
            pc.EnableInterrupts();
            done += burst;
            left -= burst;
            if (left == 0) break;
        }
        // Then single bytes, each in a horizontal retrace.
        const int cells = std::min(kByteCells, left);
        for (uint32_t i = done * 2; i < (done + cells) * 2; ++i) {
            WaitWhileSet(port, kRetrace);
            pc.DisableInterrupts();
            WaitUntilSet(port, kRetrace);
            moveByte(i);
            pc.EnableInterrupts();
        }
        done += cells;
        left -= cells;
    }
}

// Moves the on-screen part of a rectangle between display memory and a
// buffer laid out for the whole rectangle.
int16_t RectTransfer(int16_t top, int16_t left, int16_t bottom, int16_t right, uint8_t* buffer,
                     bool toScreen) {
    int16_t mode = 0, columns = 0, page = 0;
    GetVideoMode(&mode, &columns, &page);
    // Modes 4 to 6 are graphics modes, where memory holds pixels rather than character cells.
    if (mode >= 4 && mode <= 6) return -1;
    if (columns <= 0) columns = kScreenColumns;
    const int width = right - left + 1;
    if (width <= 0 || bottom < top || buffer == nullptr) return 0;
    const int firstRow = std::max<int>(top, 0), lastRow = std::min<int>(bottom, LastRow);
    const int firstColumn = std::max<int>(left, 0), lastColumn = std::min<int>(right, columns - 1);
    if (firstRow > lastRow || firstColumn > lastColumn) return 0;
    const uint32_t pageOffset = static_cast<uint32_t>(page) * platform::kTextPageBytes;
    auto offsetOf = [&](int row, int column) {
        return pageOffset + static_cast<uint32_t>(row * columns + column) * 2;
    };
    // Full-width rows lie end to end in both places, so one call covers them all and long runs can
    // use bursts.
    if (width == columns && firstRow == top && lastRow == bottom && firstColumn == left) {
        Transfer((bottom - top + 1) * width, offsetOf(top, left), buffer, toScreen);
        return 0;
    }
    const int cells = lastColumn - firstColumn + 1;
    for (int row = firstRow; row <= lastRow; ++row) {
        // Skips the buffer cells of clipped rows and columns. With top -2, left -3 and right 6 the
        // width is 10, so screen row 0 starts at byte (2 * 10 + 3) * 2 = 46.
        uint8_t* at = buffer + (static_cast<size_t>(row - top) * width + (firstColumn - left)) * 2;
        Transfer(cells, offsetOf(row, firstColumn), at, toScreen);
    }
    return 0;
}

}  // namespace

// Packs both colours into an attribute byte: foreground in the low four bits, background above it,
// blink in bit 7. Foregrounds from 16 up ask for blinking: with kCells, 20 on 1 gives 0x94.
uint8_t ComposeAttribute(int16_t fg, int16_t bg, AttributeRule rule) {
    constexpr int kBlink = 0x80;
    // kScroll leaves the background unmasked, so 7 on 9 gives 0x97, bit 7 included; the other
    // rules mask it to 1 and give 0x17.
    if (rule == AttributeRule::kScroll)
        return static_cast<uint8_t>(fg < 16 ? bg * 16 + fg : (bg * 16 + fg - 16) | kBlink);
    const int background = (bg * 16) & 0x70;
    if (fg <= 15) return static_cast<uint8_t>(background + fg);
    // For foreground 28, kCells and kFill keep colour 12, while kSingle drops the bright bit and
    // gives 4.
    const int colour = rule == AttributeRule::kCells    ? fg & 0x0F
                       : rule == AttributeRule::kSingle ? fg & 0x07
                                                        : fg - 16;
    return static_cast<uint8_t>((background | kBlink) + colour);
}

namespace {

// INT 10h 09h, but only with the cells that lie on the screen.
void WriteRun(int count, int16_t character, uint8_t attribute) {
    int16_t row = 0, column = 0;
    GetCursor(&row, &column);
    const int columns = ModeColumns();
    if (count <= 0 || row > LastRow || column >= columns) return;
    // Counts the cells from the cursor to the end of the last row. At row 24, column 70 of an
    // 80x25 screen that is 2000 - 1990 = 10, so a longer run is cut to 10.
    const int room = (LastRow + 1) * columns - (row * columns + column);
    CpuRegisters r;
    r.SetAh(0x09);
    r.SetAl(static_cast<uint8_t>(character));
    r.SetBl(attribute);
    r.SetBh(ActivePage());
    r.Cx = static_cast<uint16_t>(std::min(count, room));
    Video(r);
}

}  // namespace

void WriteCells(int16_t count, int16_t character, int16_t fg, int16_t bg) {
    WriteRun(count, character, ComposeAttribute(fg, bg, AttributeRule::kCells));
}

void WriteCell(int16_t character, int16_t fg, int16_t bg) {
    WriteRun(1, character, ComposeAttribute(fg, bg, AttributeRule::kSingle));
}

// Function 09h leaves the cursor where it is, so it is advanced here. There is no wrap: past the
// right edge WriteRun writes nothing until the cursor is moved back onto the screen.
void PutCell(int16_t character, int16_t fg, int16_t bg) {
    WriteRun(1, character, ComposeAttribute(fg, bg, AttributeRule::kSingle));
    int16_t row = 0, column = 0;
    GetCursor(&row, &column);
    SetCursor(row, static_cast<int16_t>(column + 1));
}

void PutString(const char* text, int16_t fg, int16_t bg) {
    if (text == nullptr) return;
    for (; *text != '\0'; ++text) PutCell(static_cast<uint8_t>(*text), fg, bg);
}

// Unlike PutCell, this leaves it to the BIOS to advance the cursor, act on control characters such
// as line feed, and scroll.
void TeletypeChar(int16_t character, int16_t colour) {
    CpuRegisters r;
    r.SetAh(0x0E);
    r.SetAl(static_cast<uint8_t>(character));
    r.SetBl(static_cast<uint8_t>(colour));
    r.SetBh(ActivePage());
    Video(r);
}

void SetCursor(int16_t row, int16_t column) {
    CpuRegisters r;
    r.SetAh(0x02);
    r.SetBh(ActivePage());
    r.SetDh(static_cast<uint8_t>(row));
    r.SetDl(static_cast<uint8_t>(column));
    Video(r);
}

void GetCursor(int16_t* row, int16_t* column) {
    CpuRegisters r;
    r.SetAh(0x03);
    r.SetBh(ActivePage());
    Video(r);
    if (row != nullptr) *row = r.Dh();
    if (column != nullptr) *column = r.Dl();
}

void GetVideoMode(int16_t* mode, int16_t* columns, int16_t* page) {
    CpuRegisters r;
    r.SetAh(0x0F);
    Video(r);
    if (mode != nullptr) *mode = r.Al();
    if (columns != nullptr) *columns = r.Ah();
    if (page != nullptr) *page = r.Bh();
}

// Scan lines must be 0 to 13. Hiding adds 16 to the start line, so 6 becomes 22; the result is
// CallInterrupt's, 0 when carry is clear.
int16_t SetCursorShape(int16_t hide, int16_t start, int16_t end) {
    if (start < 0 || start > 13 || end < 0 || end > 13) return -1;
    RegisterBlock in;
    in.AH = 0x01;
    in.CH = static_cast<uint16_t>(hide != 0 ? start + 16 : start);
    in.CL = static_cast<uint16_t>(end);
    RegisterBlock out;
    return CallInterrupt(0x10, in, out);
}

int16_t CursorLeft() {
    int16_t row = 0, column = 0;
    GetCursor(&row, &column);
    if (column == 0) return -1;
    SetCursor(row, static_cast<int16_t>(column - 1));
    return 0;
}

int16_t ClearToEndOfScreen(int16_t fg, int16_t bg) {
    int16_t mode = 0, columns = 0, page = 0;
    GetVideoMode(&mode, &columns, &page);
    if (mode == 5 || mode == 6) return -1;
    int16_t row = 0, column = 0;
    GetCursor(&row, &column);
    // From row 20, column 10, with LastRow 24 and 80 columns, this is 80 * 5 - 10 = 390 blanks.
    // The cursor stays put, as WriteCells doesn't move it.
    WriteCells(static_cast<int16_t>(columns * (LastRow - row + 1) - column), ' ', fg, bg);
    return 0;
}

int16_t ScrollRect(int16_t lines, int16_t fg, int16_t bg, int16_t top, int16_t left, int16_t bottom,
                   int16_t right, int16_t down) {
    const int columns = ModeColumns();
    // A column equal to the width passes this check and is dealt with below: with 80 columns, 80
    // is accepted and 81 refused.
    if (left > columns || right > columns) return -1;
    if (lines > bottom - top + 1 || lines < 0) return -1;
    if (top < 0 || left < 0 || right < 0 || bottom < 0) return -1;
    if (bottom > LastRow || bottom < top || right < left) return -1;
    if (top == bottom && lines > 1) return -1;
    // A right column one past the last is taken as the last; nothing beyond
    // the screen is touched.
    right = static_cast<int16_t>(std::min(static_cast<int>(right), columns - 1));
    if (right < left) return 0;
    const uint8_t attribute = ComposeAttribute(fg, bg, AttributeRule::kScroll);
    CpuRegisters r;
    r.SetAh(down == 0 ? 0x06 : 0x07);
    // A count of 0 makes the BIOS blank the whole rectangle with the attribute.
    r.SetAl(static_cast<uint8_t>(lines));
    r.SetBh(attribute);
    r.SetCh(static_cast<uint8_t>(top));
    r.SetCl(static_cast<uint8_t>(left));
    r.SetDh(static_cast<uint8_t>(bottom));
    r.SetDl(static_cast<uint8_t>(right));
    Video(r);
    return 0;
}

// `count` is in cells but `offset` is in bytes from the start of display memory; the buffer needs
// 2 * count bytes.
void SaveTextScreen(int16_t count, uint16_t offset, uint8_t* buffer) {
    if (buffer != nullptr) Transfer(count, offset, buffer, false);
}

void RestoreTextScreen(int16_t count, uint16_t offset, const uint8_t* buffer) {
    // The transfer only reads the buffer when writing to the screen.
    if (buffer != nullptr) Transfer(count, offset, const_cast<uint8_t*>(buffer), true);
}

int16_t SaveRect(int16_t top, int16_t left, int16_t bottom, int16_t right, uint8_t* buffer) {
    return RectTransfer(top, left, bottom, right, buffer, false);
}

int16_t RestoreRect(int16_t top, int16_t left, int16_t bottom, int16_t right,
                    const uint8_t* buffer) {
    return RectTransfer(top, left, bottom, right, const_cast<uint8_t*>(buffer), true);
}

int16_t SwapRect(int16_t top, int16_t left, int16_t bottom, int16_t right, uint8_t* buffer) {
    const int rows = bottom - top + 1, width = right - left + 1;
    const size_t bytes = rows > 0 && width > 0 ? static_cast<size_t>(rows) * width * 2 : 0;
    if (buffer == nullptr) return 0;
    uint8_t* temporary = new (std::nothrow) uint8_t[bytes > 0 ? bytes : 1]();
    if (temporary == nullptr) return -1;
    // Off-screen cells are not transferred, so the temporary copy starts as
    // the caller's own cells there: the exchange leaves them as they were.
    std::copy(buffer, buffer + bytes, temporary);
    // The screen must be saved before it is overwritten. In graphics modes 4 to 6 both calls do
    // nothing, so the buffer gets its own cells back.
    SaveRect(top, left, bottom, right, temporary);
    RestoreRect(top, left, bottom, right, buffer);
    std::copy(temporary, temporary + bytes, buffer);
    delete[] temporary;
    return 0;
}

int16_t FillAttributes(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t fg,
                       int16_t bg) {
    const int rows = bottom - top + 1, columns = right - left + 1;
    if (left < 0 || left > 79 || top < 0 || top > LastRow) return -1;
    if (rows < 1 || rows > 25 || columns < 1 || columns > 80 || bottom > LastRow || right > 79)
        return -1;
    const uint8_t attr = ComposeAttribute(fg, bg, AttributeRule::kFill);
    platform::Machine& pc = Pc();
    const uint16_t segment = DisplaySegment();
    const uint16_t port = StatusPort();
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            WaitWhileSet(port, kRetrace);
            pc.DisableInterrupts();
            WaitUntilSet(port, kRetrace);
            // The odd byte of a cell is its attribute, so the characters stay as they are. Row 2,
            // column 3 is at 2 * 160 + 3 * 2 + 1 = 327.
            pc.WriteByte(segment, static_cast<uint16_t>(row * 160 + column * 2 + 1), attr);
        }
        pc.EnableInterrupts();
    }
    return 0;
}

}  // namespace textwin
