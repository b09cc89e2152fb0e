// The memory bus and the I/O port space of the emulated PC.  Plain RAM fills
// the 1 MiB real-mode address space; devices (the VGA planes, an adapter's
// ROM area) claim address ranges through a table of 4 KiB pages, so an
// access costs one table look-up whatever is attached.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

constexpr uint32_t kMemorySize = 0x100000;
constexpr uint32_t kPageShift = 12;
constexpr uint32_t kPageCount = kMemorySize >> kPageShift;

// Real-mode address: segment * 16 + offset, wrapping at 1 MiB as the 8086.
inline uint32_t Linear(uint16_t segment, uint16_t offset) {
    return ((static_cast<uint32_t>(segment) << 4) + offset) & (kMemorySize - 1);
}

// A memory-mapped device: reads and writes of physical addresses in
// [first, last] go to it.  A read may have side effects (VGA latches).
struct MemoryDevice {
    uint32_t First = 0;
    uint32_t Last = 0;
    std::function<uint8_t(uint32_t)> Read;
    std::function<void(uint32_t, uint8_t)> Write;
};

// A port device: claims the ports it handles by returning true.
struct PortDevice {
    std::function<bool(uint16_t port, uint8_t& value)> Read;
    std::function<bool(uint16_t port, uint8_t value)> Write;
};

class MemoryBus {
  public:
    MemoryBus();
    // Inline for a page no device claims (the text pages, the BIOS data
    // area, which the text windows read and write cell by cell).
    uint8_t Read(uint32_t address) {
        address &= kMemorySize - 1;
        if (PageDevice[address >> kPageShift] < 0) return Ram[address];
        return ReadDevice(address);
    }
    void Write(uint32_t address, uint8_t value) {
        address &= kMemorySize - 1;
        if (address >= kVideoFirst && address <= kVideoLast) ++VideoWriteCount;
        if (PageDevice[address >> kPageShift] < 0) {
            Ram[address] = value;
            return;
        }
        WriteDevice(address, value);
    }
    // RAM under `address` without asking any device: what hosts and tests
    // use to look at the machine without disturbing it.
    uint8_t Peek(uint32_t address) const { return Ram[address & (kMemorySize - 1)]; }
    // A later device takes the pages it shares with an earlier one.
    void Attach(MemoryDevice device);
    // True when [first, first + count) lies inside the address space on
    // pages no device claims: what `MoveRam` and `FillRam` may touch.
    bool IsRam(uint32_t first, uint32_t count) const;
    // Whole runs of RAM (`IsRam`), with the display-memory count bumped as
    // that many byte writes would: `MoveRam` as memmove, `FillRam` with the
    // two-byte pattern (first, second) from `at` on, `pairs` times.
    void MoveRam(uint32_t to, uint32_t from, uint32_t count);
    void FillRam(uint32_t at, uint32_t pairs, uint8_t first, uint8_t second);
    // Bumped by every write into A0000h..BFFFFh (the display memory).
    uint64_t VideoWrites() const { return VideoWriteCount; }
    void NoteVideoChange() { ++VideoWriteCount; }

  private:
    static constexpr uint32_t kVideoFirst = 0xA0000;
    static constexpr uint32_t kVideoLast = 0xBFFFF;

    // `Read` and `Write` on a page a device claims.
    uint8_t ReadDevice(uint32_t address);
    void WriteDevice(uint32_t address, uint8_t value);
    void NoteVideoWrites(uint32_t first, uint32_t count);

    std::vector<uint8_t> Ram;
    std::vector<MemoryDevice> Devices;
    std::array<int16_t, kPageCount> PageDevice{};  // index into Devices, or -1
    uint64_t VideoWriteCount = 0;
};

class PortSpace {
  public:
    // Unclaimed ports read as FFh, as a floating ISA bus does.
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t value);
    // A later device is asked before an earlier one.
    void Attach(PortDevice device);

  private:
    std::vector<PortDevice> Devices;
};

}  // namespace platform
