// The graphics BIOS font information (INT 10h AX 1130h).
#include "platform/rom_area.h"
#include "platform/vga_bios_service.h"

namespace platform {

// AX 1130h: BH 0 and 1 the INT 1Fh and INT 43h vectors, 2 the 8x14 set,
// 3 the 8x8 set, 4 its upper half, 5 and 7 the (empty) 9-dot alternates,
// 6 the 8x16 set; CX the character height in force, DL rows - 1.
void VgaBios::FontInfo(CpuRegisters& r) {
    auto vector = [&](uint16_t at) {
        r.Bp = Pc.ReadWord(0, at);
        r.Es = Pc.ReadWord(0, static_cast<uint16_t>(at + 2));
    };
    auto rom = [&](uint16_t offset) {
        r.Es = rom::kSegment;
        r.Bp = offset;
    };
    switch (r.Bh()) {
        case 0:
            vector(rom::kVector1F);
            break;
        case 1:
            vector(rom::kVector43);
            break;
        case 2:
            rom(rom::kFont8x14);
            break;
        case 3:
            rom(rom::kFont8x8);
            break;
        case 4:
            rom(rom::kFont8x8Upper);
            break;
        case 5:
            rom(rom::kAlternates9x14);
            break;
        case 6:
            rom(rom::kFont8x16);
            break;
        case 7:
            rom(rom::kAlternates9x16);
            break;
        default:
            break;
    }
    r.Cx = BdaWord(bda::kCharHeight);
    r.SetDl(Bda(bda::kRowsMinusOne));
}

}  // namespace platform
