#include "platform/hercules.h"

#include <memory>

#include "platform/machine.h"

namespace platform {

void InstallHercules(Machine& machine) {
    struct State {
        HerculesRegisters regs;
        uint8_t status = 0;
    };
    auto s = std::make_shared<State>();
    auto read = [s](uint16_t port, uint8_t& value) {
        switch (port) {
            case 0x3B4:
                value = s->regs.crtIndex;
                return true;
            case 0x3B5:
                value =
                    s->regs.crtIndex < s->regs.crt.size() ? s->regs.crt[s->regs.crtIndex] : 0xFF;
                return true;
            case 0x3BA:
                // Alternates between drawing and a retrace; bit 7 is the
                // Hercules vertical sync, bits 0 and 3 what colour-adapter
                // code polls, so every wait loop ends at once.
                s->status = s->status != 0 ? 0x00 : 0x89;
                value = s->status;
                return true;
            default:
                return false;
        }
    };
    auto write = [s](uint16_t port, uint8_t value) {
        switch (port) {
            case 0x3B4:
                s->regs.crtIndex = value;
                return true;
            case 0x3B5:
                if (s->regs.crtIndex < s->regs.crt.size()) s->regs.crt[s->regs.crtIndex] = value;
                return true;
            case 0x3B8:
                s->regs.modeControl = value;
                return true;
            case 0x3BF:
                s->regs.configuration = value;
                return true;
            default:
                return false;
        }
    };
    machine.AttachPortDevice({read, write});
}

}  // namespace platform
