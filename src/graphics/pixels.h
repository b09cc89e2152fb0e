// Pixels and lines in 16-colour planar display memory: four bit planes at
// `VideoSegment`, written through the adapter's Map Mask, Bit Mask and
// latches.  Every write leaves Graphics Controller 3 at 00h and the Bit Mask
// at FFh.
#pragma once

#include <cstdint>

namespace graphics {

// Byte offset of pixel (x, y) within `VideoSegment`: y * 80 + x div 8
// (rows 40 bytes apart in mode 13).  Kept inside the 64 KB window.
uint16_t PixelAddress(int16_t x, int16_t y);

// One pixel, clipped to the clip rectangle when clipping is on.  Pixels off
// the 640x480 screen are dropped, never wrapped into another row.
void PutPixel(int16_t x, int16_t y, int16_t colour);

// count (at least 1) pixels from (x, y) downwards; no clipping of its own,
// but nothing is drawn off the screen.
void VerticalSpan(int16_t x, int16_t y, int16_t count, int16_t colour);

// Pixels x1 to x2 (x1 <= x2) of row y, whole bytes in the middle; no
// clipping of its own, but nothing is drawn off the screen.
void HorizontalSpan(int16_t x1, int16_t x2, int16_t y, int16_t colour);

// The line between the two end points, both included; world coordinates
// while `WorldEnabled`; clipped while `ClipEnabled`.
void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);

// The rectangle as rows of lines (rows at multiples of `FillStep`).
// Returns 0.
int16_t FillRectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);

// Colour number of a pixel (0 to 15 in mode 18); no clipping, no world
// conversion.  Leaves Read Map Select at 0.
int16_t ReadPixel(int16_t x, int16_t y);

// The 4-colour interleaved row filler of modes 4 and 5 (2 bits per pixel at
// B800h, odd rows 2000h further on).
void InterleavedFillSpan(int16_t x1, int16_t x2, int16_t y, int16_t colour);

}  // namespace graphics
