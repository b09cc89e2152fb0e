// Screen dumps on 8-pin dot-matrix printers (Epson bit images, IBM graphics
// printer).  The picture is printed sideways: each line carries a band of
// screen columns, the screen rows running from the bottom up along it.
#pragma once

#include <cstdint>

namespace printdump {

// One dump configuration: a row of the table chosen by the video mode's
// group and an option number.
struct DotMatrixConfig {
    int16_t PixelsPerBand;    // P: 8, 4 or 2
    int16_t Rows;             // R
    int16_t Bands;            // B: printed lines
    uint8_t FirstMask;        // M0
    uint8_t MaskDivisor;      // D
    int16_t ColumnsPerPixel;  // C
    int16_t Alternate;        // A: mix grey levels for the middle grey
    char Command;             // G: 'K' 60 dpi, 'L' 120, 'Z' 240
    int16_t Pattern;          // T
};

// The row for `mode` and `option`.  Result 0, -2 for a mode that cannot be
// dumped, -1 for an option the mode's group does not offer.
int16_t FindDotMatrixConfig(int16_t mode, int16_t option, DotMatrixConfig& config);

// Line length of a graphics command: 8 inches at its density.
int16_t LineLength(char command);

// Adds the dots of one pixel of value v (1 to 3, and 12 and 15 as 1 and 2;
// anything else prints nothing) with pin mask m into `columns`, which holds
// the pixel's C print columns.  False when pattern T has no C-column form.
bool AddDotPattern(int16_t pattern, int16_t columnsPerPixel, int16_t value, uint8_t mask,
                   uint8_t* columns);

// type 0 Epson, 1 IBM graphics printer; option a row of the table for
// `CurrentMode`; margin empty print columns at the start of every line
// (margin + R x C must fit the line: -1 otherwise); feeds line feeds before
// the picture; colours 0 (or below) one black pass, 1 to 7 colour passes
// (above 7: -1).  Result 0, -1, -2, -5 (Esc), -7 (no buffer, or a byte not
// delivered).  Nothing is sent on -1 and -2.
int16_t DotMatrixDump(int16_t type, int16_t option, int16_t margin, int16_t feeds, int16_t colours);

}  // namespace printdump
