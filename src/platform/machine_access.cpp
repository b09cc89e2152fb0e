// The machine's device attachment, trace records of its accesses and its
// far calls.
#include "platform/machine.h"

namespace platform {

void Machine::TracePort(TraceKind kind, uint16_t port, uint8_t value) {
    Recording.Record({.Kind = kind, .Port = port, .Value = value});
}

// Expects an address already masked by WriteLinear. The planes go through CpuWrite here, not the
// unrecorded variant, because this path also serves an active trace.
void Machine::RoutedWrite(uint32_t address, uint8_t value) {
    if (PlanesDirect != nullptr && address >= kPlanesFirst && address <= kPlanesLast) {
        Memory.NoteVideoChange();  // as the bus does for display memory
        PlanesDirect->CpuWrite(static_cast<uint16_t>(address - kPlanesFirst), value);
        return;
    }
    if (Recording.Wants(TraceKind::MemoryWrite)) TraceMemoryWrite(address, value);
    Memory.Write(address, value);
}

uint8_t Machine::RoutedIn(uint16_t port) {
    uint8_t value = 0xFF;
    // PortIn returns false for a port the adapter does not claim, and then the other devices are
    // asked. The trace record follows the read because the value is not known earlier.
    if (PortsDirect == nullptr || !Vga::IsAdapterPort(port) || !PortsDirect->PortIn(port, value))
        value = Ports.In(port);
    if (Recording.Wants(TraceKind::PortIn)) TracePort(TraceKind::PortIn, port, value);
    return value;
}

void Machine::RoutedOut(uint16_t port, uint8_t value) {
    if (Recording.Wants(TraceKind::PortOut)) TracePort(TraceKind::PortOut, port, value);
    if (PortsDirect != nullptr && Vga::IsAdapterPort(port) && PortsDirect->PortOut(port, value))
        return;
    Ports.Out(port, value);
}

void Machine::AttachMemoryDevice(MemoryDevice device) {
    const uint32_t first = device.First & (kMemorySize - 1);
    const uint32_t last = device.Last & (kMemorySize - 1);
    // Compares page numbers, not addresses, so a device covering even part of a page of the planes
    // ends the direct route. PlanesDirect must be cleared before RouteStraight, which reads it.
    if (first <= last && first >> kPageShift <= kPlanesLast >> kPageShift &&
        last >> kPageShift >= kPlanesFirst >> kPageShift)
        PlanesDirect = nullptr;
    Memory.Attach(std::move(device));
    RouteStraight();
}

// Equal non-null pointers mean the VGA still holds both routes. If it loses one, Straight becomes
// null, but the routed functions keep using the pointer that remains.
void Machine::RouteStraight() {
    Straight = PortsDirect != nullptr && PortsDirect == PlanesDirect && !Recording.Active()
                   ? PortsDirect
                   : nullptr;
}

void Machine::CopyLinear(uint32_t to, uint32_t from, uint32_t count) {
    // Copying upwards equals a memmove unless the destination starts inside
    // the source after its first byte.
    const bool upwardsSafe = to <= from || to - from >= count;
    if (upwardsSafe && !Recording.Wants(TraceKind::MemoryWrite) && Memory.IsRam(to, count) &&
        Memory.IsRam(from, count)) {
        Memory.MoveRam(to, from, count);
        return;
    }
    // With from 100, to 102 and count 4, address 102 is overwritten before it is read, so the two
    // bytes at 100 repeat up to 105. A memmove would keep the original four.
    for (uint32_t i = 0; i < count; ++i) WriteLinear(to + i, ReadLinear(from + i));
}

void Machine::FillCells(uint32_t at, uint32_t cells, uint8_t character, uint8_t attribute) {
    // The cell limit is tested first so that 2 * cells cannot overflow: 80000000h cells would
    // double to 0 in 32 bits.
    if (cells <= kMemorySize / 2 && !Recording.Wants(TraceKind::MemoryWrite) &&
        Memory.IsRam(at, 2 * cells)) {
        Memory.FillRam(at, cells, character, attribute);
        return;
    }
    for (uint32_t i = 0; i < cells; ++i) {
        WriteLinear(at + 2 * i, character);
        WriteLinear(at + 2 * i + 1, attribute);
    }
}

void Machine::TraceMemoryWrite(uint32_t address, uint8_t value) {
    address &= kMemorySize - 1;
    if (address >= 0xA0000 && address <= 0xAFFFF) return;  // the VGA records these
    Recording.Record({.Kind = TraceKind::MemoryWrite, .Address = address, .Value = value});
}

bool Machine::FarCall(uint16_t segment, uint16_t offset, CpuRegisters& regs) {
    // Entries are keyed by linear address, so C000:0010 and C001:0000 reach the same one.
    const auto it = FarEntries.find(Linear(segment, offset));
    if (Recording.Wants(TraceKind::FarCall)) {
        // Recorded before the entry runs, so Regs holds what the caller passed.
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
    // A second entry at the same linear address replaces the first.
    FarEntries[Linear(segment, offset)] = std::move(entry);
}

}  // namespace platform
