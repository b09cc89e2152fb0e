#include "platform/vga_bios.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "platform/machine.h"
#include "platform/rom_area.h"
#include "platform/rom_fonts.h"
#include "platform/vga.h"

namespace platform {

namespace {

constexpr uint32_t kCgaMemory = 0xB8000;
constexpr uint32_t kCgaBytes = 0x4000;

using Palette = std::array<uint8_t, 16>;

// Attribute palettes the mode set loads (6-bit rgbRGB values).
constexpr Palette kEgaPalette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr Palette kCga4Palette = {0x00, 0x13, 0x15, 0x17, 0x02, 0x04, 0x06, 0x07,
                                  0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
constexpr Palette kCga2Palette = {0x00, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17,
                                  0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17};
constexpr Palette kMonoPalette = {0x00, 0x08, 0x00, 0x00, 0x18, 0x18, 0x00, 0x00,
                                  0x00, 0x08, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00};
constexpr Palette kTwoColourPalette = {0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
                                       0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
constexpr Palette kIdentityPalette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                      0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};

// One row per graphics mode the adapter sets.
struct GraphicsMode {
    uint8_t number;
    VgaGeometry geometry;
    uint8_t columns;
    uint8_t rowsMinusOne;
    uint8_t charHeight;
    uint16_t pageSize;
    const Palette* palette;
    uint8_t planeEnable;
    uint8_t modeControl;    // attribute 10h
    uint8_t memoryMode;     // sequencer 4
    uint8_t graphicsMode;   // graphics controller 5
    uint8_t miscellaneous;  // graphics controller 6
};

constexpr GraphicsMode kModes[] = {
    {0x04,
     {VgaLayout::Cga4, 320, 200, 80},
     40,
     24,
     8,
     0x4000,
     &kCga4Palette,
     0x03,
     0x01,
     0x02,
     0x30,
     0x0F},
    {0x05,
     {VgaLayout::Cga4, 320, 200, 80},
     40,
     24,
     8,
     0x4000,
     &kCga4Palette,
     0x03,
     0x01,
     0x02,
     0x30,
     0x0F},
    {0x06,
     {VgaLayout::Cga2, 640, 200, 80},
     80,
     24,
     8,
     0x4000,
     &kCga2Palette,
     0x01,
     0x01,
     0x06,
     0x00,
     0x0D},
    {0x0D,
     {VgaLayout::Planar, 320, 200, 40},
     40,
     24,
     8,
     0x2000,
     &kEgaPalette,
     0x0F,
     0x01,
     0x06,
     0x00,
     0x05},
    {0x0E,
     {VgaLayout::Planar, 640, 200, 80},
     80,
     24,
     8,
     0x4000,
     &kEgaPalette,
     0x0F,
     0x01,
     0x06,
     0x00,
     0x05},
    {0x0F,
     {VgaLayout::Planar, 640, 350, 80},
     80,
     24,
     14,
     0x8000,
     &kMonoPalette,
     0x05,
     0x0B,
     0x06,
     0x00,
     0x05},
    {0x10,
     {VgaLayout::Planar, 640, 350, 80},
     80,
     24,
     14,
     0x8000,
     &kEgaPalette,
     0x0F,
     0x01,
     0x06,
     0x00,
     0x05},
    {0x11,
     {VgaLayout::Planar, 640, 480, 80},
     80,
     29,
     16,
     0xA000,
     &kTwoColourPalette,
     0x01,
     0x01,
     0x06,
     0x00,
     0x05},
    {0x12,
     {VgaLayout::Planar, 640, 480, 80},
     80,
     29,
     16,
     0xA000,
     &kEgaPalette,
     0x0F,
     0x01,
     0x06,
     0x00,
     0x05},
    {0x13,
     {VgaLayout::Linear256, 320, 200, 320},
     40,
     24,
     8,
     0xFA00,
     &kIdentityPalette,
     0x0F,
     0x41,
     0x0E,
     0x40,
     0x05},
};

const GraphicsMode* FindMode(uint8_t number) {
    for (const GraphicsMode& m : kModes)
        if (m.number == number) return &m;
    return nullptr;
}

class VgaBios {
  public:
    VgaBios(Machine& m, Vga& vga) : m_(m), vga_(vga) {}
    void Call(CpuRegisters& r, const NextService& next);

  private:
    uint8_t Bda(uint16_t offset) const { return m_.ReadByte(kBiosDataSegment, offset); }
    uint16_t BdaWord(uint16_t offset) const { return m_.ReadWord(kBiosDataSegment, offset); }
    bool Graphics() const { return vga_.Geometry().layout != VgaLayout::Text; }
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

    Machine& m_;
    Vga& vga_;
};

void VgaBios::ResetToText() {
    VgaRegisters& regs = vga_.Registers();
    std::copy(kEgaPalette.begin(), kEgaPalette.end(), regs.attribute.begin());
    regs.attribute[vgareg::kModeControl] = 0x0C;
    regs.attribute[vgareg::kOverscan] = 0x00;
    regs.attribute[vgareg::kPlaneEnable] = 0x0F;
    regs.attribute[vgareg::kColourSelect] = 0x00;
    regs.sequencer = {0x03, 0x00, 0x03, 0x00, 0x02};
    regs.graphics = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x0F, 0xFF};
    regs.crt[vgareg::kStartHigh] = regs.crt[vgareg::kStartLow] = 0;
    vga_.SetGeometry({});
    m_.WriteWord(0, rom::kVector43, rom::kFont8x8);
    m_.WriteWord(0, rom::kVector43 + 2, rom::kSegment);
}

// True when the mode was one of the adapter's graphics modes.
bool VgaBios::SetMode(uint8_t al) {
    const bool keep = (al & 0x80) != 0;
    const GraphicsMode* mode = FindMode(al & 0x7F);
    if (mode == nullptr) return false;
    VgaRegisters& regs = vga_.Registers();
    std::copy(mode->palette->begin(), mode->palette->end(), regs.attribute.begin());
    regs.attribute[vgareg::kModeControl] = mode->modeControl;
    regs.attribute[vgareg::kOverscan] = 0x00;
    regs.attribute[vgareg::kPlaneEnable] = mode->planeEnable;
    regs.attribute[0x13] = 0x00;
    regs.attribute[vgareg::kColourSelect] = 0x00;
    regs.attributeIndex = 0x20;
    regs.attributeExpectsData = false;
    // Write mode 0, read mode 0, no rotation, set/reset off, all planes and
    // all bits writable: what the drawing code expects after a mode set.
    regs.sequencer = {0x03, 0x01, 0x0F, 0x00, mode->memoryMode};
    regs.graphics = {0x00, 0x00, 0x00, 0x00, 0x00, mode->graphicsMode, mode->miscellaneous,
                     0x0F, 0xFF};
    regs.crt[vgareg::kStartHigh] = regs.crt[vgareg::kStartLow] = 0;
    regs.dacMask = 0xFF;
    vga_.LoadDefaultDac();
    if (mode->geometry.layout == VgaLayout::Linear256) {
        // The first 16 DAC entries take the 16 standard colours.
        for (size_t i = 0; i < 16; ++i) regs.dac[i] = regs.dac[kEgaPalette[i]];
    }
    vga_.SetGeometry(mode->geometry);
    if (!keep) {
        if (mode->geometry.layout == VgaLayout::Cga4 || mode->geometry.layout == VgaLayout::Cga2) {
            for (uint32_t i = 0; i < kCgaBytes; ++i) m_.WriteLinear(kCgaMemory + i, 0);
        } else {
            vga_.ClearPlanes();
        }
    }
    m_.WriteByte(kBiosDataSegment, bda::kVideoMode, mode->number);
    m_.WriteWord(kBiosDataSegment, bda::kColumns, mode->columns);
    m_.WriteWord(kBiosDataSegment, bda::kPageSize, mode->pageSize);
    m_.WriteWord(kBiosDataSegment, bda::kPageStart, 0);
    m_.WriteByte(kBiosDataSegment, bda::kActivePage, 0);
    m_.WriteByte(kBiosDataSegment, bda::kRowsMinusOne, mode->rowsMinusOne);
    m_.WriteWord(kBiosDataSegment, bda::kCharHeight, mode->charHeight);
    for (int page = 0; page < 8; ++page)
        m_.WriteWord(kBiosDataSegment, static_cast<uint16_t>(bda::kCursorPos + 2 * page), 0);
    m_.WriteWord(0, rom::kVector43, RomFontOffset(mode->charHeight));
    m_.WriteWord(0, rom::kVector43 + 2, rom::kSegment);
    m_.NoteVideoChange();
    return true;
}

// ------------------------------------------------------------------ pixels

uint8_t VgaBios::GetPixel(int x, int y) const {
    const VgaGeometry& g = vga_.Geometry();
    if (x < 0 || y < 0 || x >= g.width || y >= g.height) return 0;
    switch (g.layout) {
        case VgaLayout::Planar: {
            const size_t a = static_cast<size_t>(y * g.bytesPerRow + x / 8);
            const int bit = 7 - x % 8;
            uint8_t c = 0;
            for (int p = 0; p < 4; ++p)
                c |= static_cast<uint8_t>(((vga_.Plane(p)[a] >> bit) & 1) << p);
            return c & (vga_.Registers().attribute[vgareg::kPlaneEnable] & 0x0F);
        }
        case VgaLayout::Cga4:
        case VgaLayout::Cga2: {
            const int bits = g.layout == VgaLayout::Cga4 ? 2 : 1, perByte = 8 / bits;
            const uint32_t a =
                kCgaMemory +
                static_cast<uint32_t>((y & 1) * 0x2000 + (y >> 1) * g.bytesPerRow + x / perByte);
            const int shift = 8 - bits * (x % perByte + 1);
            return static_cast<uint8_t>((m_.Bus().Peek(a) >> shift) & ((1 << bits) - 1));
        }
        case VgaLayout::Linear256: {
            const int n = y * g.bytesPerRow + x;
            return vga_.Plane(n & 3)[n >> 2];
        }
        case VgaLayout::Text:
            break;
    }
    return 0;
}

void VgaBios::SetPixel(int x, int y, uint8_t colour, bool xorIn) {
    const VgaGeometry& g = vga_.Geometry();
    if (x < 0 || y < 0 || x >= g.width || y >= g.height) return;
    switch (g.layout) {
        case VgaLayout::Planar: {
            const size_t a = static_cast<size_t>(y * g.bytesPerRow + x / 8);
            const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
            for (int p = 0; p < 4; ++p) {
                uint8_t& b = vga_.Plane(p)[a];
                const bool on = ((colour >> p) & 1) != 0;
                if (xorIn)
                    b = static_cast<uint8_t>(b ^ (on ? bit : 0));
                else
                    b = static_cast<uint8_t>(on ? (b | bit) : (b & ~bit));
            }
            break;
        }
        case VgaLayout::Cga4:
        case VgaLayout::Cga2: {
            const int bits = g.layout == VgaLayout::Cga4 ? 2 : 1, perByte = 8 / bits;
            const uint32_t a =
                kCgaMemory +
                static_cast<uint32_t>((y & 1) * 0x2000 + (y >> 1) * g.bytesPerRow + x / perByte);
            const int shift = 8 - bits * (x % perByte + 1);
            const auto mask = static_cast<uint8_t>(((1 << bits) - 1) << shift);
            const auto value = static_cast<uint8_t>((colour << shift) & mask);
            const uint8_t old = m_.ReadLinear(a);
            m_.WriteLinear(a, static_cast<uint8_t>(xorIn ? old ^ value : (old & ~mask) | value));
            return;  // the bus write tells the hosts
        }
        case VgaLayout::Linear256: {
            const int n = y * g.bytesPerRow + x;
            uint8_t& b = vga_.Plane(n & 3)[n >> 2];
            b = xorIn ? static_cast<uint8_t>(b ^ colour) : colour;
            break;
        }
        case VgaLayout::Text:
            return;
    }
    m_.NoteVideoChange();
}

// ------------------------------------------------------------------ text

// The character cell at (column, row) becomes the glyph in `colour` on
// black; with bit 7 of colour the glyph's pixels are XORed with colour and
// the rest of the cell is left alone.
void VgaBios::PaintGlyph(int column, int row, uint8_t ch, uint8_t colour) {
    const VgaGeometry& g = vga_.Geometry();
    const int h = CharHeight();
    if (column < 0 || column * 8 >= g.width) return;
    const uint8_t* glyph = RomFontOfHeight(h).glyphs + ch * h;
    const bool xorIn = (colour & 0x80) != 0;
    colour &= 0x0F;
    for (int line = 0; line < h; ++line) {
        const int y = row * h + line;
        if (y < 0 || y >= g.height) break;
        const uint8_t bits = glyph[line];
        if (g.layout == VgaLayout::Planar) {
            const size_t a = static_cast<size_t>(y * g.bytesPerRow + column);
            for (int p = 0; p < 4; ++p) {
                uint8_t& b = vga_.Plane(p)[a];
                const uint8_t lit = ((colour >> p) & 1) != 0 ? bits : 0;
                b = xorIn ? static_cast<uint8_t>(b ^ lit) : lit;
            }
            continue;
        }
        for (int i = 0; i < 8; ++i) {
            const bool on = ((bits >> (7 - i)) & 1) != 0;
            if (xorIn) {
                if (on) SetPixel(column * 8 + i, y, colour, true);
            } else {
                SetPixel(column * 8 + i, y, on ? colour : 0, false);
            }
        }
    }
    m_.NoteVideoChange();
}

// The picture moves up one character row; the new bottom row is colour 0.
void VgaBios::ScrollUpOneRow() {
    const VgaGeometry& g = vga_.Geometry();
    const int h = CharHeight();
    if (g.layout == VgaLayout::Planar) {
        const size_t rowBytes = static_cast<size_t>(h * g.bytesPerRow);
        const size_t screen = static_cast<size_t>(g.height * g.bytesPerRow);
        for (int p = 0; p < 4; ++p) {
            uint8_t* plane = vga_.Plane(p);
            std::memmove(plane, plane + rowBytes, screen - rowBytes);
            std::memset(plane + screen - rowBytes, 0, rowBytes);
        }
        m_.NoteVideoChange();
        return;
    }
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            SetPixel(x, y, y + h < g.height ? GetPixel(x, y + h) : 0, false);
}

// A line feed (or a wrap) from the last row scrolls the picture up.  A
// cursor set below the screen (INT 10h 02h takes any row) stays there: its
// rows only count on, and what is written there falls off the picture.
void VgaBios::Teletype(uint8_t ch, uint8_t colour) {
    const int page = Bda(bda::kActivePage) & 7;
    const auto cursorAt = static_cast<uint16_t>(bda::kCursorPos + 2 * page);
    const uint16_t cursor = BdaWord(cursorAt);
    const int columns = TextColumns(), lastRow = TextRows() - 1;
    int row = cursor >> 8;
    int column = cursor & 0xFF;
    auto newLine = [&] {
        if (row == lastRow)
            ScrollUpOneRow();
        else
            row = std::min(row + 1, 0xFF);
    };
    const int rowBefore = row;
    const TeletypeAction action = TeletypeControl(ch, columns, row, column);
    if (action == TeletypeAction::kBell) return;
    if (row != rowBefore) {  // the line feed, by the rule above
        row = rowBefore;
        newLine();
    }
    if (action == TeletypeAction::kPrintable) {
        if (column >= columns) {
            column = 0;
            newLine();
        }
        PaintGlyph(column, row, ch, colour);
        if (++column >= columns) {
            column = 0;
            newLine();
        }
    }
    m_.WriteWord(kBiosDataSegment, cursorAt, static_cast<uint16_t>((row << 8) | column));
    m_.NoteVideoChange();
}

// AH 09h/0Ah: CX copies from the cursor on along the rows, never past the
// last cell; the cursor stays.
void VgaBios::WriteChars(const CpuRegisters& r) {
    const uint16_t cursor = BdaWord(static_cast<uint16_t>(bda::kCursorPos + 2 * (r.bh() & 7)));
    const int columns = TextColumns();
    long position = static_cast<long>(cursor >> 8) * columns + (cursor & 0xFF);
    const long end = static_cast<long>(TextRows()) * columns;
    for (uint16_t n = 0; n < r.cx && position < end; ++n, ++position)
        PaintGlyph(static_cast<int>(position % columns), static_cast<int>(position / columns),
                   r.al(), r.bl());
}

// AH 0Bh.  BH 0: BL bits 0-3 the background (palette register 0) and border;
// in the 4-colour modes BL bit 4 also picks the bright foreground set.
// BH 1 (4-colour modes): BL bit 0 picks green/red/brown or cyan/magenta/white.
void VgaBios::Background(const CpuRegisters& r) {
    VgaRegisters& regs = vga_.Registers();
    const bool cga4 = vga_.Geometry().layout == VgaLayout::Cga4;
    if (r.bh() == 0) {
        regs.attribute[0] = regs.attribute[vgareg::kOverscan] = kEgaPalette[r.bl() & 0x0Fu];
        if (cga4)
            for (size_t i = 1; i < 4; ++i)
                regs.attribute[i] = static_cast<uint8_t>((regs.attribute[i] & 0x07) |
                                                         ((r.bl() & 0x10) != 0 ? 0x10 : 0));
    } else if (r.bh() == 1 && cga4) {
        static constexpr uint8_t kSets[2][3] = {{0x02, 0x04, 0x06}, {0x03, 0x05, 0x07}};
        const uint8_t intensity = regs.attribute[1] & 0x10;
        for (size_t i = 1; i < 4; ++i)
            regs.attribute[i] = static_cast<uint8_t>(kSets[r.bl() & 1][i - 1] | intensity);
    }
    m_.NoteVideoChange();
}

// AH 10h.
void VgaBios::PaletteService(CpuRegisters& r) {
    VgaRegisters& regs = vga_.Registers();
    const uint32_t table = Linear(r.es, r.dx);
    switch (r.al()) {
        case 0x00:
            if (r.bl() < 16) regs.attribute[r.bl()] = r.bh() & 0x3F;
            break;
        case 0x01:
            regs.attribute[vgareg::kOverscan] = r.bh();
            break;
        case 0x02:
            for (uint32_t i = 0; i < 16; ++i) regs.attribute[i] = m_.ReadLinear(table + i) & 0x3F;
            regs.attribute[vgareg::kOverscan] = m_.ReadLinear(table + 16);
            break;
        case 0x03:
            regs.attribute[vgareg::kModeControl] = static_cast<uint8_t>(
                (regs.attribute[vgareg::kModeControl] & ~0x08) | ((r.bl() & 1) << 3));
            break;
        case 0x07:
            if (r.bl() < 16) r.set_bh(regs.attribute[r.bl()]);
            return;
        case 0x08:
            r.set_bh(regs.attribute[vgareg::kOverscan]);
            return;
        case 0x09:
            for (uint32_t i = 0; i < 16; ++i) m_.WriteLinear(table + i, regs.attribute[i]);
            m_.WriteLinear(table + 16, regs.attribute[vgareg::kOverscan]);
            return;
        case 0x10:
            if (r.bx < 256)
                regs.dac[r.bx] = {static_cast<uint8_t>(r.dh() & 0x3F),
                                  static_cast<uint8_t>(r.ch() & 0x3F),
                                  static_cast<uint8_t>(r.cl() & 0x3F)};
            break;
        case 0x12:
            for (uint32_t i = 0; i < r.cx && r.bx + i < 256; ++i)
                for (uint32_t c = 0; c < 3; ++c)
                    regs.dac[r.bx + i][c] = m_.ReadLinear(table + 3 * i + c) & 0x3F;
            break;
        case 0x15:
            if (r.bx < 256) {
                r.set_dh(regs.dac[r.bx][0]);
                r.set_ch(regs.dac[r.bx][1]);
                r.set_cl(regs.dac[r.bx][2]);
            }
            return;
        case 0x17:
            for (uint32_t i = 0; i < r.cx && r.bx + i < 256; ++i)
                for (uint32_t c = 0; c < 3; ++c)
                    m_.WriteLinear(table + 3 * i + c, regs.dac[r.bx + i][c]);
            return;
        default:
            return;
    }
    m_.NoteVideoChange();
}

// AX 1130h: BH 0 and 1 the INT 1Fh and INT 43h vectors, 2 the 8x14 set,
// 3 the 8x8 set, 4 its upper half, 5 and 7 the (empty) 9-dot alternates,
// 6 the 8x16 set; CX the character height in force, DL rows - 1.
void VgaBios::FontInfo(CpuRegisters& r) {
    auto vector = [&](uint16_t at) {
        r.bp = m_.ReadWord(0, at);
        r.es = m_.ReadWord(0, static_cast<uint16_t>(at + 2));
    };
    auto rom = [&](uint16_t offset) {
        r.es = rom::kSegment;
        r.bp = offset;
    };
    switch (r.bh()) {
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
    r.cx = BdaWord(bda::kCharHeight);
    r.set_dl(Bda(bda::kRowsMinusOne));
}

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
            if (Graphics()) SetPixel(r.cx, r.dx, r.al() & 0x7F, (r.al() & 0x80) != 0);
            return;
        case 0x0D:
            if (Graphics()) r.set_al(GetPixel(r.cx, r.dx));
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

}  // namespace

void InstallVgaBios(Machine& machine, Vga& vga) {
    auto bios = std::make_shared<VgaBios>(machine, vga);
    machine.InstallService(
        0x10, [bios](CpuRegisters& r, const NextService& next) { bios->Call(r, next); });
}

}  // namespace platform
