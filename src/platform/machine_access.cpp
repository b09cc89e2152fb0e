// The machine's port accesses and far calls, each noted in the trace when a
// test asks for it.
#include "platform/machine.h"

namespace platform {

uint8_t Machine::In(uint16_t port) {
    // The device is read once, before the trace is consulted, because a read can change its state,
    // as the Hercules status port does.
    const uint8_t value = Ports.In(port);
    if (Recording.Wants(TraceKind::PortIn)) {
        Recording.Record({.Kind = TraceKind::PortIn, .Port = port, .Value = value});
    }
    return value;
}

void Machine::Out(uint16_t port, uint8_t value) {
    if (Recording.Wants(TraceKind::PortOut)) {
        // Noted before the device sees the byte, so whatever the device records while handling it
        // comes later in the trace.
        Recording.Record({.Kind = TraceKind::PortOut, .Port = port, .Value = value});
    }
    Ports.Out(port, value);
}

void Machine::TraceMemoryWrite(uint32_t address, uint8_t value) {
    // Masked first, so that the range test below sees the address within the emulated memory.
    address &= kMemorySize - 1;
    if (address >= 0xA0000 && address <= 0xAFFFF) return;  // the VGA records these
    Recording.Record({.Kind = TraceKind::MemoryWrite, .Address = address, .Value = value});
}

bool Machine::FarCall(uint16_t segment, uint16_t offset, CpuRegisters& regs) {
    // Entries are keyed by linear address, so C000:0010 and C001:0000 both find the one at C0010h.
    const auto it = FarEntries.find(Linear(segment, offset));
    if (Recording.Wants(TraceKind::FarCall)) {
        Recording.Record({.Kind = TraceKind::FarCall,
                          .Regs = regs,
                          .Segment = segment,
                          .Offset = offset,
                          .Answered = it != FarEntries.end()});
    }
    if (it == FarEntries.end()) {
        regs.Carry = true;
        return false;
    }
    Recording.EnterService();
    it->second(regs);
    Recording.LeaveService();
    return true;
}

void Machine::InstallFarEntry(uint16_t segment, uint16_t offset, FarEntry entry) {
    // A second entry at the same linear address replaces the first, unlike interrupt services,
    // which are chained.
    FarEntries[Linear(segment, offset)] = std::move(entry);
}

}  // namespace platform
