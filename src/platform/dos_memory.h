// DOS memory allocation (INT 21h 48h/49h) in the conventional memory the
// program does not occupy: paragraphs from segment 1000h up to the display
// memory at A000h.
#pragma once

#include <cstdint>

namespace platform {

class Machine;

constexpr uint16_t kDosArenaFirst = 0x1000;  // first segment handed out
constexpr uint16_t kDosArenaEnd = 0xA000;    // one past the last

// AH 48h: BX paragraphs -> AX segment, or carry with AX = 8 (not enough
// memory) and BX the largest block free; 49h: frees the block at ES, or
// carry with AX = 9 (not a block handed out).  First fit, lowest address.
// Other functions go to the service behind.
void InstallDosMemoryServices(Machine& machine);

// The largest block AH 48h could hand out now, in paragraphs, asked of the
// service as a program asks it (so it sees every block still held).
uint16_t LargestFreeBlock(Machine& machine);

}  // namespace platform
