// The machine's port accesses and far calls, each noted in the trace when a
// test asks for it.
#include "platform/machine.h"

namespace platform {

uint8_t Machine::In(uint16_t port) {
    const uint8_t value = ports_.In(port);
    if (trace_.Wants(TraceKind::PortIn)) {
        trace_.Record({.Kind = TraceKind::PortIn, .Port = port, .Value = value});
    }
    return value;
}

void Machine::Out(uint16_t port, uint8_t value) {
    if (trace_.Wants(TraceKind::PortOut)) {
        trace_.Record({.Kind = TraceKind::PortOut, .Port = port, .Value = value});
    }
    ports_.Out(port, value);
}

void Machine::TraceMemoryWrite(uint32_t address, uint8_t value) {
    address &= kMemorySize - 1;
    if (address >= 0xA0000 && address <= 0xAFFFF) return;  // the VGA records these
    trace_.Record({.Kind = TraceKind::MemoryWrite, .Address = address, .Value = value});
}

bool Machine::FarCall(uint16_t segment, uint16_t offset, CpuRegisters& regs) {
    const auto it = farEntries_.find(Linear(segment, offset));
    if (trace_.Wants(TraceKind::FarCall)) {
        trace_.Record({.Kind = TraceKind::FarCall,
                       .Regs = regs,
                       .Segment = segment,
                       .Offset = offset,
                       .Answered = it != farEntries_.end()});
    }
    if (it == farEntries_.end()) {
        regs.Carry = true;
        return false;
    }
    trace_.EnterService();
    it->second(regs);
    trace_.LeaveService();
    return true;
}

void Machine::InstallFarEntry(uint16_t segment, uint16_t offset, FarEntry entry) {
    farEntries_[Linear(segment, offset)] = std::move(entry);
}

}  // namespace platform
