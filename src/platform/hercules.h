// The monochrome graphics adapter's registers: CRT controller index/data at
// 3B4h/3B5h, mode control at 3B8h, status at 3BAh, configuration at 3BFh.
// Its display memory at B000h is plain memory of the bus.  Nothing shows the
// Hercules picture; the device only answers the way the mode-setting code
// expects.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

class Machine;

struct HerculesRegisters {
    uint8_t CrtIndex = 0;
    std::array<uint8_t, 18> Crt{};
    uint8_t ModeControl = 0;  // bit 1 graphics, bit 3 video on, bit 5 blink
    uint8_t Configuration = 0;
};

// Attaches the ports; the machine keeps the registers alive.
void InstallHercules(Machine& machine);

}  // namespace platform
