// Shared set-up for the graphics library tests: a fresh emulated PC in the
// 640x480 16-colour mode with the planar driver installed, and ways to look
// at what was drawn without disturbing the adapter.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "graphics/driver_table.h"
#include "graphics/state.h"
#include "graphics/video_mode.h"
#include "platform/machine.h"

namespace graphics_test {

using Point = std::pair<int, int>;  // (x, y)

class GraphicsTest : public ::testing::Test {
  protected:
    GraphicsTest() {
        graphics::ResetGraphicsState();
        graphics::InstallVgaDriver();
        graphics::SetVideoMode(graphics::kModeVga640x480, 2, 0);
    }
    ~GraphicsTest() override { graphics::ResetGraphicsState(); }

    platform::Machine& pc() { return machine_.Get(); }

    // The picture as the monitor shows it (palette indices).
    platform::GraphicsFrame Frame() {
        platform::GraphicsFrame frame;
        EXPECT_TRUE(pc().Display().ReadFrame(frame));
        return frame;
    }

    // Every pixel that is not black, sorted by x, then y.
    std::vector<Point> Lit() {
        const platform::GraphicsFrame frame = Frame();
        std::vector<Point> points;
        for (int y = 0; y < frame.Height; ++y)
            for (int x = 0; x < frame.Width; ++x)
                if (frame.Pixels[static_cast<size_t>(y * frame.Width + x)] != 0)
                    points.emplace_back(x, y);
        std::sort(points.begin(), points.end());
        return points;
    }

  private:
    platform::ScopedMachine machine_;
};

// Points of a run: x from x1 to x2 on row y, or y from y1 to y2 in column x.
inline std::vector<Point> Row(int y, int x1, int x2) {
    std::vector<Point> points;
    for (int x = x1; x <= x2; ++x) points.emplace_back(x, y);
    return points;
}

inline std::vector<Point> Column(int x, int y1, int y2) {
    std::vector<Point> points;
    for (int y = y1; y <= y2; ++y) points.emplace_back(x, y);
    return points;
}

}  // namespace graphics_test
