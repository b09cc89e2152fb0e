/*
 * Draws a curve with its axes and marks on the emulated screen, then saves that screen as a
 * picture. Data values are scaled to a square world of 0 to 1000 that the graphics library maps to
 * the plot's viewport, while text is placed by 8x16 character cells. The library keeps the
 * viewport, world window and pen position between calls, so the set-up must precede the frame, and
 * every line starts from the last MoveTo or LineTo.
 */
#include "batch/curve_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frontend/charts.h"
#include "graphics/fonts.h"
#include "graphics/world.h"
#include "picture/screen_picture.h"
#include "platform/machine.h"

namespace batch {

namespace {

constexpr int16_t kFrameColour = 3;
constexpr int16_t kCurveColour = 7;
constexpr int16_t kTextColour = 7;
constexpr int16_t kMarkColour = 12;
// The plot inside the screen: text rows 1 and 28-29 and columns 0-6 hold the
// axes' names and values.
constexpr int16_t kLeft = 64, kTop = 32, kRight = 615, kBottom = 431;
constexpr int16_t kWorld = 1000;
constexpr int kCellWidth = 8, kCellHeight = 16;

// Scales x to 0..1000: with an axis from 0 to 0.5, 0.1 becomes 200. Values off the axis are
// clamped to its ends, and an axis without width puts everything at 0 instead of dividing by zero.
int16_t WorldX(const CurveChart& chart, double x) {
    const double span = chart.XTo - chart.XFrom;
    const double v = span > 0 ? (x - chart.XFrom) / span : 0.0;
    return static_cast<int16_t>(std::lround(std::clamp(v, 0.0, 1.0) * kWorld));
}

int16_t WorldY(const CurveChart& chart, double y) {
    const double v = chart.YTop > 0 ? y / chart.YTop : 0.0;
    return static_cast<int16_t>(std::lround(std::clamp(v, 0.0, 1.0) * kWorld));
}

std::string Value(double v) {
    char text[32];
    // Four significant digits keep labels short: 0.125 stays as it is and 20000 becomes "2e+04".
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

void Text(const std::string& text, int column, int row) {
    graphics::PutTextAt(text.c_str(), kTextColour, static_cast<int16_t>(std::max(0, column)),
                        static_cast<int16_t>(row));
}

}  // namespace

double RoundTop(double largest) {
    // Written as a negation so that NaN is caught along with zero and negatives, none of which has
    // a usable logarithm.
    if (!(largest > 0)) return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(largest)));
    for (const double step : {1.0, 2.0, 5.0, 10.0}) {
        // For 37 the power is 10, so 10 and 20 are too small and 50 is returned. The tiny
        // tolerance keeps a value that rounding left just above a step from jumping to the next
        // one.
        if (step * power >= largest * (1 - 1e-12)) return step * power;
    }
    return 10 * power;
}

bool WriteCurveChart(const std::string& path, const CurveChart& chart, std::string& error) {
    platform::ScopedMachine pc;
    frontend::StartChartGraphics();
    graphics::PutTextAt(chart.Title.c_str(), kTextColour, 0, 0);
    graphics::SetViewport(kLeft, kTop, kRight, kBottom);
    graphics::SetWorldWindow(0, kWorld, kWorld, 0);
    graphics::UseWorldCoordinates(1);
    frontend::DrawChartFrame(0, kWorld, kWorld, 0);
    // Ticks at the quarters, inward from the frame, and their values.
    for (int k = 0; k <= 4; ++k) {
        const int16_t at = static_cast<int16_t>(k * kWorld / 4);
        graphics::MoveTo(at, 0);
        graphics::LineTo(at, 15, kFrameColour);
        graphics::MoveTo(0, at);
        graphics::LineTo(10, at, kFrameColour);
        const graphics::ScreenPoint x = graphics::WorldToScreen(at, 0);
        const std::string xValue = Value(chart.XFrom + (chart.XTo - chart.XFrom) * k / 4);
        // Half the label's length is taken off to centre it under its tick. The plot ends in row
        // 431 / 16 = 26, so the values go in row 27 and the "P" below in row 28.
        Text(xValue, x.X / kCellWidth - static_cast<int>(xValue.size()) / 2,
             kBottom / kCellHeight + 1);
        const graphics::ScreenPoint y = graphics::WorldToScreen(0, at);
        const std::string yValue = Value(chart.YTop * k / 4);
        // Right-aligned to end in column 6, one cell short of the frame at column 8. Rows start at
        // 1 because row 0 holds the title.
        Text(yValue, kLeft / kCellWidth - 1 - static_cast<int>(yValue.size()),
             std::clamp(y.Y / kCellHeight, 1, kBottom / kCellHeight));
    }
    Text("P", (kLeft + kRight) / 2 / kCellWidth, kBottom / kCellHeight + 2);
    Text(chart.YName, 0, 1);
    // Points are joined in the order given, and Y must have at least as many entries as X.
    for (size_t k = 0; k < chart.X.size(); ++k) {
        const int16_t x = WorldX(chart, chart.X[k]), y = WorldY(chart, chart.Y[k]);
        if (k == 0) {
            graphics::MoveTo(x, y);
        } else {
            graphics::LineTo(x, y, kCurveColour);
        }
    }
    for (const CurveChart::Mark& mark : chart.Marks) {
        const int16_t x = WorldX(chart, mark.X), y = WorldY(chart, mark.Y);
        // Two diagonals form the cross. The offsets differ because the plot is wider than high: 24
        // units across are about 13 pixels and 40 units up about 16.
        graphics::MoveTo(static_cast<int16_t>(x - 12), static_cast<int16_t>(y - 20));
        graphics::LineTo(static_cast<int16_t>(x + 12), static_cast<int16_t>(y + 20), kMarkColour);
        graphics::MoveTo(static_cast<int16_t>(x - 12), static_cast<int16_t>(y + 20));
        graphics::LineTo(static_cast<int16_t>(x + 12), static_cast<int16_t>(y - 20), kMarkColour);
        const graphics::ScreenPoint at = graphics::WorldToScreen(x, y);
        graphics::PutTextAt(mark.Label.c_str(), kMarkColour,
                            static_cast<int16_t>(at.X / kCellWidth + 2),
                            static_cast<int16_t>(std::max(1, at.Y / kCellHeight - 1)));
    }
    if (picture::SaveScreen(platform::Pc().Display(), path, error)) return true;
    error = path + ": " + error;
    return false;
}

}  // namespace batch
