#include "graphics/world.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "graphics/pixels.h"
#include "graphics/state.h"

namespace graphics {

namespace {

// Viewport extent over world extent, rounded once to single precision.  Both
// differences are exact integers, so the one rounding of the float division
// is the correctly rounded quotient.  An empty world extent has no scale: 0
// maps every point onto the viewport's starting edge.
float Scale(int16_t viewFrom, int16_t viewTo, int16_t worldFrom, int16_t worldTo) {
    const int32_t view = static_cast<int32_t>(viewTo) - viewFrom;
    const int32_t world = static_cast<int32_t>(worldTo) - worldFrom;
    if (world == 0) return 0.0f;
    return static_cast<float>(view) / static_cast<float>(world);
}

// viewFrom + trunc((w - worldFrom) * scale), saturated to 16 bits.  The
// product of a 17-bit integer and a 24-bit significand is exact in double.
int16_t Map(int16_t viewFrom, int16_t w, int16_t worldFrom, float scale) {
    const int32_t offset = static_cast<int32_t>(w) - worldFrom;
    const double product = std::trunc(static_cast<double>(offset) * static_cast<double>(scale));
    const double sum = static_cast<double>(viewFrom) + product;
    constexpr double kLow = std::numeric_limits<int16_t>::min();
    constexpr double kHigh = std::numeric_limits<int16_t>::max();
    if (sum < kLow) return std::numeric_limits<int16_t>::min();
    if (sum > kHigh) return std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(sum);
}

}  // namespace

void SetViewport(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    GraphicsState& s = State();
    s.ViewLeft = left;
    s.ViewTop = top;
    s.ViewRight = right;
    s.ViewBottom = bottom;
    SetClipRectangle(left, top, right, bottom);
}

void SetClipRectangle(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    GraphicsState& s = State();
    s.ClipLeft = left;
    s.ClipTop = top;
    s.ClipRight = right;
    s.ClipBottom = bottom;
    if (s.ExternalDriverKind != 0 && s.Table.ExternalSetClip != nullptr) {
        s.Table.ExternalSetClip(s.ClipEnabled, left, top, right, bottom);
    }
}

void EnableClipping() {
    State().ClipEnabled = 1;
}

void DisableClipping() {
    GraphicsState& s = State();
    s.ClipEnabled = 0;
    if (s.ExternalDriverKind != 0 && s.Table.ExternalSetClip != nullptr) {
        s.Table.ExternalSetClip(0, 0, 0, 0, 0);
    }
}

void SetWorldWindow(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    GraphicsState& s = State();
    s.WorldLeft = left;
    s.WorldTop = top;
    s.WorldRight = right;
    s.WorldBottom = bottom;
    s.ScaleX = Scale(s.ViewLeft, s.ViewRight, left, right);
    s.ScaleY = Scale(s.ViewTop, s.ViewBottom, top, bottom);
}

void UseWorldCoordinates(int16_t on) {
    GraphicsState& s = State();
    if (on != 0) {
        s.WorldEnabled = 1;
        s.SavedClipFlag = s.ClipEnabled;
        s.ClipEnabled = 1;
    } else {
        s.WorldEnabled = 0;
        if (s.SavedClipFlag != -1) s.ClipEnabled = s.SavedClipFlag;
    }
}

void MoveTo(int16_t x, int16_t y) {
    GraphicsState& s = State();
    s.CurrentX = x;
    s.CurrentY = y;
}

void LineTo(int16_t x, int16_t y, int16_t colour) {
    GraphicsState& s = State();
    DrawLine(x, y, s.CurrentX, s.CurrentY, colour);
    s.CurrentX = x;
    s.CurrentY = y;
}

ScreenPoint WorldToScreen(int16_t wx, int16_t wy) {
    const GraphicsState& s = State();
    return {Map(s.ViewLeft, wx, s.WorldLeft, s.ScaleX), Map(s.ViewTop, wy, s.WorldTop, s.ScaleY)};
}

}  // namespace graphics
