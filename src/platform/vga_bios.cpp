#include "platform/vga_bios.h"

#include <memory>

#include "platform/vga_bios_service.h"

namespace platform {

void VgaBios::Call(CpuRegisters& r, const NextService& next) {
    switch (r.ah()) {
        case 0x00:
            if (SetMode(r.al())) return;
            if (IsTextModeNumber(r.al() & 0x7F)) ResetToText();
            next(r);
            return;
        case 0x09:
        case 0x0A:
            if (!Graphics()) break;
            WriteChars(r);
            return;
        case 0x0B:
            if (!Graphics()) break;
            Background(r);
            return;
        case 0x0C:
            if (Graphics()) SetPixel(r.Cx, r.Dx, r.al() & 0x7F, (r.al() & 0x80) != 0);
            return;
        case 0x0D:
            if (Graphics()) r.set_al(GetPixel(r.Cx, r.Dx));
            return;
        case 0x0E:
            if (!Graphics()) break;
            Teletype(r.al(), r.bl());
            return;
        case 0x10:
            PaletteService(r);
            return;
        case 0x11:
            if (r.al() != 0x30) break;
            FontInfo(r);
            return;
        case 0x12:
            if (r.bl() != 0x10) break;
            // Colour adapter (BH 0), 256 KB (BL 3), no feature bits, the
            // switch setting of an enhanced colour display.
            r.set_bh(BdaWord(bda::kCrtBasePort) == 0x3B4 ? 1 : 0);
            r.set_bl(0x03);
            r.set_ch(0x00);
            r.set_cl(0x09);
            return;
        case 0x1A:
            if (r.al() == 0x00) {
                r.set_al(0x1A);
                r.set_bl(0x08);  // VGA with analogue colour display
                r.set_bh(0x00);  // no second display
            } else if (r.al() == 0x01) {
                r.set_al(0x1A);
            }
            return;
        default:
            break;
    }
    next(r);
}

void InstallVgaBios(Machine& machine, Vga& vga) {
    auto bios = std::make_shared<VgaBios>(machine, vga);
    machine.InstallService(
        0x10, [bios](CpuRegisters& r, const NextService& next) { bios->Call(r, next); });
}

}  // namespace platform
