/*
 * Answers questions about the screen from the BIOS data area and display memory, read through
 * Peek. Nothing is cached: mode, columns and active page are fetched again on each call, so a
 * result follows the program's latest settings. ScreenText is built from the cell reads, which all
 * go through CellAddress; a graphics picture comes from the machine's Graphics object instead.
 */
#include "platform/display_view.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/machine.h"

namespace platform {

uint8_t DisplayView::Bda(uint16_t offset) const {
    return Pc.Bus().Peek(Linear(kBiosDataSegment, offset));
}

uint16_t DisplayView::BdaWord(uint16_t offset) const {
    // Words are stored low byte first: bytes 50h, 00h read as 0050h, 80 columns.
    return static_cast<uint16_t>(Bda(offset) | (Bda(static_cast<uint16_t>(offset + 1)) << 8));
}

uint8_t DisplayView::VideoMode() const {
    return Bda(bda::kVideoMode);
}

bool DisplayView::IsTextMode() const {
    return IsTextModeNumber(VideoMode());
}

int DisplayView::Columns() const {
    return BdaWord(bda::kColumns);
}

int DisplayView::Rows() const {
    // The stored value is the number of the last row, so 24 means 25 rows.
    return Bda(bda::kRowsMinusOne) + 1;
}

int DisplayView::ActivePage() const {
    return Bda(bda::kActivePage) & 7;
}

uint32_t DisplayView::CellAddress(int row, int column) const {
    const uint16_t equipment = BdaWord(bda::kEquipment);
    // Both equipment bits 4 and 5 set mean a monochrome display, whose text lies in another
    // segment.
    const uint16_t segment = (equipment & 0x30) == 0x30 ? kMonoTextSegment : kColourTextSegment;
    // A cell is two bytes, character then attribute: at 80 columns, row 1, column 2 lies (80 + 2)
    // * 2 = 164 bytes into its page. Row and column are not checked here.
    return Linear(segment, 0) +
           static_cast<uint32_t>(ActivePage() * kTextPageBytes + (row * Columns() + column) * 2);
}

uint8_t DisplayView::CellChar(int row, int column) const {
    return Pc.Bus().Peek(CellAddress(row, column));
}

uint8_t DisplayView::CellAttr(int row, int column) const {
    return Pc.Bus().Peek(CellAddress(row, column) + 1);
}

void DisplayView::CursorPosition(int page, int& row, int& column) const {
    // One word a page, row in the high byte: 0A05h is row 10, column 5.
    const uint16_t w = BdaWord(static_cast<uint16_t>(bda::kCursorPos + 2 * (page & 7)));
    row = w >> 8;
    column = w & 0xFF;
}

bool DisplayView::CursorVisible() const {
    const uint16_t shape = BdaWord(bda::kCursorShape);
    if ((shape & 0x2000) != 0) return false;
    // A start line below the character cell shows nothing: with height 16, start 15 is visible and
    // 16 is not.
    return ((shape >> 8) & 0x1F) < BdaWord(bda::kCharHeight);
}

CursorLines DisplayView::CursorShape() const {
    // The word keeps the end line in its low byte and the start line in its
    // high byte; bit 5 of the start (hidden) and bit 6 are no lines.
    const uint16_t shape = BdaWord(bda::kCursorShape);
    return {static_cast<uint8_t>((shape >> 8) & 0x1F), static_cast<uint8_t>(shape & 0x1F)};
}

uint64_t DisplayView::Generation() const {
    // The bus counts writes to display memory only; a cursor change held in the BIOS data area
    // shows here when NoteVideoChange is called for it.
    return Pc.Bus().VideoWrites();
}

std::string DisplayView::ScreenText() const {
    std::string out;
    if (!IsTextMode()) return out;
    // Whatever the data area says, at most 25 rows of 80 cells are read.
    const int rows = std::min(Rows(), 25), columns = std::min(Columns(), 80);
    for (int row = 0; row < rows; ++row) {
        std::string line;
        for (int column = 0; column < columns; ++column)
            AppendUtf8(line, Cp437ToUnicode(CellChar(row, column)));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
        out += '\n';
    }
    return out;
}

bool DisplayView::ReadFrame(GraphicsFrame& frame) const {
    if (IsTextMode() || Pc.Graphics() == nullptr) return false;
    return Pc.Graphics()->ReadFrame(frame);
}

}  // namespace platform
