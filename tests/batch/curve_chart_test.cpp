// The curve pictures: frame, curve, marks and axis values where the chart
// says they are, for each kind of curve.
#include "batch/curve_chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "batch/batch_runner.h"
#include "graphics/world.h"
#include "host/picture_io.h"
#include "platform/machine.h"

namespace {

// A point of the plot as the graphics library maps it: the viewport 64,32
// to 615,431 holding world units 0..1000 both ways.
graphics::ScreenPoint At(double x, double y) {
    platform::ScopedMachine pc;
    graphics::SetViewport(64, 32, 615, 431);
    graphics::SetWorldWindow(0, 1000, 1000, 0);
    return graphics::WorldToScreen(static_cast<int16_t>(std::lround(x * 1000)),
                                   static_cast<int16_t>(std::lround(y * 1000)));
}

TEST(CurveChart, FrameCurveMarksAndAxisValues) {
    const struct {
        const char* Name;
        double YTop;
        std::vector<double> Y;  // at X = 0, 0.25, 0.5, 0.75, 1 of the axis
    } cases[] = {
        {"falling OC", 1.0, {1.0, 0.8, 0.5, 0.2, 0.0}},
        {"AOQ peak", 0.05, {0.0, 0.03, 0.04, 0.02, 0.01}},
    };
    for (const auto& c : cases) {
        batch::CurveChart chart;
        chart.Title = "Test chart";
        chart.YName = "Y";
        chart.XFrom = 0.0;
        chart.XTo = 0.2;
        chart.YTop = c.YTop;
        for (int k = 0; k < 5; ++k) {
            chart.X.push_back(0.05 * k);
            chart.Y.push_back(c.Y[k]);
        }
        chart.Marks.push_back({"M", 0.1, c.Y[2]});
        const std::string path = batch_test::FreshDirectory() + "/curve.png";
        std::string error;
        ASSERT_TRUE(batch::WriteCurveChart(path, chart, error)) << c.Name << ": " << error;
        picture_io::RgbImage image;
        ASSERT_TRUE(picture_io::ReadPng(path, image)) << c.Name;
        ASSERT_EQ(image.width, 640);
        ASSERT_EQ(image.height, 480);
        const auto palette = picture_io::StandardPalette();
        const auto colour = [&](int x, int y) {
            return std::find(palette.begin(), palette.end(), image.At(x, y)) - palette.begin();
        };
        const auto pixel = [&](graphics::ScreenPoint p) { return colour(p.X, p.Y); };
        // The frame where no curve crosses it: the top edge, the right edge's middle.
        for (const auto& edge : {At(0.5, 1), At(1, 1), At(1, 0.5)}) {
            EXPECT_EQ(pixel(edge), 3) << c.Name << " frame at " << edge.X << "," << edge.Y;
        }
        EXPECT_EQ(pixel(At(0.25, c.Y[1] / c.YTop)), 7) << c.Name << " curve";
        EXPECT_EQ(pixel(At(0.75, c.Y[3] / c.YTop)), 7) << c.Name << " curve";
        const graphics::ScreenPoint mark = At(0.5, c.Y[2] / c.YTop);
        // The mark's cross in colour 12, two arms through the point.
        int marked = 0;
        for (int dy = -8; dy <= 8; ++dy) {
            for (int dx = -8; dx <= 8; ++dx) {
                marked += colour(mark.X + dx, mark.Y + dy) == 12;
            }
        }
        EXPECT_GT(marked, 8) << c.Name << " mark";
        // Axis values left of the plot and under it, nothing else there.
        int left = 0, below = 0;
        for (int y = 32; y < 440; ++y)
            for (int x = 0; x < 60; ++x) left += colour(x, y) == 7;
        for (int y = 448; y < 480; ++y)
            for (int x = 0; x < 640; ++x) below += colour(x, y) == 7;
        EXPECT_GT(left, 50) << c.Name;
        EXPECT_GT(below, 20) << c.Name;
    }
}

TEST(CurveChart, AxisTopsAreRoundNumbers) {
    const struct {
        double Largest, Top;
    } cases[] = {{0.0, 1.0}, {0.025, 0.05}, {0.05, 0.05}, {0.051, 0.1}, {170.4, 200}, {999, 1000}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(batch::RoundTop(c.Largest), c.Top) << c.Largest;
}

}  // namespace
