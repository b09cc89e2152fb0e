/*
 * Builds the emulated PC and dispatches its software interrupts. The constructor stacks services
 * on the vectors and then calls one, so install order decides which service answers first. An
 * interrupt enters the newest service on its vector, which may hand on to older ones. The pointer
 * behind Pc() is shared state that follows the nesting of ScopedMachine objects.
 */
#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>

#include "platform/bank_port.h"
#include "platform/dos_files.h"
#include "platform/dos_memory.h"
#include "platform/hercules.h"
#include "platform/pgc.h"
#include "platform/rom_area.h"
#include "platform/shutdown.h"
#include "platform/vga.h"
#include "platform/vga_bios.h"

namespace platform {

Machine* detail::CurrentMachine = nullptr;

Machine::Machine() {
    Recording.SetListener([this] { RouteStraight(); });
    WriteWord(kBiosDataSegment, bda::kEquipment, 0x0020);  // 80x25 colour
    WriteWord(kBiosDataSegment, bda::kCrtBasePort, 0x03D4);
    InstallTextBios(*this);
    InstallRomArea(*this);
    InstallHercules(*this);
    InstallPgc(*this);
    InstallBankPort(*this);
    // Last, so the drawing code's port writes find the VGA first.
    InstallVgaBios(*this, InstallVga(*this));
    InstallKeyboardBios(*this);
    InstallDosServices(*this);
    InstallPrinterPort(*this);
    InstallDosFileServices(*this);
    InstallDosMemoryServices(*this);
    // This call runs through the services installed above, so it must follow them. AX 0003h is
    // function 00h with mode 3, 80x25 colour text.
    CpuRegisters r;
    r.Ax = 0x0003;
    Interrupt(0x10, r);
}

Machine::~Machine() {
    if (detail::CurrentMachine == this) detail::CurrentMachine = nullptr;
}

// The offset wraps within the segment: a word at offset FFFFh has its high byte at offset 0000h.
uint16_t Machine::ReadWord(uint16_t segment, uint16_t offset) {
    const uint8_t low = ReadByte(segment, offset);
    return static_cast<uint16_t>(low | (ReadByte(segment, static_cast<uint16_t>(offset + 1)) << 8));
}

void Machine::WriteWord(uint16_t segment, uint16_t offset, uint16_t value) {
    WriteByte(segment, offset, static_cast<uint8_t>(value));
    WriteByte(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void Machine::Interrupt(uint8_t number, CpuRegisters& regs) {
    if (Recording.Wants(TraceKind::Interrupt)) {
        Recording.Record({.Kind = TraceKind::Interrupt, .Number = number, .Regs = regs});
    }
    const auto& chain = Services[number];
    // Each service's `next` is the one installed before it.
    struct Caller {
        const std::vector<InterruptService>& Chain;
        // With three services, depth 3 runs Chain[2], whose next runs Chain[1], then Chain[0]; a
        // next called there reaches depth 0 and returns with the registers untouched. A service
        // that does not call next ends the chain.
        void Call(size_t depth, CpuRegisters& r) const {
            if (depth == 0) return;
            const NextService next = [this, depth](CpuRegisters& nr) { Call(depth - 1, nr); };
            Chain[depth - 1](r, next);
        }
    };
    Recording.EnterService();
    Caller{chain}.Call(chain.size(), regs);
    Recording.LeaveService();
}

void Machine::InstallService(uint8_t number, InterruptService service) {
    Services[number].push_back(std::move(service));
}

void Machine::Abort(const char* why) {
    // std::abort runs no destructors or exit handlers, so the hooks must come first.
    RunShutdownHooks();
    std::fprintf(stderr, "korvelan: %s\n", why);
    std::abort();
}

uint16_t Machine::TextSegment() {
    const uint16_t equipment = ReadWord(kBiosDataSegment, bda::kEquipment);
    return (equipment & 0x30) == 0x30 ? kMonoTextSegment : kColourTextSegment;
}

void detail::NoMachine() {
    std::fputs("korvelan: internal error: no emulated machine is running\n", stderr);
    std::abort();
}

ScopedMachine::ScopedMachine()
    : Owned(std::make_unique<Machine>()), Previous(detail::CurrentMachine) {
    detail::CurrentMachine = Owned.get();
}

ScopedMachine::~ScopedMachine() {
    // Owned is destroyed after this body, so the pointer has already moved back when ~Machine
    // checks it.
    if (detail::CurrentMachine == Owned.get()) detail::CurrentMachine = Previous;
}

}  // namespace platform
