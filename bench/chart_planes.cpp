// One chart draw through the emulated adapter against the same pixels
// written straight into its planes.  Both draws run the graphics library's
// own line, world and clip code; only the three pixel entries of the driver
// table differ: the library's, which program the adapter through its ports
// and display memory as a program on a PC does, and this file's, which set
// the bits in the planes with nothing in between.  The ratio of the two
// times is what the emulation costs on top of the drawing itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "chart_run.h"
#include "engine/replication.h"
#include "engine/scenario.h"
#include "frontend/charts.h"
#include "graphics/driver_table.h"
#include "graphics/state.h"
#include "graphics/video_mode.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace {

// ------------------------------------------------------------ straight in

// Mode 12h: 80 bytes a row, 819 rows in a 64 KB plane.
constexpr int32_t kRowBytes = 80;
constexpr int32_t kWidth = kRowBytes * 8;
constexpr int32_t kRows = 0x10000 / kRowBytes;

platform::Vga* Target = nullptr;

uint8_t& PlaneByte(int plane, int32_t offset) {
    return Target->PlaneByte(plane, static_cast<uint16_t>(offset));
}

// The masked bits of one byte take the colour in every plane (replace), or
// flip in the colour's planes (XOR), as the library's two-write update does.
void SetBits(int32_t offset, uint8_t mask, int16_t colour) {
    const bool xorMode = graphics::State().WriteMode == 1;
    for (int p = 0; p < 4; ++p) {
        uint8_t& b = PlaneByte(p, offset);
        const bool on = ((colour >> p) & 1) != 0;
        if (xorMode)
            b = static_cast<uint8_t>(b ^ (on ? mask : 0));
        else
            b = static_cast<uint8_t>((b & ~mask) | (on ? mask : 0));
    }
}

void StraightPutPixel(int16_t x, int16_t y, int16_t colour) {
    const graphics::GraphicsState& s = graphics::State();
    if (s.ClipEnabled == 1 && s.SpanClipped == 0 &&
        (x < s.ClipLeft || x > s.ClipRight || y < s.ClipTop || y > s.ClipBottom)) {
        return;
    }
    if (x < 0 || x >= kWidth || y < 0 || y >= kRows) return;
    SetBits(y * kRowBytes + x / 8, static_cast<uint8_t>(0x80 >> (x & 7)), colour);
}

void StraightVerticalSpan(int16_t x, int16_t y, int16_t count, int16_t colour) {
    if (x < 0 || x >= kWidth) return;
    const int32_t first = std::max<int32_t>(y, 0);
    const int32_t last = std::min<int32_t>(static_cast<int32_t>(y) + count - 1, kRows - 1);
    const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
    for (int32_t row = first; row <= last; ++row) SetBits(row * kRowBytes + x / 8, mask, colour);
}

void StraightHorizontalSpan(int16_t x1, int16_t x2, int16_t y, int16_t colour) {
    if (y < 0 || y >= kRows) return;
    const int32_t first = std::max<int32_t>(x1, 0);
    const int32_t last = std::min<int32_t>(x2, kWidth - 1);
    for (int32_t x = first; x <= last;) {
        const int32_t end = std::min(last, x | 7);  // the rest of this byte
        const auto mask = static_cast<uint8_t>((0xFF >> (x & 7)) & (0xFF << (7 - (end & 7))));
        SetBits(y * kRowBytes + x / 8, mask, colour);
        x = end + 1;
    }
}

// ------------------------------------------------------------ the draws

void DrawThroughAdapter() {
    graphics::InstallVgaDriver();
    graphics::SetVideoMode(graphics::kModeVga640x480, 2, 0);
    frontend::DrawChart(1);
}

void DrawStraightIntoPlanes() {
    graphics::InstallVgaDriver();
    graphics::GraphicsDriverTable& table = graphics::State().Table;
    table.PutPixel = &StraightPutPixel;
    table.VerticalSpan = &StraightVerticalSpan;
    table.HorizontalSpan = &StraightHorizontalSpan;
    graphics::SetVideoMode(graphics::kModeVga640x480, 2, 0);
    frontend::DrawChart(1);
}

std::vector<uint8_t> PlaneCopy() {
    std::vector<uint8_t> out;
    for (int p = 0; p < 4; ++p)
        for (int32_t i = 0; i < 0x10000; ++i) out.push_back(PlaneByte(p, i));
    return out;
}

double Milliseconds(void (*draw)()) {
    const auto start = std::chrono::steady_clock::now();
    draw();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// The two draws alternate, so a load that comes and goes on the machine
// falls on both; the fastest of each is the least disturbed.  The planes
// of the two must match byte for byte, or the figure compares nothing.
void BM_ChartDrawAgainstStraightPlanes(benchmark::State& state) {
    platform::ScopedMachine pc;
    Target = pc->VgaAdapter();
    bench::FillRun();
    DrawThroughAdapter();
    const std::vector<uint8_t> emulated = PlaneCopy();
    DrawStraightIntoPlanes();
    if (PlaneCopy() != emulated) {
        state.SkipWithError("the straight draw does not leave the planes the adapter does");
        return;
    }
    double adapter = 1e9, straight = 1e9;
    for (auto _ : state) {
        const double a = Milliseconds(&DrawThroughAdapter);
        const double s = Milliseconds(&DrawStraightIntoPlanes);
        adapter = std::min(adapter, a);
        straight = std::min(straight, s);
        state.SetIterationTime((a + s) / 1000.0);
    }
    state.counters["adapter_ms"] = adapter;
    state.counters["planes_ms"] = straight;
    state.counters["ratio"] = adapter / straight;
}
BENCHMARK(BM_ChartDrawAgainstStraightPlanes)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
