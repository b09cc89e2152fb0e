/*
 * Routes memory and port accesses to the attached devices, with RAM behind the memory ones. The
 * header's inline accessors deal with unclaimed pages themselves and come here for the others,
 * where the device's exact range is checked. Ports have no such table: the devices are asked in
 * turn until one claims the access. Block moves and fills go straight to RAM, so they suit only
 * ranges that IsRam accepts.
 */
#include "platform/bus.h"

#include <algorithm>
#include <cstring>

namespace platform {

MemoryBus::MemoryBus() : Ram(kMemorySize, 0) {
    PageDevice.fill(-1);
}

uint8_t MemoryBus::ReadDevice(uint32_t address) {
    const MemoryDevice& d = Devices[static_cast<size_t>(PageDevice[address >> kPageShift])];
    // A device owns whole pages but may cover part of one: with First at C0100h, a read of C0000h
    // gets here and falls through to RAM, as does one with no Read handler.
    if (address >= d.First && address <= d.Last && d.Read) return d.Read(address);
    return Ram[address];
}

void MemoryBus::WriteDevice(uint32_t address, uint8_t value) {
    const MemoryDevice& d = Devices[static_cast<size_t>(PageDevice[address >> kPageShift])];
    if (address >= d.First && address <= d.Last && d.Write) {
        d.Write(address, value);
        return;
    }
    Ram[address] = value;
}

bool MemoryBus::IsRam(uint32_t first, uint32_t count) const {
    if (count == 0) return true;
    // Subtracting keeps a huge count from wrapping the 32-bit sum; testing `first` beforehand
    // keeps the difference from going below zero.
    if (first >= kMemorySize || count > kMemorySize - first) return false;
    for (uint32_t page = first >> kPageShift; page <= (first + count - 1) >> kPageShift; ++page)
        if (PageDevice[page] >= 0) return false;
    return true;
}

void MemoryBus::NoteVideoWrites(uint32_t first, uint32_t count) {
    const uint32_t low = std::max(first, kVideoFirst);
    // Clips the run to display memory: 20h bytes from 9FFF0h end at A0010h, so 10h are counted.
    const uint32_t high = std::min(first + count, kVideoLast + 1);
    if (low < high) VideoWriteCount += high - low;
}

void MemoryBus::MoveRam(uint32_t to, uint32_t from, uint32_t count) {
    std::memmove(&Ram[to], &Ram[from], count);
    NoteVideoWrites(to, count);
}

void MemoryBus::FillRam(uint32_t at, uint32_t pairs, uint8_t first, uint8_t second) {
    uint8_t* out = &Ram[at];
    for (uint32_t i = 0; i < pairs; ++i) {
        out[2 * i] = first;
        out[2 * i + 1] = second;
    }
    NoteVideoWrites(at, 2 * pairs);
}

void MemoryBus::Attach(MemoryDevice device) {
    device.First &= kMemorySize - 1;
    device.Last &= kMemorySize - 1;
    // A range that ends below its start after the masking is not attached at all.
    if (device.Last < device.First) return;
    // The position the device gets from the push_back below. An earlier device loses each shared
    // page entirely, even addresses the new one does not cover.
    const auto index = static_cast<int16_t>(Devices.size());
    for (uint32_t page = device.First >> kPageShift; page <= device.Last >> kPageShift; ++page)
        PageDevice[page] = index;
    Devices.push_back(std::move(device));
}

uint8_t PortSpace::In(uint16_t port) {
    for (auto it = Devices.rbegin(); it != Devices.rend(); ++it) {
        // Set afresh for each device, so nothing a declining device stored reaches the next.
        uint8_t value = 0xFF;
        if (it->Read && it->Read(port, value)) return value;
    }
    return 0xFF;
}

void PortSpace::Out(uint16_t port, uint8_t value) {
    for (auto it = Devices.rbegin(); it != Devices.rend(); ++it) {
        if (it->Write && it->Write(port, value)) return;
    }
}

void PortSpace::Attach(PortDevice device) {
    Devices.push_back(std::move(device));
}

}  // namespace platform
