// INT 10h on the current machine with the four general registers set, for
// the BIOS tests; returns the registers as the service left them.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace platform_test {

inline platform::CpuRegisters Video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                                    uint16_t dx = 0) {
    platform::CpuRegisters r;
    r.Ax = ax;
    r.Bx = bx;
    r.Cx = cx;
    r.Dx = dx;
    platform::Pc().Interrupt(0x10, r);
    return r;
}

}  // namespace platform_test
