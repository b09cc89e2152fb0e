// A picture as braille characters: each cell 2 x 4 dots, and a dot is
// small, so a one-pixel line stays a thin row of dots.  (Sextants, 2 x 3,
// and quadrant blocks, 2 x 2, fill a third or half of the cell per lit
// pixel: a thin line comes out as a bar, with fewer rows of resolution.)
//
// What it is told: a frame and the cells it is to fill.  What it returns:
// one braille character and colour per cell.  No state.
#pragma once

#include <vector>

#include "platform/display_view.h"

namespace host {

struct BrailleCell {
    char32_t Character = 0x2800;  // U+2800 plus the bits of the lit dots
    platform::Rgb Foreground;     // the brightest colour among the lit dots
};

// The cells, row by row, of `frame` shrunk to `across` x `down` cells with
// ScaleKeepingLines; a dot is lit where anything but the background
// (colour 0) shows.  Empty when the frame cannot be scaled.
std::vector<BrailleCell> BrailleCells(const platform::GraphicsFrame& frame, int across, int down);

}  // namespace host
