// The graphics BIOS mode set (INT 10h AH 00h): one table row per mode.
#include <algorithm>

#include "platform/rom_area.h"
#include "platform/vga_bios_service.h"

namespace platform {

namespace {

// Covers both banks: the odd rows start at 2000h and take 100 * 80 = 1F40h bytes, so the picture
// ends at 3F3Fh.
constexpr uint32_t kCgaBytes = 0x4000;

// Attribute palettes of the other modes.
constexpr Palette kCga4Palette = {0x00, 0x13, 0x15, 0x17, 0x02, 0x04, 0x06, 0x07,
                                  0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
// Every value but 0 shows as 17h. Only plane 0 is enabled in mode 06h, so entries 0 and 1 are the
// ones reached.
constexpr Palette kCga2Palette = {0x00, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17,
                                  0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17};
// Mode 0Fh enables planes 0 and 2 (05h), so pixel values reduce to 0, 1, 4 and 5, which give 00h,
// 08h, 18h and 18h.
constexpr Palette kMonoPalette = {0x00, 0x08, 0x00, 0x00, 0x18, 0x18, 0x00, 0x00,
                                  0x00, 0x08, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00};
constexpr Palette kTwoColourPalette = {0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
                                       0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F};
constexpr Palette kIdentityPalette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                      0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};

// One row per graphics mode the adapter sets.
struct GraphicsMode {
    // The mode number without the keep-memory bit, which `SetMode` strips before the lookup.
    uint8_t Number;
    VgaGeometry Geometry;
    // Cells are 8 pixels wide, so Columns * 8 must equal the geometry's width.
    uint8_t Columns;
    uint8_t RowsMinusOne;
    // (RowsMinusOne + 1) * CharHeight must equal the picture height, as in 25 * 14 = 350 or 30 *
    // 16 = 480. The height also picks the ROM font that INT 43h points to.
    uint8_t CharHeight;
    uint16_t PageSize;
    const Palette* AttributePalette;
    uint8_t PlaneEnable;
    uint8_t ModeControl;    // attribute 10h
    // Bit 3 turns on chain-4; only mode 13h (0Eh) has it set.
    uint8_t MemoryMode;     // sequencer 4
    // Bits 0-1 and 3 are clear in every row, so each mode starts in write mode 0 and read mode 0.
    uint8_t GraphicsMode;   // graphics controller 5
    uint8_t Miscellaneous;  // graphics controller 6
};

// clang-format off
constexpr GraphicsMode kModes[] = {
//   mode  layout             width height bytes cols rows-1 char page    palette             planes attr10 seq4  gc5   gc6
    {0x04, {VgaLayout::Cga4,      320, 200,  80},  40, 24,  8, 0x4000, &kCga4Palette,      0x03, 0x01, 0x02, 0x30, 0x0F},
    {0x05, {VgaLayout::Cga4,      320, 200,  80},  40, 24,  8, 0x4000, &kCga4Palette,      0x03, 0x01, 0x02, 0x30, 0x0F},
    {0x06, {VgaLayout::Cga2,      640, 200,  80},  80, 24,  8, 0x4000, &kCga2Palette,      0x01, 0x01, 0x06, 0x00, 0x0D},
    {0x0D, {VgaLayout::Planar,    320, 200,  40},  40, 24,  8, 0x2000, &kEgaPalette,       0x0F, 0x01, 0x06, 0x00, 0x05},
    {0x0E, {VgaLayout::Planar,    640, 200,  80},  80, 24,  8, 0x4000, &kEgaPalette,       0x0F, 0x01, 0x06, 0x00, 0x05},
    {0x0F, {VgaLayout::Planar,    640, 350,  80},  80, 24, 14, 0x8000, &kMonoPalette,      0x05, 0x0B, 0x06, 0x00, 0x05},
    {0x10, {VgaLayout::Planar,    640, 350,  80},  80, 24, 14, 0x8000, &kEgaPalette,       0x0F, 0x01, 0x06, 0x00, 0x05},
    {0x11, {VgaLayout::Planar,    640, 480,  80},  80, 29, 16, 0xA000, &kTwoColourPalette, 0x01, 0x01, 0x06, 0x00, 0x05},
    {0x12, {VgaLayout::Planar,    640, 480,  80},  80, 29, 16, 0xA000, &kEgaPalette,       0x0F, 0x01, 0x06, 0x00, 0x05},
    {0x13, {VgaLayout::Linear256, 320, 200, 320},  40, 24,  8, 0xFA00, &kIdentityPalette,  0x0F, 0x41, 0x0E, 0x40, 0x05},
};
// clang-format on

const GraphicsMode* FindMode(uint8_t number) {
    for (const GraphicsMode& m : kModes)
        if (m.Number == number) return &m;
    // Text modes and unknown numbers end here, and `SetMode` then reports the mode as not its own.
    return nullptr;
}

}  // namespace

void VgaBios::ResetToText() {
    {
        // The inner block ends the edit, and so decodes the access masks, before the calls below
        // it run.
        const Vga::RegisterEdit edit = Adapter.EditRegisters();
        VgaRegisters& regs = *edit;
        std::copy(kEgaPalette.begin(), kEgaPalette.end(), regs.Attribute.begin());
        regs.Attribute[vgareg::kModeControl] = 0x0C;
        regs.Attribute[vgareg::kOverscan] = 0x00;
        regs.Attribute[vgareg::kPlaneEnable] = 0x0F;
        regs.Attribute[vgareg::kColourSelect] = 0x00;
        // Index 2 (Map Mask) is 03h, so CPU writes reach planes 0 and 1 only; index 4 is 02h,
        // which leaves chain-4 off.
        regs.Sequencer = {0x03, 0x00, 0x03, 0x00, 0x02};
        regs.Graphics = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x0F, 0xFF};
        regs.Crt[vgareg::kStartHigh] = regs.Crt[vgareg::kStartLow] = 0;
    }
    // A default geometry has layout Text and zero sizes, which means there is no graphics picture.
    Adapter.SetGeometry({});
    Pc.WriteWord(0, rom::kVector43, rom::kFont8x8);
    Pc.WriteWord(0, rom::kVector43 + 2, rom::kSegment);
}

// True when the mode was one of the adapter's graphics modes.
bool VgaBios::SetMode(uint8_t al) {
    // AL 92h, for example, sets mode 12h and leaves display memory as it was.
    const bool keep = (al & 0x80) != 0;
    const GraphicsMode* mode = FindMode(al & 0x7F);
    // Returns before anything is changed, so the caller can pass the request on untouched.
    if (mode == nullptr) return false;
    {
        const Vga::RegisterEdit edit = Adapter.EditRegisters();
        VgaRegisters& regs = *edit;
        // The palette fills attribute registers 0-15; the control registers from 10h up follow one
        // by one.
        std::copy(mode->AttributePalette->begin(), mode->AttributePalette->end(),
                  regs.Attribute.begin());
        regs.Attribute[vgareg::kModeControl] = mode->ModeControl;
        regs.Attribute[vgareg::kOverscan] = 0x00;
        regs.Attribute[vgareg::kPlaneEnable] = mode->PlaneEnable;
        regs.Attribute[0x13] = 0x00;
        regs.Attribute[vgareg::kColourSelect] = 0x00;
        regs.AttributeIndex = 0x20;
        // The next write to 3C0h is then taken as an index, whatever half-finished pair came
        // before.
        regs.AttributeExpectsData = false;
        // Write mode 0, read mode 0, no rotation, set/reset off, all planes and
        // all bits writable: what the drawing code expects after a mode set.
        regs.Sequencer = {0x03, 0x01, 0x0F, 0x00, mode->MemoryMode};
        regs.Graphics = {0x00, 0x00, 0x00, 0x00, 0x00, mode->GraphicsMode, mode->Miscellaneous,
                         0x0F, 0xFF};
        regs.Crt[vgareg::kStartHigh] = regs.Crt[vgareg::kStartLow] = 0;
        regs.DacMask = 0xFF;
        // Must come before the copy below, which picks its colours out of the entries loaded here.
        Adapter.LoadDefaultDac();
        if (mode->Geometry.Layout == VgaLayout::Linear256) {
            // The first 16 DAC entries take the 16 standard colours.
            for (size_t i = 0; i < 16; ++i) regs.Dac[i] = regs.Dac[kEgaPalette[i]];
        }
    }
    Adapter.SetGeometry(mode->Geometry);
    if (!keep) {
        // CGA pictures live at B800h and not in the planes, so only that memory is cleared,
        // through the machine's bus. The other layouts clear all 64 KB of each plane, whatever the
        // page size.
        if (mode->Geometry.Layout == VgaLayout::Cga4 || mode->Geometry.Layout == VgaLayout::Cga2) {
            for (uint32_t i = 0; i < kCgaBytes; ++i) Pc.WriteLinear(kCgaMemory + i, 0);
        } else {
            Adapter.ClearPlanes();
        }
    }
    // The table's number is stored, so the keep-memory bit of AL never reaches the data area.
    Pc.WriteByte(kBiosDataSegment, bda::kVideoMode, mode->Number);
    Pc.WriteWord(kBiosDataSegment, bda::kColumns, mode->Columns);
    Pc.WriteWord(kBiosDataSegment, bda::kPageSize, mode->PageSize);
    Pc.WriteWord(kBiosDataSegment, bda::kPageStart, 0);
    Pc.WriteByte(kBiosDataSegment, bda::kActivePage, 0);
    Pc.WriteByte(kBiosDataSegment, bda::kRowsMinusOne, mode->RowsMinusOne);
    Pc.WriteWord(kBiosDataSegment, bda::kCharHeight, mode->CharHeight);
    // One word per page for eight pages, putting each cursor at row 0, column 0.
    for (int page = 0; page < 8; ++page)
        Pc.WriteWord(kBiosDataSegment, static_cast<uint16_t>(bda::kCursorPos + 2 * page), 0);
    // The vector is stored offset first, then segment, the order in which `FontInfo` reads it
    // back.
    Pc.WriteWord(0, rom::kVector43, RomFontOffset(mode->CharHeight));
    Pc.WriteWord(0, rom::kVector43 + 2, rom::kSegment);
    // Comes last, once registers, memory and data area all describe the new mode.
    Pc.NoteVideoChange();
    return true;
}

}  // namespace platform
