// Text screen services: cells, cursor and rectangles of the 80x25 colour text
// screen.  Cell writes and the cursor go through the BIOS video service; the
// bulk transfers and the attribute fill touch display memory directly, each
// access placed in a retrace so the old colour adapter shows no snow.
//
// Colours: foreground 0-15 (16-31: the same colour blinking), background 0-7.
// Nothing is ever written outside the 80x25 screen: cells that a call would
// put beyond it (a cursor off the screen, a count running past row 24, a
// rectangle partly off the screen) are simply left out.
#pragma once

#include <cstdint>

namespace textwin {

constexpr int16_t LastRow = 24;
constexpr int16_t kScreenColumns = 80;
constexpr int kScreenCells = 2000;

// ------------------------------------------------------------ BIOS based
// `count` cells of `character` from the cursor on, along the row and onto the
// following rows; the cursor stays.
void WriteCells(int16_t count, int16_t character, int16_t fg, int16_t bg);
void WriteCell(int16_t character, int16_t fg, int16_t bg);
// One cell at the cursor, then the cursor one column right (no wrap).
void PutCell(int16_t character, int16_t fg, int16_t bg);
// PutCell for each byte of the zero-terminated text (controls as symbols).
void PutString(const char* text, int16_t fg, int16_t bg);
// BIOS teletype output: CR, LF, BS and bell handled, wrapping and scrolling.
void TeletypeChar(int16_t character, int16_t colour);
void SetCursor(int16_t row, int16_t column);
void GetCursor(int16_t* row, int16_t* column);
void GetVideoMode(int16_t* mode, int16_t* columns, int16_t* page);
// -1 when start or end is outside 0-13; otherwise CallInterrupt's result.
int16_t SetCursorShape(int16_t hide, int16_t start, int16_t end);
// -1 in column 0 (the cursor stays).
int16_t CursorLeft();
// Blanks from the cursor to the end of the last row; -1 in modes 5 and 6.
int16_t ClearToEndOfScreen(int16_t fg, int16_t bg);
// Scrolls the rectangle up (down == 0) or down by `lines`; 0 lines blanks it.
// -1 without a BIOS call for arguments out of range.  A right column equal to
// the column count is taken as the last column.
int16_t ScrollRect(int16_t lines, int16_t fg, int16_t bg, int16_t top, int16_t left, int16_t bottom,
                   int16_t right, int16_t down);

// ------------------------------------------------------------ display memory
// `count` cells between display memory at byte `offset` and the buffer.
// Cells beyond the adapter's display memory are not transferred.
void SaveTextScreen(int16_t count, uint16_t offset, uint8_t* buffer);
void RestoreTextScreen(int16_t count, uint16_t offset, const uint8_t* buffer);
// The rectangle's cells, rows top to bottom, each left to right, into or out
// of a buffer of (bottom-top+1) x (right-left+1) cells.  Cells of the
// rectangle that lie off the screen keep their place in the buffer but are not
// transferred.  -1 in graphics modes 4-6, else 0.
int16_t SaveRect(int16_t top, int16_t left, int16_t bottom, int16_t right, uint8_t* buffer);
int16_t RestoreRect(int16_t top, int16_t left, int16_t bottom, int16_t right,
                    const uint8_t* buffer);
// Exchanges the rectangle with the buffer; -1 when no temporary buffer.
int16_t SwapRect(int16_t top, int16_t left, int16_t bottom, int16_t right, uint8_t* buffer);
// Sets the attribute of every cell of the rectangle (page 0, 80 columns);
// -1 and nothing written unless the rectangle lies wholly on the screen.
int16_t FillAttributes(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t fg,
                       int16_t bg);

// How each operation turns (fg, bg) into an attribute byte.  They agree
// for foregrounds 0 to 15 and backgrounds 0 to 7 (bg * 16 + fg) and differ
// only for blinking foregrounds (16 to 31) and out-of-range backgrounds.
enum class AttributeRule {
    kCells,   // WriteCells, PutString, ClearToEndOfScreen: bg bits 4-6; blink + fg's low 4 bits
    kSingle,  // WriteCell, PutCell: the same, but only fg's low 3 bits
    kFill,    // FillAttributes: bg bits 4-6; blink + (fg - 16)
    kScroll,  // ScrollRect: bg * 16 + fg, or (bg * 16 + fg - 16) | blink, in 8 bits
};
uint8_t ComposeAttribute(int16_t fg, int16_t bg, AttributeRule rule);

}  // namespace textwin
