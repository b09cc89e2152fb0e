// The graphics BIOS's service record, shared by the files that implement its
// functions one service apiece: mode set (vga_bios_modes.cpp), pixels
// (vga_bios_pixels.cpp), glyphs and teletype (vga_bios_teletype.cpp),
// palette and DAC (vga_bios_palette.cpp), font information
// (vga_bios_fonts.cpp); vga_bios.cpp dispatches INT 10h to them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/machine.h"
#include "platform/vga.h"

namespace platform {

using Palette = std::array<uint8_t, 16>;

// The attribute palette of the 16-colour modes (6-bit rgbRGB values); the
// mode set and the background call load it.
inline constexpr Palette kEgaPalette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                        0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

class VgaBios {
  public:
    VgaBios(Machine& m, Vga& vga) : Pc(m), Adapter(vga) {}
    void Call(CpuRegisters& r, const NextService& next);

  private:
    uint8_t Bda(uint16_t offset) const { return Pc.ReadByte(kBiosDataSegment, offset); }
    uint16_t BdaWord(uint16_t offset) const { return Pc.ReadWord(kBiosDataSegment, offset); }
    bool Graphics() const { return Adapter.Geometry().Layout != VgaLayout::Text; }
    int CharHeight() const {
        const int h = BdaWord(bda::kCharHeight);
        return h == 8 || h == 14 ? h : 16;
    }
    int TextColumns() const { return std::max<int>(1, BdaWord(bda::kColumns)); }
    int TextRows() const { return Bda(bda::kRowsMinusOne) + 1; }

    bool SetMode(uint8_t al);
    void ResetToText();
    uint8_t GetPixel(int x, int y) const;
    void SetPixel(int x, int y, uint8_t colour, bool xorIn);
    void PaintGlyph(int column, int row, uint8_t ch, uint8_t colour);
    void ScrollUpOneRow();
    void Teletype(uint8_t ch, uint8_t colour);
    void WriteChars(const CpuRegisters& r);
    void Background(const CpuRegisters& r);
    void PaletteService(CpuRegisters& r);
    void FontInfo(CpuRegisters& r);

    Machine& Pc;
    Vga& Adapter;
};

}  // namespace platform
