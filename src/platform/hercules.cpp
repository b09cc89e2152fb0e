/*
 * Emulates the register ports of a monochrome adapter by storing what is written and giving the
 * controller registers back on request; no picture is made from them. The read and write handlers
 * share one heap-held state, which lives as long as the machine keeps either handler.
 */
#include "platform/hercules.h"

#include <memory>

#include "platform/machine.h"

namespace platform {

void InstallHercules(Machine& machine) {
    struct State {
        HerculesRegisters Regs;
        // The last answer given at 3BAh. Starting from 0, the first read gives 89h, the second
        // 00h, the third 89h again.
        uint8_t Status = 0;
    };
    auto s = std::make_shared<State>();
    auto read = [s](uint16_t port, uint8_t& value) {
        switch (port) {
            case 0x3B4:
                value = s->Regs.CrtIndex;
                return true;
            case 0x3B5:
                // Registers 00h to 11h exist; a higher index reads FFh instead of running past the
                // array.
                value =
                    s->Regs.CrtIndex < s->Regs.Crt.size() ? s->Regs.Crt[s->Regs.CrtIndex] : 0xFF;
                return true;
            case 0x3BA:
                // Alternates between drawing and a retrace; bit 7 is the
                // Hercules vertical sync, bits 0 and 3 what colour-adapter
                // code polls, so every wait loop ends at once.
                s->Status = s->Status != 0 ? 0x00 : 0x89;
                value = s->Status;
                return true;
            // 3B8h and 3BFh end up here as well: they can be written but are not read back.
            default:
                return false;
        }
    };
    auto write = [s](uint16_t port, uint8_t value) {
        switch (port) {
            case 0x3B4:
                s->Regs.CrtIndex = value;
                return true;
            case 0x3B5:
                // With an index above 11h the byte is dropped, yet the port still counts as
                // handled.
                if (s->Regs.CrtIndex < s->Regs.Crt.size()) s->Regs.Crt[s->Regs.CrtIndex] = value;
                return true;
            case 0x3B8:
                s->Regs.ModeControl = value;
                return true;
            case 0x3BF:
                s->Regs.Configuration = value;
                return true;
            default:
                return false;
        }
    };
    machine.AttachPortDevice({read, write});
}

}  // namespace platform
