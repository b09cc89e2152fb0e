#include "platform/dos_memory.h"

#include <map>
#include <memory>

#include "platform/machine.h"

namespace platform {

namespace {

constexpr uint16_t kNotEnoughMemory = 0x08;
constexpr uint16_t kInvalidBlock = 0x09;

// Blocks handed out: first segment -> paragraphs.
using Blocks = std::map<uint16_t, uint32_t>;

void Allocate(Blocks& blocks, CpuRegisters& r) {
    // A request for nothing still gets a block of its own.
    const uint32_t wanted = r.bx == 0 ? 1 : r.bx;
    uint32_t start = kDosArenaFirst;
    uint32_t largest = 0;
    for (auto it = blocks.begin();; ++it) {
        const uint32_t end = it == blocks.end() ? kDosArenaEnd : it->first;
        const uint32_t gap = end - start;
        if (gap >= wanted) {
            blocks.emplace(static_cast<uint16_t>(start), wanted);
            r.carry = false;
            r.ax = static_cast<uint16_t>(start);
            return;
        }
        if (gap > largest) largest = gap;
        if (it == blocks.end()) break;
        start = it->first + it->second;
    }
    r.carry = true;
    r.ax = kNotEnoughMemory;
    r.bx = static_cast<uint16_t>(largest);
}

void Free(Blocks& blocks, CpuRegisters& r) {
    if (blocks.erase(r.es) == 0) {
        r.carry = true;
        r.ax = kInvalidBlock;
        return;
    }
    r.carry = false;
}

}  // namespace

void InstallDosMemoryServices(Machine& machine) {
    auto blocks = std::make_shared<Blocks>();
    machine.InstallService(0x21, [blocks](CpuRegisters& r, const NextService& next) {
        switch (r.ah()) {
            case 0x48:
                return Allocate(*blocks, r);
            case 0x49:
                return Free(*blocks, r);
            default:
                return next(r);
        }
    });
}

uint16_t LargestFreeBlock(Machine& machine) {
    CpuRegisters r;
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    machine.Interrupt(0x21, r);
    return r.bx;
}

}  // namespace platform
