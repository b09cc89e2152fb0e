#include <benchmark/benchmark.h>

#include "platform/machine.h"

namespace {

void SetMode12(platform::Machine& m) {
    platform::CpuRegisters r;
    r.Ax = 0x0012;
    m.Interrupt(0x10, r);
}

// What a host pays to look at the 640x480 picture once.
void BM_ReadFrameMode12(benchmark::State& state) {
    platform::ScopedMachine pc;
    SetMode12(pc.Get());
    for (uint32_t i = 0; i < 38400; i += 7) pc->WriteByte(0xA000, static_cast<uint16_t>(i), 0x5A);
    platform::GraphicsFrame frame;
    for (auto _ : state) {
        pc->Display().ReadFrame(frame);
        benchmark::DoNotOptimize(frame.Pixels.data());
    }
}
BENCHMARK(BM_ReadFrameMode12);

// One pixel the way the planar drawing code sets it: Bit Mask and Map Mask
// through the ports, a read to load the latches, a write of 00h, Map Mask
// to the colour, a write of FFh.
void BM_TwoWritePixelUpdate(benchmark::State& state) {
    platform::ScopedMachine pc;
    SetMode12(pc.Get());
    uint16_t offset = 0;
    for (auto _ : state) {
        pc->Out(0x3CE, 8);
        pc->Out(0x3CF, 0x10);
        pc->Out(0x3C4, 2);
        pc->Out(0x3C5, 0xFF);
        benchmark::DoNotOptimize(pc->ReadByte(0xA000, offset));
        pc->WriteByte(0xA000, offset, 0x00);
        pc->Out(0x3C5, 0x0C);
        pc->WriteByte(0xA000, offset, 0xFF);
        offset = static_cast<uint16_t>((offset + 81) % 38400);
    }
}
BENCHMARK(BM_TwoWritePixelUpdate);

}  // namespace

BENCHMARK_MAIN();
