/*
 * Answers INT 10h by AH: graphics work goes to the VgaBios methods, the rest to the service
 * behind. In Call a return ends the interrupt with the registers as set, while a break falls to
 * the closing next(r), the path characters and background take when Graphics() is false.
 */
#include "platform/vga_bios.h"

#include <memory>

#include "platform/vga_bios_service.h"

namespace platform {

void VgaBios::Call(CpuRegisters& r, const NextService& next) {
    switch (r.Ah()) {
        case 0x00:
            if (SetMode(r.Al())) return;
            // SetMode has changed nothing when it returns false. The mask serves this test only:
            // AL 83h is tested as 03h, but the next service still gets 83h.
            if (IsTextModeNumber(r.Al() & 0x7F)) ResetToText();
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
            // Outside graphics modes pixel calls end here and are not passed on. AL 8Fh XORs with
            // colour 0Fh.
            if (Graphics()) SetPixel(r.Cx, r.Dx, r.Al() & 0x7F, (r.Al() & 0x80) != 0);
            return;
        case 0x0D:
            if (Graphics()) r.SetAl(GetPixel(r.Cx, r.Dx));
            return;
        case 0x0E:
            if (!Graphics()) break;
            Teletype(r.Al(), r.Bl());
            return;
        case 0x10:
            PaletteService(r);
            return;
        case 0x11:
            if (r.Al() != 0x30) break;
            FontInfo(r);
            return;
        case 0x12:
            if (r.Bl() != 0x10) break;
            // Colour adapter (BH 0), 256 KB (BL 3), no feature bits, the
            // switch setting of an enhanced colour display.
            r.SetBh(BdaWord(bda::kCrtBasePort) == 0x3B4 ? 1 : 0);
            r.SetBl(0x03);
            r.SetCh(0x00);
            r.SetCl(0x09);
            return;
        case 0x1A:
            if (r.Al() == 0x00) {
                r.SetAl(0x1A);
                r.SetBl(0x08);  // VGA with analogue colour display
                r.SetBh(0x00);  // no second display
            } else if (r.Al() == 0x01) {
                r.SetAl(0x1A);
            }
            return;
        default:
            break;
    }
    next(r);
}

void InstallVgaBios(Machine& machine, Vga& vga) {
    // The handler's copy of the shared pointer keeps the object alive after this function returns.
    auto bios = std::make_shared<VgaBios>(machine, vga);
    machine.InstallService(
        0x10, [bios](CpuRegisters& r, const NextService& next) { bios->Call(r, next); });
}

}  // namespace platform
