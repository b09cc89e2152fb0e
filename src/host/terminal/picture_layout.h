// Where a picture of the adapter's screen goes in a terminal, and the
// scaling of the frame to the pixels it is given there.
//
// What it is told: the protocol, the terminal's size in cells and a
// cell's size in pixels.  What it returns: the cells and pixels of the
// picture, and the frame scaled to them.  No state.
#pragma once

#include <cstdint>
#include <vector>

#include "host/terminal/graphics_protocol.h"
#include "platform/display_view.h"

namespace host {

// Where the picture goes, in character cells, and how many pixels it is
// drawn with.
struct PictureLayout {
    int Left = 0, Top = 0;               // first cell column and row
    int CellsAcross = 0, CellsDown = 0;  // cells covered
    int PixelWidth = 0;                  // the picture sent
    int PixelHeight = 0;
};

// The largest picture a terminal takes, in pixels; 0 for no limit.
struct PixelLimit {
    int Width = 0;
    int Height = 0;
};

// The largest 4:3 picture in a terminal of `termColumns` x `termRows` cells of
// cellWidth x cellHeight pixels, centred.  Symbols: the picture is the
// symbol grid (2 x 4 braille dots a cell).  Kitty and sixel: the pixels of
// the cells covered (kitty at most about 640x480, the terminal scales it;
// sixel within `limit`, the terminal's largest graphic); the last row
// stays free so that the image never makes the terminal scroll.  Empty (0
// columns) when nothing fits.
PictureLayout LayOutPicture(GraphicsProtocol protocol, int termColumns, int termRows, int cellWidth,
                            int cellHeight, PixelLimit limit = {});

// The frame scaled to width x height as RGBA bytes: each output pixel takes
// the brightest colour among the source pixels it covers, so a line one
// pixel wide never vanishes when the picture shrinks (enlarging is plain
// nearest-neighbour).  The frame must hold width*height indices.
std::vector<uint8_t> ScaleKeepingLines(const platform::GraphicsFrame& frame, int width, int height);
// The same scaling as palette indices, one byte a pixel.
std::vector<uint8_t> ScaleIndicesKeepingLines(const platform::GraphicsFrame& frame, int width,
                                              int height);

// 299 R + 587 G + 114 B: the brightness the scaling compares.
int Luminance(const platform::Rgb& colour);

}  // namespace host
