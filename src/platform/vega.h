// A VEGA adapter's ROM in the adapter area at C000h, for machines that want
// one (tests; the default machine has none, so C000:002A holds no signature
// and the entry word at C000:0028 is 0).  Installed, it has the signature
// "VEGA BIOS Code, " at C000:002A, bit 0 of C000:3FFE set, and at the entry
// the word at C000:0028 names an emulated routine: with AX = 9 it programs
// the VGA from the 64-byte parameter table at ES:DI (laid out as an EGA BIOS
// video parameter table) and shows the 640x480 16-colour picture.
#pragma once

#include <cstdint>

namespace platform {

class Machine;

namespace vega {
constexpr uint16_t kSegment = 0xC000;
constexpr uint16_t kEntryWord = 0x0028;
constexpr uint16_t kSignature = 0x002A;
constexpr uint16_t kFlags = 0x3FFE;
constexpr uint16_t kEntry = 0x0100;
}  // namespace vega

void InstallVegaAdapter(Machine& machine);

}  // namespace platform
