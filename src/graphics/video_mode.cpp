/*
 * Switches the display between the modes of several adapters and keeps CurrentMode in step for the
 * drawing code. SetVideoMode chooses the way: BIOS modes go through INT 10h, Hercules modes
 * through ports, PGC commands through shared memory, the VEGA mode through a call into the
 * adapter's ROM, and modes 30 to 32 through ModeHook. When a mode below 4 or mode 7 is asked for,
 * a display held by one of the other adapters is handed back first. Palette calls follow the mode
 * set, because setting a mode through the BIOS loads its default palette.
 */
#include "graphics/video_mode.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "graphics/pixels.h"
#include "graphics/state.h"
#include "platform/machine.h"

namespace graphics {

namespace {

constexpr uint8_t kVideoInterrupt = 0x10;

// BIOS data area bytes the mode set-ups keep up to date.
constexpr uint16_t kBdaColourSelect = 0x0066;

// Hercules monochrome graphics card.
constexpr uint16_t kHerculesIndex = 0x3B4;
constexpr uint16_t kHerculesData = 0x3B5;
constexpr uint16_t kHerculesModeControl = 0x3B8;
constexpr uint16_t kHerculesSegment = 0xB000;

struct HerculesSetup {
    uint8_t ModeControl;  // video off; + 8 turns it on
    // Values for CRT controller registers 0 to 11; the position in the array is the register
    // number.
    std::array<uint8_t, 12> Crtc;
    // Counted in 16-bit words: the 4000h of the graphics set-up clear 32 KB.
    uint16_t ClearWords;
    uint16_t ClearValue;
};

constexpr HerculesSetup kHerculesText = {
    0x20, {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C}, 2000, 0x0720};
constexpr HerculesSetup kHerculesGraphics = {
    0x02, {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00}, 0x4000, 0x0000};

// Professional Graphics Controller shared memory.
constexpr uint16_t kPgcSegment = 0xC000;
constexpr uint16_t kPgcFifo = 0x6000;
constexpr uint16_t kPgcWriteIndex = 0x6300;
constexpr uint16_t kPgcReadIndex = 0x6301;
constexpr int kPgcPollLimit = 0x10000;

// VEGA adapter ROM.
constexpr uint16_t kVegaRomSegment = 0xC000;
constexpr uint16_t kVegaEntryWord = 0x0028;
constexpr uint16_t kVegaSignature = 0x002A;
constexpr uint16_t kVegaFlags = 0x3FFE;
constexpr char kVegaSignatureText[] = "VEGA BIOS Code, ";

constexpr std::array<uint8_t, 64> kVegaModeParameters = {
    0x50, 0x24, 0x0E, 0x00, 0xB4, 0x01, 0x0F, 0x00, 0x06, 0xAB, 0x64, 0x4F, 0x53, 0x21, 0x53, 0x00,
    0xF0, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x2C, 0xDF, 0x28, 0x0F, 0xE1,
    0x0C, 0xE3, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C,
    0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF};

// The 4-colour set-up of modes 0 to 5, by option: the BIOS palette
// (INT 10h AH=0Bh BH=01h BL=value, -1 for no call), what is added to the
// background colour for the colour-select register, palette registers 1-3.
struct FourColourRow {
    int16_t BiosPalette;
    uint8_t SelectAdd;
    std::array<int16_t, 3> Palette;
};

constexpr std::array<FourColourRow, 8> kFourColourRows = {{
    {0, 0x00, {0x02, 0x04, 0x06}},   // 0 (and above 7)
    {0, 0x10, {0x32, 0x14, 0x3E}},   // 1
    {1, 0x20, {0x03, 0x05, 0x07}},   // 2
    {1, 0x30, {0x1B, 0x3D, 0x3F}},   // 3
    {-1, 0x00, {0x03, 0x04, 0x07}},  // 4
    {-1, 0x10, {0x1B, 0x14, 0x3F}},  // 5
    {-1, 0x00, {0x03, 0x04, 0x07}},  // 6
    {-1, 0x10, {0x1B, 0x14, 0x3F}},  // 7
}};

// INT 10h with the result convention of the library's interrupt caller:
// 0 with carry clear, else AX, or 99 when AX is 0.
int16_t Video(platform::CpuRegisters& regs) {
    // Cleared first so that a BIOS function which leaves the flag alone counts as a success.
    regs.Carry = false;
    platform::Pc().Interrupt(kVideoInterrupt, regs);
    if (!regs.Carry) return 0;
    // The 99 keeps a failure with AX at 0 from looking like success.
    return regs.Ax != 0 ? static_cast<int16_t>(regs.Ax) : int16_t{99};
}

void SetBiosPalette(uint8_t paletteId, uint8_t value) {
    platform::CpuRegisters regs;
    regs.Ax = 0x0B00;
    regs.Bx = static_cast<uint16_t>((paletteId << 8) | value);
    Video(regs);
}

uint16_t ColourSelectPort() {
    const uint16_t crtBase =
        platform::Pc().ReadWord(platform::kBiosDataSegment, platform::bda::kCrtBasePort);
    // A CRT controller base of 3D4h gives port 3D9h.
    return static_cast<uint16_t>(crtBase + 5);
}

void WriteColourSelect(uint16_t port, uint8_t value) {
    platform::Machine& pc = platform::Pc();
    pc.Out(port, value);
    // The port cannot be read back, so the value is also kept in the BIOS data area.
    pc.WriteByte(platform::kBiosDataSegment, kBdaColourSelect, value);
}

// Modes 0 to 6 after the BIOS knows nothing of another adapter any more:
// the BIOS mode set and the colour set-up of the CGA-compatible modes.
void SetCgaMode(int16_t mode, int16_t option, int16_t colour) {
    const uint16_t select = ColourSelectPort();
    if (mode == 6) {
        // In mode 6 the option is the foreground colour, with 0 standing for 7.
        const int16_t foreground = option != 0 ? option : int16_t{7};
        BiosSetMode(6);
        SetBiosPalette(1, static_cast<uint8_t>(foreground));
        SetPaletteRegister(1, foreground);
        WriteColourSelect(select, static_cast<uint8_t>(foreground));
        return;
    }
    // Options above 3 are shown in mode 5, whichever of modes 0 to 5 was asked for. For options 4
    // to 7 the row's -1 also skips the second BIOS palette call.
    if (option > 3) mode = 5;
    BiosSetMode(mode);
    SetBiosPalette(0, static_cast<uint8_t>(colour));
    // Options below 0 have no row of their own; they take the first, as
    // those above 7 do.
    const FourColourRow& row =
        kFourColourRows[option >= 0 && option <= 7 ? static_cast<size_t>(option) : 0];
    if (row.BiosPalette >= 0) SetBiosPalette(1, static_cast<uint8_t>(row.BiosPalette));
    // Background colour 1 with option 3 gives 1 + 30h = 31h.
    WriteColourSelect(select, static_cast<uint8_t>(colour + row.SelectAdd));
    SetPaletteRegister(0, colour);
    for (int16_t i = 0; i < 3; ++i) {
        SetPaletteRegister(static_cast<int16_t>(i + 1), row.Palette[static_cast<size_t>(i)]);
    }
}

// Modes 13 to 19 with bit 7 set, which asks the BIOS not to clear display memory.
bool IsKeptMemoryMode(int16_t mode) {
    return mode >= 141 && mode <= 147;
}

bool IsBiosGraphicsMode(int16_t mode) {
    return (mode >= 13 && mode <= 19) || mode == 80 || IsKeptMemoryMode(mode);
}

}  // namespace

int16_t BiosSetMode(int16_t mode) {
    platform::CpuRegisters regs;
    regs.Ax = static_cast<uint8_t>(mode);
    const int16_t result = Video(regs);
    // A mode the BIOS refuses leaves the old number in force, so the drawing code goes on using
    // the layout that is still on the screen.
    if (result == 0) State().CurrentMode = mode;
    return result;
}

int16_t SetPaletteRegister(int16_t index, int16_t value) {
    if (index < 0 || index > 15 || value < 0 || value > 63) return -1;
    platform::CpuRegisters regs;
    regs.Ax = 0x1000;
    // The value goes in BH and the register number in BL: register 1 with value 14h makes BX
    // 1401h.
    regs.Bx = static_cast<uint16_t>((value << 8) | index);
    Video(regs);
    return 0;
}

int16_t SetOverscanColour(int16_t colour) {
    // The test reads CurrentMode, so SetVideoMode must set the mode, and reduce 141 to 13, before
    // it calls this.
    if (State().CurrentMode != 13) return -1;
    platform::CpuRegisters regs;
    regs.Ax = 0x1001;
    regs.Bx = static_cast<uint16_t>(static_cast<uint8_t>(colour) << 8);
    Video(regs);
    return 0;
}

int16_t SetVideoMode(int16_t mode, int16_t option, int16_t colour) {
    GraphicsState& s = State();
    // Mode numbers are bytes; nothing outside them is in the table.
    if (mode < 0 || mode > 255) return 0;

    if (mode < 4 || mode == 7) {
        // Leaving a mode of another adapter first hands the display back.
        switch (s.CurrentMode) {
            case 20:
                SetHerculesMode(0);
                // Recorded before the BIOS call, so that if the call fails CurrentMode still names
                // a text mode and not the Hercules graphics just left.
                s.CurrentMode = 7;
                BiosSetMode(mode);
                break;
            case 30:
            case 31:
            case 32:
                if (s.ModeHook != nullptr) s.ModeHook(0, 0);
                s.CurrentMode = mode;
                break;
            case 25:
                PgcSendByte(208);
                PgcSendByte(1);
                s.CurrentMode = mode;
                break;
            default:
                // Coming from any other mode, the BIOS mode set is the whole job, and option and
                // colour are not used.
                BiosSetMode(mode);
                return 0;
        }
        if (mode != 7) SetCgaMode(mode, option, colour);
        return 0;
    }
    if (mode <= 6) {
        SetCgaMode(mode, option, colour);
        return 0;
    }
    if (IsBiosGraphicsMode(mode)) {
        // BiosSetMode has stored the full number, such as 141. It is cut to 13 here so that row
        // length, addresses and pixel reads treat both forms of the mode alike.
        if (BiosSetMode(mode) == 0) s.CurrentMode = static_cast<int16_t>(mode & 0x7F);
        SetPaletteRegister(0, colour);
        if ((mode & 0x7F) == 13) SetOverscanColour(option);
        return 0;
    }
    if (mode == 20) {
        SetHerculesMode(1);
        // From here on the BIOS data area names mode 6 while CurrentMode says 20, so the two must
        // not be expected to agree.
        platform::Pc().WriteByte(platform::kBiosDataSegment, platform::bda::kVideoMode, 6);
        s.CurrentMode = 20;
    } else if (mode >= 64 && mode <= 67) {
        BiosSetMode(mode);
    } else if ((mode & 0x80) != 0) {
        platform::CpuRegisters regs;
        regs.Ax = static_cast<uint8_t>(mode);
        // The option goes to the BIOS in BL. CurrentMode keeps bit 7 on this path, which sends
        // ReadPixel to its BIOS call.
        regs.Bx = static_cast<uint8_t>(option);
        if (Video(regs) == 0) s.CurrentMode = mode;
    } else if (mode >= 30 && mode <= 32) {
        // Without a driver for that adapter there is no such mode.
        if (s.ModeHook != nullptr) {
            // Modes 30, 31 and 32 reach the hook as 1, 2 and 3; 0 is kept for leaving them.
            s.ModeHook(static_cast<int16_t>(mode - 29), colour);
            s.CurrentMode = mode;
        }
    } else if (mode == 25) {
        for (uint8_t byte : {uint8_t{15}, uint8_t{0}, uint8_t{208}, uint8_t{0}}) PgcSendByte(byte);
        s.CurrentMode = 25;
    } else if (mode == 40) {
        VegaSetMode();
        // The clear is drawn in the new mode's layout, not the old one's.
        s.CurrentMode = 40;
        FillRectangle(0, 0, 639, 479, 0);
    }
    return 0;
}

void SetHerculesMode(int16_t graphics) {
    platform::Machine& pc = platform::Pc();
    const HerculesSetup& setup = graphics != 0 ? kHerculesGraphics : kHerculesText;
    // The picture stays off while the timing registers change and memory is cleared. The last
    // write adds 8, making 02h into 0Ah for graphics, and shows the finished screen.
    pc.Out(kHerculesModeControl, setup.ModeControl);
    for (size_t i = 0; i < setup.Crtc.size(); ++i) {
        pc.Out(kHerculesIndex, static_cast<uint8_t>(i));
        pc.Out(kHerculesData, setup.Crtc[i]);
    }
    for (uint32_t i = 0; i < setup.ClearWords; ++i) {
        pc.WriteWord(kHerculesSegment, static_cast<uint16_t>(i * 2), setup.ClearValue);
    }
    pc.Out(kHerculesModeControl, static_cast<uint8_t>(setup.ModeControl + 8));
}

void PgcSendByte(uint8_t byte) {
    platform::Machine& pc = platform::Pc();
    uint8_t write = pc.ReadByte(kPgcSegment, kPgcWriteIndex);
    int polls = 0;
    // The queue is a ring of 256 bytes with indexes that wrap by themselves. It is full when the
    // write index is one behind the read index, for example write 255 and read 0, so one place
    // always stays empty.
    while (static_cast<uint8_t>(write + 1) == pc.ReadByte(kPgcSegment, kPgcReadIndex)) {
        // Keeps the program from hanging when the card never takes a byte out. The byte is then
        // dropped, and the caller is not told.
        if (++polls >= kPgcPollLimit) return;
        write = pc.ReadByte(kPgcSegment, kPgcWriteIndex);
    }
    pc.WriteByte(kPgcSegment, static_cast<uint16_t>(kPgcFifo + write), byte);
    // The index moves only after the byte is in place; the other way round, the card could fetch a
    // byte that was not yet written.
    pc.WriteByte(kPgcSegment, kPgcWriteIndex, static_cast<uint8_t>(write + 1));
}

const uint8_t* VegaModeParameters() {
    return kVegaModeParameters.data();
}

void VegaSetMode() {
    platform::Machine& pc = platform::Pc();
    // The ROM routine is handed the table as a real-mode pointer in ES:DI, so the bytes must first
    // be copied into the machine's own memory.
    for (size_t i = 0; i < kVegaModeParameters.size(); ++i) {
        pc.WriteByte(kVegaParameterSegment, static_cast<uint16_t>(i), kVegaModeParameters[i]);
    }
    // The ROM holds the offset of the routine in this word, so the address is looked up and not
    // fixed here.
    const uint16_t entry = pc.ReadWord(kVegaRomSegment, kVegaEntryWord);
    platform::CpuRegisters regs;
    regs.Ax = 9;
    regs.Dx = 0x3D4;
    regs.Es = kVegaParameterSegment;
    regs.Di = 0;
    pc.FarCall(kVegaRomSegment, entry, regs);
    pc.WriteWord(platform::kBiosDataSegment, platform::bda::kColumns, 80);
    // The field holds the row count less one, so 33 means 34 rows.
    pc.WriteByte(platform::kBiosDataSegment, platform::bda::kRowsMinusOne, 33);
    (void)pc.In(0x3DA);
    // The read of 3DAh just before makes the attribute controller take this write as an index; bit
    // 5 of the index turns the display back on.
    pc.Out(0x3C0, 0x20);
}

// Returns 0 when the adapter is a VEGA and 1 when it is not, so the result must not be used as a
// plain truth value. BH must come back 0 from the BIOS call, the signature text must stand in the
// ROM, and bit 0 of the flag byte must be set.
int16_t IsVegaAdapter() {
    platform::CpuRegisters regs;
    regs.Ax = 0x1200;
    regs.Bx = 0x0010;
    Video(regs);
    if (regs.Bh() != 0) return 1;
    platform::Machine& pc = platform::Pc();
    const size_t length = std::strlen(kVegaSignatureText);
    for (size_t i = 0; i < length; ++i) {
        if (pc.ReadByte(kVegaRomSegment, static_cast<uint16_t>(kVegaSignature + i)) !=
            static_cast<uint8_t>(kVegaSignatureText[i])) {
            return 1;
        }
    }
    return (pc.ReadByte(kVegaRomSegment, kVegaFlags) & 1) != 0 ? 0 : 1;
}

}  // namespace graphics
