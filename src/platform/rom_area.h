// The system ROM at F000:0000-FFFF: read-only memory holding the adapter's
// character sets, so the font queries of INT 10h can hand out real far
// pointers into emulated memory.  Writes to it are ignored, as on a ROM.
//
//   F000:A000  8x16 set, 256 glyphs (4096 bytes)
//   F000:B000  8x14 set, 256 glyphs (3584 bytes)
//   F000:BE00  9x14 alternates, F000:BE01 9x16 alternates: empty lists (00h)
//   F000:C000  8x8 set, 256 glyphs (2048 bytes); F000:C400 its upper half
//   FE00:1A6E  (FFA6Eh) the system BIOS's 8x8 set, characters 0-127
//
// The vectors of INT 1Fh (0000:007Ch) and INT 43h (0000:010Ch) point at the
// upper half of the 8x8 set and at the set of the current mode.
#pragma once

#include <cstdint>

namespace platform {

class Machine;
struct RomFont;

namespace rom {
constexpr uint16_t kSegment = 0xF000;
constexpr uint16_t kFont8x16 = 0xA000;
constexpr uint16_t kFont8x14 = 0xB000;
constexpr uint16_t kAlternates9x14 = 0xBE00;
constexpr uint16_t kAlternates9x16 = 0xBE01;
constexpr uint16_t kFont8x8 = 0xC000;
constexpr uint16_t kFont8x8Upper = 0xC400;
constexpr uint16_t kSystemFontSegment = 0xFE00;
constexpr uint16_t kSystemFontOffset = 0x1A6E;
constexpr uint16_t kVector1F = 0x1F * 4;
constexpr uint16_t kVector43 = 0x43 * 4;
}  // namespace rom

// Offset in F000h of the set of `height` rows (8, 14 or 16; others get 8x16).
uint16_t RomFontOffset(int height);
// The loaded set of that height, as `RomFontOffset` chooses.
const RomFont& RomFontOfHeight(int height);

// Fills the ROM from the ROM fonts and sets the two font vectors.
void InstallRomArea(Machine& machine);

}  // namespace platform
