/*
 * Maps PC colour numbers and attribute bytes to curses colours, pair numbers and flags by bit
 * arithmetic alone; the pairs must have been set up with the same numbering.
 */
#include "host/terminal/cell_style.h"

#include <curses.h>

namespace host {

short CursesColourOf(int pcColour) {
    static constexpr short kAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                       COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    // The low three bits go through the table and bit 3 adds 8: 12 gives red, 1, plus 8 = 9.
    return static_cast<short>(kAnsi[pcColour & 7] + ((pcColour & 8) ? 8 : 0));
}

CellStyle StyleForAttribute(uint8_t attribute, ColourMode mode) {
    const int foreground = attribute & 0x0F;
    // Bit 7 is blink, which leaves three bits for the background.
    const int background = (attribute >> 4) & 0x07;
    CellStyle style;
    style.Blink = (attribute & 0x80) != 0;
    // Attribute 0x1E gives pair 1 * 16 + 14 = 30 with sixteen colours, or 1 * 8 + 6 = 14 and bold
    // with eight.
    switch (mode) {
        case ColourMode::Sixteen:
            style.Pair = static_cast<short>(background * 16 + foreground);
            break;
        case ColourMode::Eight:
            style.Pair = static_cast<short>(background * 8 + (foreground & 7));
            style.Bold = (foreground & 8) != 0;
            break;
        case ColourMode::None:
            style.Bold = (foreground & 8) != 0;
            style.Reverse = background == 7;
            break;
    }
    return style;
}

}  // namespace host
