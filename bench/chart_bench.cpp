// The chart on its way to the user: drawing chart 1 of a 500-lot run
// through the emulated adapter, then turning the adapter's picture into
// what the terminal is sent (braille symbols, sixel or kitty).  Together they
// should stay well under 100 ms.
#include <benchmark/benchmark.h>

#include <cmath>

#include "chart_run.h"
#include "engine/replication.h"
#include "engine/scenario.h"
#include "frontend/charts.h"
#include "graphics/driver_table.h"
#include "graphics/video_mode.h"
#include "host/terminal/graphics_view.h"
#include "platform/machine.h"

namespace {

void ChartOnScreen() {
    graphics::InstallVgaDriver();
    graphics::SetVideoMode(graphics::kModeVga640x480, 2, 0);
    frontend::DrawChart(1);
}

void BM_DrawChart1With500Lots(benchmark::State& state) {
    platform::ScopedMachine pc;
    bench::FillRun();
    graphics::InstallVgaDriver();
    for (auto _ : state) {
        // The mode set clears the screen, as before every chart.
        graphics::SetVideoMode(graphics::kModeVga640x480, 2, 0);
        frontend::DrawChart(1);
    }
}
BENCHMARK(BM_DrawChart1With500Lots)->Unit(benchmark::kMillisecond);

void BM_ReadFrame(benchmark::State& state) {
    platform::ScopedMachine pc;
    bench::FillRun();
    ChartOnScreen();
    platform::GraphicsFrame frame;
    for (auto _ : state) benchmark::DoNotOptimize(pc->Display().ReadFrame(frame));
}
BENCHMARK(BM_ReadFrame)->Unit(benchmark::kMillisecond);

// Terminal of columns x rows cells of cellWidth x cellHeight pixels.
void Render(benchmark::State& state, host::GraphicsProtocol protocol) {
    platform::ScopedMachine pc;
    bench::FillRun();
    ChartOnScreen();
    platform::GraphicsFrame frame;
    pc->Display().ReadFrame(frame);
    host::GraphicsView view(protocol, nullptr);
    const host::PictureLayout layout = host::LayOutPicture(
        protocol, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 10, 20);
    size_t bytes = 0;
    for (auto _ : state) bytes = view.Render(frame, layout).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_RenderSymbols(benchmark::State& state) {
    Render(state, host::GraphicsProtocol::Symbols);
}
BENCHMARK(BM_RenderSymbols)->Args({80, 25})->Args({200, 60})->Unit(benchmark::kMillisecond);

void BM_RenderSixel(benchmark::State& state) {
    Render(state, host::GraphicsProtocol::Sixel);
}
BENCHMARK(BM_RenderSixel)->Args({80, 25})->Args({200, 60})->Unit(benchmark::kMillisecond);

void BM_RenderKitty(benchmark::State& state) {
    Render(state, host::GraphicsProtocol::Kitty);
}
BENCHMARK(BM_RenderKitty)->Args({80, 25})->Args({200, 60})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
