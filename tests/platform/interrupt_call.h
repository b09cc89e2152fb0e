// A software interrupt on the current machine with the general and segment
// registers set, for the BIOS and DOS tests; returns the registers as the
// service left them.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace platform_test {

inline platform::CpuRegisters Interrupt(uint8_t number, uint16_t ax, uint16_t bx = 0,
                                        uint16_t cx = 0, uint16_t dx = 0, uint16_t ds = 0,
                                        uint16_t es = 0) {
    platform::CpuRegisters r;
    r.Ax = ax;
    r.Bx = bx;
    r.Cx = cx;
    r.Dx = dx;
    r.Ds = ds;
    r.Es = es;
    platform::Pc().Interrupt(number, r);
    return r;
}

// INT 10h, the video BIOS.
inline platform::CpuRegisters Video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                                    uint16_t dx = 0) {
    return Interrupt(0x10, ax, bx, cx, dx);
}

}  // namespace platform_test
