// Pixels and lines in 16-colour planar display memory: four bit planes at
// `VideoSegment`, written through the adapter's Map Mask, Bit Mask and
// latches.  Every write leaves Graphics Controller 3 at 00h and the Bit Mask
// at FFh; the Map Mask stays at the planes of the last colour written.
//
// Rows are 80 bytes apart (40 in mode 13), so a row holds 640 (320) pixels
// and a 64 KB plane 819 (1638) rows.  A pixel outside that area is never
// drawn: it is dropped instead of landing on a neighbouring row or wrapping
// round the plane, whether or not clipping is on.
#pragma once

#include <cstdint>

namespace graphics {

// Byte offset of pixel (x, y) within `VideoSegment`: y * 80 + x div 8
// (x taken as unsigned), in mode 13 (y * 80) / 2 + x div 8; worked out in
// full, then kept to 16 bits, so it always lies inside the 64 KB window.
uint16_t PixelAddress(int16_t x, int16_t y);

// One pixel, clipped to the clip rectangle while clipping is on (and no
// clipped span is being drawn).
void PutPixel(int16_t x, int16_t y, int16_t colour);

// count pixels from (x, y) downwards; no clipping of its own.  A count
// below 1 draws nothing.
void VerticalSpan(int16_t x, int16_t y, int16_t count, int16_t colour);

// Pixels x1 to x2 of row y, whole bytes in the middle; no clipping of its
// own.  x1 > x2 draws nothing.
void HorizontalSpan(int16_t x1, int16_t x2, int16_t y, int16_t colour);

// The line between the two end points, both included; world coordinates
// while `WorldEnabled`; clipped while `ClipEnabled`.  A line and its
// reverse plot the same pixels.
void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);

// The rectangle as rows of lines, rows y1 to y2 at multiples of `FillStep`
// (a `FillStep` of 0 counts as 1 rather than dividing by it).  Returns 0.
int16_t FillRectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);

// Colour number of a pixel (0 to 15 in mode 18); no clipping, no world
// conversion.  Leaves Read Map Select at 0.  The address comes from the
// table's `PixelAddress`, or from the planar one while the table is empty.
int16_t ReadPixel(int16_t x, int16_t y);

// The 4-colour interleaved row filler of modes 4 and 5 (320x200, 2 bits per
// pixel at B800h, odd rows 2000h further on); the row is cut to the screen.
void InterleavedFillSpan(int16_t x1, int16_t x2, int16_t y, int16_t colour);

}  // namespace graphics
