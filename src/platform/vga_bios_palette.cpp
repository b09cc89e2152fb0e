// The graphics BIOS background, CGA palette, attribute palette and DAC
// calls (INT 10h AH 0Bh and 10h).
#include "platform/vga_bios_service.h"

namespace platform {

// AH 0Bh.  BH 0: BL bits 0-3 the background (palette register 0) and border;
// in the 4-colour modes BL bit 4 also picks the bright foreground set.
// BH 1 (4-colour modes): BL bit 0 picks green/red/brown or cyan/magenta/white.
void VgaBios::Background(const CpuRegisters& r) {
    // Lives until the function returns, so the access state is decoded once, after all the
    // changes.
    const Vga::RegisterEdit edit = Adapter.EditRegisters();
    VgaRegisters& regs = *edit;
    const bool cga4 = Adapter.Geometry().Layout == VgaLayout::Cga4;
    if (r.Bh() == 0) {
        regs.Attribute[0] = regs.Attribute[vgareg::kOverscan] = kEgaPalette[r.Bl() & 0x0Fu];
        // Registers 1-3 keep their colour bits and only bit 4 changes: 13h becomes 03h with BL 00h
        // and returns to 13h with BL 10h.
        if (cga4)
            for (size_t i = 1; i < 4; ++i)
                regs.Attribute[i] = static_cast<uint8_t>((regs.Attribute[i] & 0x07) |
                                                         ((r.Bl() & 0x10) != 0 ? 0x10 : 0));
    } else if (r.Bh() == 1 && cga4) {
        static constexpr uint8_t kSets[2][3] = {{0x02, 0x04, 0x06}, {0x03, 0x05, 0x07}};
        // Read before the loop overwrites register 1. That register speaks for all three, so a set
        // chosen here keeps the brightness: with 10h, BL 1 gives 13h, 15h, 17h and BL 0 gives 12h,
        // 14h, 16h.
        const uint8_t intensity = regs.Attribute[1] & 0x10;
        for (size_t i = 1; i < 4; ++i)
            regs.Attribute[i] = static_cast<uint8_t>(kSets[r.Bl() & 1][i - 1] | intensity);
    }
    Pc.NoteVideoChange();
}

// AH 10h.
void VgaBios::PaletteService(CpuRegisters& r) {
    const Vga::RegisterEdit edit = Adapter.EditRegisters();
    VgaRegisters& regs = *edit;
    // ES:DX as a linear address; only the table calls (02h, 09h, 12h, 17h) use it.
    const uint32_t table = Linear(r.Es, r.Dx);
    switch (r.Al()) {
        case 0x00:
            // The limit keeps BL away from the control registers, which start at index 10h in the
            // same array.
            if (r.Bl() < 16) regs.Attribute[r.Bl()] = r.Bh() & 0x3F;
            break;
        case 0x01:
            regs.Attribute[vgareg::kOverscan] = r.Bh();
            break;
        case 0x02:
            // The table is 17 bytes: sixteen palette values, then the overscan colour.
            for (uint32_t i = 0; i < 16; ++i) regs.Attribute[i] = Pc.ReadLinear(table + i) & 0x3F;
            regs.Attribute[vgareg::kOverscan] = Pc.ReadLinear(table + 16);
            break;
        case 0x03:
            // BL bit 0 moves to bit 3 and the other bits stay: 01h with BL 1 becomes 09h.
            regs.Attribute[vgareg::kModeControl] = static_cast<uint8_t>(
                (regs.Attribute[vgareg::kModeControl] & ~0x08) | ((r.Bl() & 1) << 3));
            break;
        case 0x07:
            if (r.Bl() < 16) r.SetBh(regs.Attribute[r.Bl()]);
            // Calls that only read return directly and so skip the change notice at the end.
            return;
        case 0x08:
            r.SetBh(regs.Attribute[vgareg::kOverscan]);
            return;
        case 0x09:
            for (uint32_t i = 0; i < 16; ++i) Pc.WriteLinear(table + i, regs.Attribute[i]);
            Pc.WriteLinear(table + 16, regs.Attribute[vgareg::kOverscan]);
            return;
        case 0x10:
            // BX is a full word, so numbers past the 256 entries are ignored. The components are
            // cut to the DAC's 6 bits.
            if (r.Bx < 256)
                regs.Dac[r.Bx] = {static_cast<uint8_t>(r.Dh() & 0x3F),
                                  static_cast<uint8_t>(r.Ch() & 0x3F),
                                  static_cast<uint8_t>(r.Cl() & 0x3F)};
            break;
        case 0x12:
            // Stops at the last DAC entry: BX 250 with CX 10 loads entries 250-255 from the first
            // 18 bytes. A zero CX loads nothing.
            for (uint32_t i = 0; i < r.Cx && r.Bx + i < 256; ++i)
                for (uint32_t c = 0; c < 3; ++c)
                    regs.Dac[r.Bx + i][c] = Pc.ReadLinear(table + 3 * i + c) & 0x3F;
            break;
        case 0x15:
            if (r.Bx < 256) {
                r.SetDh(regs.Dac[r.Bx][0]);
                r.SetCh(regs.Dac[r.Bx][1]);
                r.SetCl(regs.Dac[r.Bx][2]);
            }
            return;
        case 0x17:
            // The same clipping as on loading, so table bytes for entries past 255 are left
            // unwritten.
            for (uint32_t i = 0; i < r.Cx && r.Bx + i < 256; ++i)
                for (uint32_t c = 0; c < 3; ++c)
                    Pc.WriteLinear(table + 3 * i + c, regs.Dac[r.Bx + i][c]);
            return;
        default:
            return;
    }
    Pc.NoteVideoChange();
}

}  // namespace platform
