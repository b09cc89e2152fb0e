// Screen dumps on HP PCL printers (LaserJet, DeskJet): the picture upright,
// one or more raster rows per screen row, each sent in its own raster
// graphics group.
#pragma once

#include <cstdint>

namespace printdump {

// One dump configuration: a row of the table chosen by the video mode's
// group and an option number.
struct PclConfig {
    int16_t PixelsPerByte;  // P: 8, 4 or 2
    int16_t Rows;           // R
    int16_t BytesPerRow;    // W: raster bytes taken from each screen row
    uint8_t FirstMask;      // M0
    uint8_t MaskDivisor;    // D
    int16_t Repeats;        // N: times each raster row is sent
    int16_t Resolution;     // Res, dots per inch
    int16_t Alternate;      // A: the lightest grey alternates with the rows
    int16_t OneLevel;       // O: every non-background pixel a full dot
};

// The row for `mode` and `option`.  Result 0, -2 for a mode that cannot be
// dumped, -1 for an option the mode's group does not offer.
int16_t FindPclConfig(int16_t mode, int16_t option, PclConfig& config);

// The row buffer's size; the left margin and the screen's bytes must fit.
constexpr int kPclRowBytes = 400;

// option a row of the table for `CurrentMode`; leftDots the left margin in
// dots (whole bytes, leftDots / 8; with the row it must fit the 400-byte
// row: -1 otherwise); topRows blank raster rows before the picture; reset 1
// ends with a printer reset; copies 1 to 99, the printer's copy count.
// Result 0, -1, -2, -3, -5 (Esc), -7 (a byte not delivered).  Nothing is
// sent on -1 and -2.  A copy count outside 1 to 99 is found only after the
// last row: -3, and none of the closing commands follow.
int16_t PclDump(int16_t option, int16_t leftDots, int16_t topRows, int16_t reset, int16_t copies);

}  // namespace printdump
