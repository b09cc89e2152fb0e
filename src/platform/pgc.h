// The Professional Graphics Controller's shared memory at C000:6000-6FFF: a
// 256-byte command FIFO at C000:6000, the write index at C000:6300 and the
// read index at C000:6301.  The emulated controller takes every byte the
// moment the write index moves, so a sender never finds the FIFO full.
#pragma once

#include <cstdint>

namespace platform {

class Machine;

namespace pgc {
constexpr uint16_t kSegment = 0xC000;
constexpr uint16_t kFifo = 0x6000;
constexpr uint16_t kWriteIndex = 0x6300;
constexpr uint16_t kReadIndex = 0x6301;
}  // namespace pgc

void InstallPgc(Machine& machine);

}  // namespace platform
