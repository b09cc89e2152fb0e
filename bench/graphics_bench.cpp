// Line drawing through the emulated VGA: every pixel is the two-write update
// of its byte through the sequencer, graphics controller and latches.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "graphics/driver_table.h"
#include "graphics/pixels.h"
#include "graphics/state.h"
#include "graphics/video_mode.h"
#include "graphics/world.h"
#include "platform/machine.h"

namespace {

// A fixed pseudo-random walk, the same on every run.
std::vector<int16_t> Heights(int count, int16_t low, int16_t high) {
    std::vector<int16_t> values;
    uint32_t x = 12345;
    for (int i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        values.push_back(
            static_cast<int16_t>(low + static_cast<int>((x >> 16) % (high - low + 1))));
    }
    return values;
}

void EnterChartMode() {
    graphics::ResetGraphicsState();
    graphics::InstallVgaDriver();
    graphics::SetVideoMode(graphics::kModeVga640x480, 2, 0);
    graphics::SetViewport(0, 16, 639, 479);
}

// A chart's data line: 500 lots joined in world coordinates, rates up to
// 300 per mille, clipped to the viewport.
void BM_ChartLine500Lots(benchmark::State& state) {
    platform::ScopedMachine machine;
    EnterChartMode();
    graphics::SetWorldWindow(-1, 300, 500, 0);
    graphics::UseWorldCoordinates(1);
    const std::vector<int16_t> rates = Heights(501, 0, 300);
    for (auto _ : state) {
        graphics::MoveTo(0, rates[0]);
        for (int16_t j = 1; j <= 500; ++j) graphics::LineTo(j, rates[static_cast<size_t>(j)], 7);
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_ChartLine500Lots)->Unit(benchmark::kMillisecond);

// 500 connected segments each running from one side of the screen to the
// other at random heights: the long sloped lines that cost the most.
void BM_ScreenWideSegments500(benchmark::State& state) {
    platform::ScopedMachine machine;
    EnterChartMode();
    graphics::EnableClipping();
    const std::vector<int16_t> ys = Heights(501, 16, 479);
    for (auto _ : state) {
        graphics::MoveTo(0, ys[0]);
        for (int j = 1; j <= 500; ++j) {
            const auto x = static_cast<int16_t>((j % 2) != 0 ? 639 : 0);
            graphics::LineTo(x, ys[static_cast<size_t>(j)], 7);
        }
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_ScreenWideSegments500)->Unit(benchmark::kMillisecond);

// The frame of a chart: four spans, whole bytes in the middle of the rows.
void BM_ChartFrame(benchmark::State& state) {
    platform::ScopedMachine machine;
    EnterChartMode();
    graphics::SetWorldWindow(-1, 300, 500, 0);
    graphics::UseWorldCoordinates(1);
    for (auto _ : state) {
        graphics::MoveTo(-1, 0);
        graphics::LineTo(-1, 300, 3);
        graphics::LineTo(500, 300, 3);
        graphics::LineTo(500, 0, 3);
        graphics::LineTo(-1, 0, 3);
    }
}
BENCHMARK(BM_ChartFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
