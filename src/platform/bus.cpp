/*
 * Routes memory and port accesses of the emulated PC to attached devices. Memory goes through a
 * page table to at most one device and falls back to RAM, while ports ask the devices in turn,
 * newest first, until one claims the access.
 */
#include "platform/bus.h"

namespace platform {

namespace {
constexpr uint32_t kVideoFirst = 0xA0000;
constexpr uint32_t kVideoLast = 0xBFFFF;
}  // namespace

MemoryBus::MemoryBus() : Ram(kMemorySize, 0) {
    // Zero would be a valid index, naming the first device, so free pages need -1.
    PageDevice.fill(-1);
}

uint8_t MemoryBus::Read(uint32_t address) {
    address &= kMemorySize - 1;
    const int16_t index = PageDevice[address >> kPageShift];
    if (index >= 0) {
        const MemoryDevice& d = Devices[static_cast<size_t>(index)];
        // A device may cover only part of a page, so its exact range is checked too; the rest of
        // the page, or a device without a read handler, reads RAM.
        if (address >= d.First && address <= d.Last && d.Read) return d.Read(address);
    }
    return Ram[address];
}

void MemoryBus::Write(uint32_t address, uint8_t value) {
    address &= kMemorySize - 1;
    if (address >= kVideoFirst && address <= kVideoLast) ++VideoWriteCount;
    const int16_t index = PageDevice[address >> kPageShift];
    if (index >= 0) {
        const MemoryDevice& d = Devices[static_cast<size_t>(index)];
        if (address >= d.First && address <= d.Last && d.Write) {
            d.Write(address, value);
            return;
        }
    }
    Ram[address] = value;
}

void MemoryBus::Attach(MemoryDevice device) {
    device.First &= kMemorySize - 1;
    device.Last &= kMemorySize - 1;
    if (device.Last < device.First) return;
    const auto index = static_cast<int16_t>(Devices.size());
    for (uint32_t page = device.First >> kPageShift; page <= device.Last >> kPageShift; ++page)
        PageDevice[page] = index;
    Devices.push_back(std::move(device));
}

uint8_t PortSpace::In(uint16_t port) {
    for (auto it = Devices.rbegin(); it != Devices.rend(); ++it) {
        // Reset for each device, so one that changes the value but declines the port cannot affect
        // the next.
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
