// The virtual printer reading PCL raster rows: plain, run-length and packed.
// Compressed rows that expand far past the paper must cost about what their
// bytes cost, not what they would expand to.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vprint/printer.h"

namespace {

// `megabytes` of raster rows of 4096 bytes in compression `mode`, at 100
// dots per inch: plain 0xFF bytes, run-length pairs FF FF (256 bytes each)
// or packed repeats 81 FF (128 bytes each).
std::vector<uint8_t> Rows(int mode, int megabytes) {
    const std::string start = "\x1b*t100R\x1b*r0A\x1b*b" + std::to_string(mode) + "M";
    std::vector<uint8_t> bytes(start.begin(), start.end());
    constexpr int kRow = 4096;
    const std::string head = "\x1b*b" + std::to_string(kRow) + "W";
    const int rows = megabytes * (1 << 20) / kRow;
    bytes.reserve(static_cast<size_t>(rows) * (kRow + head.size()) + 16);
    for (int r = 0; r < rows; ++r) {
        bytes.insert(bytes.end(), head.begin(), head.end());
        for (int i = 0; i < kRow; i += 2) {
            bytes.push_back(mode == 2 ? 0x81 : 0xFF);
            bytes.push_back(0xFF);
        }
    }
    for (char c : std::string("\x1b*rB\x1b"
                              "E"))
        bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

void BM_PclRows(benchmark::State& state) {
    const auto bytes = Rows(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        vprint::ReadSummary summary;
        const auto pages = vprint::ReadStream(bytes, vprint::Family::kPcl, &summary);
        benchmark::DoNotOptimize(pages.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes.size()));
}
// Compression mode, megabytes.
BENCHMARK(BM_PclRows)->Args({0, 64})->Args({1, 64})->Args({2, 64})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
