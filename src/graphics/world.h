// Viewport, world window and the current point.  Charts are drawn in
// integer world units mapped linearly onto a rectangle of the screen; the
// scales are fixed when the world window is set.
#pragma once

#include <cstdint>

namespace graphics {

struct ScreenPoint {
    int16_t X = 0;
    int16_t Y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// Stores the viewport and makes it the clip rectangle.
void SetViewport(int16_t left, int16_t top, int16_t right, int16_t bottom);

// Stores the clip rectangle (all edges inclusive); does not change
// `ClipEnabled`.
void SetClipRectangle(int16_t left, int16_t top, int16_t right, int16_t bottom);

// Clipping on or off without touching the rectangle.
void EnableClipping();
void DisableClipping();

// Stores the world window and computes the scales from the viewport in
// force now.  A window of no width (right = left) sets ScaleX to 0, one of no
// height ScaleY to 0: every point then maps to the viewport's left or top
// edge instead of dividing by zero.
void SetWorldWindow(int16_t left, int16_t top, int16_t right, int16_t bottom);

// Nonzero: world coordinates and clipping on (the clip flag saved first).
// Zero: world coordinates off, the saved clip flag back if there is one.
void UseWorldCoordinates(int16_t on);

// Sets the current point, as given (world units while they are on).
void MoveTo(int16_t x, int16_t y);

// Draws from (x, y) to the current point, then makes (x, y) current.
void LineTo(int16_t x, int16_t y, int16_t colour);

// Screen point of a world point.  Results beyond the 16-bit range saturate
// instead of wrapping.
ScreenPoint WorldToScreen(int16_t wx, int16_t wy);

}  // namespace graphics
