// The machine's port accesses and far calls, each noted in the trace when a
// test asks for it.
#include "platform/machine.h"

namespace platform {

uint8_t Machine::In(uint16_t port) {
    const uint8_t value = ports_.In(port);
    if (trace_.Wants(TraceKind::PortIn)) {
        TraceEvent e;
        e.kind = TraceKind::PortIn;
        e.port = port;
        e.value = value;
        trace_.Record(e);
    }
    return value;
}

void Machine::Out(uint16_t port, uint8_t value) {
    if (trace_.Wants(TraceKind::PortOut)) {
        TraceEvent e;
        e.kind = TraceKind::PortOut;
        e.port = port;
        e.value = value;
        trace_.Record(e);
    }
    ports_.Out(port, value);
}

void Machine::TraceMemoryWrite(uint32_t address, uint8_t value) {
    address &= kMemorySize - 1;
    if (address >= 0xA0000 && address <= 0xAFFFF) return;  // the VGA records these
    TraceEvent e;
    e.kind = TraceKind::MemoryWrite;
    e.address = address;
    e.value = value;
    trace_.Record(e);
}

bool Machine::FarCall(uint16_t segment, uint16_t offset, CpuRegisters& regs) {
    const auto it = farEntries_.find(Linear(segment, offset));
    if (trace_.Wants(TraceKind::FarCall)) {
        TraceEvent e;
        e.kind = TraceKind::FarCall;
        e.segment = segment;
        e.offset = offset;
        e.regs = regs;
        e.answered = it != farEntries_.end();
        trace_.Record(e);
    }
    if (it == farEntries_.end()) {
        regs.carry = true;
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
