// Reads the title off a chart screen.  The charts write their title with
// the BIOS teletype in the top text row, so the title is in the picture
// only as pixels; a page that shows the chart (the browser's) wants it as
// text, for its label and for a screen reader.
//
// Told: a graphics frame as the adapter shows it.  Returns: the text of
// its top 16 pixel rows read as 8x16 ROM font glyphs.  No state.
#pragma once

#include <string>

#include "platform/display_view.h"

namespace picture {

// The top 16 pixel rows of `frame` read back as 8x16 ROM font characters
// (any colour but 0 is ink), as UTF-8, blanks cut at both ends; a cell
// that matches no glyph reads as a space.  Empty when the frame is lower
// than a character or the font is not there.
std::string ReadChartTitle(const platform::GraphicsFrame& frame);

}  // namespace picture
