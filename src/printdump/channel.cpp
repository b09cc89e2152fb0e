/*
 * Hands single bytes to the printer through the DOS or BIOS interrupt and checks the keyboard
 * through INT 16h without waiting.
 */
#include "printdump/channel.h"

#include "graphics/state.h"
#include "platform/machine.h"

namespace printdump {

int16_t PrintByte(int16_t byte) {
    platform::CpuRegisters r;
    const auto value = static_cast<uint8_t>(byte);
    if (graphics::State().ExternalOutput != 0) {
        r.SetAh(0x05);
        r.SetDl(value);
        platform::Pc().Interrupt(0x21, r);
        return r.Carry ? 1 : 0;
    }
    r.SetAh(0x00);
    r.SetAl(value);
    r.Dx = 0;  // LPT1
    platform::Pc().Interrupt(0x17, r);
    const uint8_t failed = r.Ah() & platform::printer_status::kNotReady;
    return failed;
}

int16_t PollDumpKey(int16_t& key) {
    platform::CpuRegisters r;
    r.SetAh(0x01);
    platform::Pc().Interrupt(0x16, r);
    if (r.Zero) return -1;
    // Function 01h only looks at the key and leaves it queued. Function 00h removes it, and cannot
    // block here because a key is known to be waiting.
    r = platform::CpuRegisters{};
    r.SetAh(0x00);
    platform::Pc().Interrupt(0x16, r);
    if (r.Al() != 0) {
        key = r.Al();
        return r.Al() == 3 ? 1 : 0;
    }
    key = r.Ah() != 0 ? r.Ah() : 3;
    return 1;
}

}  // namespace printdump
