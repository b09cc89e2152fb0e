/*
 * Hands out and takes back memory by paragraphs for INT 21h functions 48h and 49h. Only the used
 * blocks are recorded; free space is whatever lies between them, so neighbouring free areas join
 * without extra work.
 */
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
    const uint32_t wanted = r.Bx == 0 ? 1 : r.Bx;
    // First fit: the map is ordered by segment, so the walk visits the gap before each block and
    // finally the one up to the arena's end. With blocks at paragraphs 0 to 15 and 48 to 63 of the
    // arena, a request for 32 lands at 16.
    uint32_t start = kDosArenaFirst;
    uint32_t largest = 0;
    for (auto it = blocks.begin();; ++it) {
        const uint32_t end = it == blocks.end() ? kDosArenaEnd : it->first;
        const uint32_t gap = end - start;
        if (gap >= wanted) {
            blocks.emplace(static_cast<uint16_t>(start), wanted);
            r.Carry = false;
            r.Ax = static_cast<uint16_t>(start);
            return;
        }
        if (gap > largest) largest = gap;
        if (it == blocks.end()) break;
        start = it->first + it->second;
    }
    r.Carry = true;
    r.Ax = kNotEnoughMemory;
    r.Bx = static_cast<uint16_t>(largest);
}

void Free(Blocks& blocks, CpuRegisters& r) {
    // Only a block's first segment matches; an address inside it is an error.
    if (blocks.erase(r.Es) == 0) {
        r.Carry = true;
        r.Ax = kInvalidBlock;
        return;
    }
    r.Carry = false;
}

}  // namespace

void InstallDosMemoryServices(Machine& machine) {
    auto blocks = std::make_shared<Blocks>();
    machine.InstallService(0x21, [blocks](CpuRegisters& r, const NextService& next) {
        switch (r.Ah()) {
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
    r.Ax = 0x4800;
    // A request too large for any gap fails, and the failure reports the largest gap in BX without
    // allocating.
    r.Bx = 0xFFFF;
    machine.Interrupt(0x21, r);
    return r.Bx;
}

}  // namespace platform
