// The printer dumps against what they cannot avoid: reading every pixel of
// the 640x480 screen with ReadPixel.  Each dump reads each pixel once and
// polls the keyboard once per pixel; the target is each dump within 1.5
// times the bare read.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "graphics/driver_table.h"
#include "graphics/pixels.h"
#include "graphics/state.h"
#include "graphics/video_mode.h"
#include "graphics/world.h"
#include "platform/machine.h"
#include "printdump/channel.h"
#include "printdump/dispatch.h"

namespace {

// Takes every byte, keeps none.
class NullPrinter : public platform::PrinterTarget {
  public:
    bool Deliver(uint8_t) override {
        ++bytes;
        return true;
    }
    int64_t bytes = 0;
};

// A chart as the chart screens draw it: a frame in colour 3 and two jagged
// lines of 500 lots in colours 7 and 2 over the viewport below the title.
class ChartScreen {
  public:
    ChartScreen() {
        graphics::ResetGraphicsState();
        graphics::InstallVgaDriver();
        graphics::SetVideoMode(graphics::kModeVga640x480, 2, 0);
        graphics::SetViewport(0, 16, 639, 479);
        graphics::SetWorldWindow(-1, 400, 500, 0);
        graphics::UseWorldCoordinates(1);
        graphics::MoveTo(-1, 0);
        graphics::LineTo(-1, 400, 3);
        graphics::LineTo(500, 400, 3);
        graphics::LineTo(500, 0, 3);
        graphics::LineTo(-1, 0, 3);
        uint32_t seed = 12345;
        const auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int16_t>((seed >> 16) % 300);
        };
        for (int16_t colour : {int16_t{7}, int16_t{2}}) {
            graphics::MoveTo(0, next());
            for (int16_t j = 1; j < 500; ++j) graphics::LineTo(j, next(), colour);
        }
        pc_->SetPrinterTarget(&printer_);
    }
    int64_t Printed() const { return printer_.bytes; }

  private:
    platform::ScopedMachine pc_;
    NullPrinter printer_;
};

void BM_ReadAllPixels(benchmark::State& state) {
    ChartScreen screen;
    for (auto _ : state) {
        int sum = 0;
        for (int16_t y = 0; y < 480; ++y)
            for (int16_t x = 0; x < 640; ++x) sum += graphics::ReadPixel(x, y);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadAllPixels)->Unit(benchmark::kMillisecond);

void BM_PclDump(benchmark::State& state) {
    ChartScreen screen;
    for (auto _ : state) {
        printdump::SelectPclDump();
        benchmark::DoNotOptimize(printdump::ScreenDump(3, 3, 80, 20, 1, 1, 0));
    }
    state.counters["bytes"] = static_cast<double>(screen.Printed()) / state.iterations();
}
BENCHMARK(BM_PclDump)->Unit(benchmark::kMillisecond);

void BM_EpsonDump(benchmark::State& state) {
    ChartScreen screen;
    for (auto _ : state) {
        printdump::SelectDotMatrixDump();
        benchmark::DoNotOptimize(printdump::ScreenDump(0, 1, 0, 0, 1, 1, 0));
    }
    state.counters["bytes"] = static_cast<double>(screen.Printed()) / state.iterations();
}
BENCHMARK(BM_EpsonDump)->Unit(benchmark::kMillisecond);

// The per-pixel keyboard poll alone, 307,200 times.
void BM_PollDumpKeyPerPicture(benchmark::State& state) {
    ChartScreen screen;
    for (auto _ : state) {
        int16_t key = 0;
        for (int i = 0; i < 640 * 480; ++i) printdump::PollDumpKey(key);
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_PollDumpKeyPerPicture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
