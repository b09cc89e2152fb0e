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

inline std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// One line per event, in the terms the adapter documentation uses.
inline std::string Describe(const platform::TraceEvent& e) {
    using platform::TraceKind;
    switch (e.Kind) {
        case TraceKind::Interrupt:
            return "INT " + Hex(e.Number, 2) + " AX=" + Hex(e.Regs.Ax, 4) +
                   " BX=" + Hex(e.Regs.Bx, 4);
        case TraceKind::PortOut:
            return "OUT " + Hex(e.Port, 3) + " " + Hex(e.Value, 2);
        case TraceKind::PortIn:
            return "IN " + Hex(e.Port, 3);
        case TraceKind::MemoryWrite:
            return "MEM " + Hex(e.Address, 5) + " " + Hex(e.Value, 2);
        case TraceKind::PlaneWrite:
            return "PLANE " + Hex(e.Address, 5);
        case TraceKind::FarCall:
            return "CALL " + Hex(e.Segment, 4) + ":" + Hex(e.Offset, 4) +
                   " AX=" + Hex(e.Regs.Ax, 4) + " DX=" + Hex(e.Regs.Dx, 4) +
                   " ES:DI=" + Hex(e.Regs.Es, 4) + ":" + Hex(e.Regs.Di, 4) +
                   (e.Answered ? "" : " refused");
    }
    return "?";
}

using Point = std::pair<int, int>;  // (x, y)

class GraphicsTest : public ::testing::Test {
  protected:
    GraphicsTest() {
        graphics::ResetGraphicsState();
        graphics::InstallVgaDriver();
        graphics::SetVideoMode(graphics::kModeVga640x480, 2, 0);
    }
    ~GraphicsTest() override { graphics::ResetGraphicsState(); }

    platform::Machine& Pc() { return Owned.Get(); }

    // The picture as the monitor shows it (palette indices).
    platform::GraphicsFrame Frame() {
        platform::GraphicsFrame frame;
        EXPECT_TRUE(Pc().Display().ReadFrame(frame));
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
    platform::ScopedMachine Owned;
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
