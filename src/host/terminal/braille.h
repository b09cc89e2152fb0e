// A picture as braille characters: each cell 2 x 4 dots, and a dot is
// small, so a one-pixel line stays a thin row of dots.  (Sextants, 2 x 3,
// and quadrant blocks, 2 x 2, fill a third or half of the cell per lit
// pixel: a thin line comes out as a bar, with fewer rows of resolution.)
//
// What it is told: a frame and the cells it is to fill.  What it returns:
// one braille character and colour per cell, and the bytes that show them
// on a terminal in its own 16 colours.  No state.
#pragma once

#include <string>
#include <vector>

#include "host/terminal/picture_layout.h"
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

// The terminal colour (0-15, ANSI order: 1 red, 4 blue, 8-15 bright) that
// shows `colour`: the one of the adapter's 16 standard colours nearest to
// it, so the adapter's own colours show as the same colours of the text
// screen.
int TerminalColourOf(const platform::Rgb& colour);

// The bytes that draw `cells` (layout.CellsAcross x layout.CellsDown, row
// by row) at the layout's place: each row placed by its own cursor
// position, its colours as SGR codes (foreground and background at the
// row's start, then the foreground where it changes), reset at its end.
std::string BrailleText(const std::vector<BrailleCell>& cells, const PictureLayout& layout,
                        const platform::Rgb& background);

}  // namespace host
