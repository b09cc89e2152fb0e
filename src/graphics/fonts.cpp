/*
 * Keeps the program's eight font slots and writes text on the graphics screen through the BIOS.
 * SelectFont checks that the slot is free, compares the name with the ROM font names, and
 * otherwise opens it as a DOS file and hands the handle to the loader picked by the name's ending.
 * LoadRomFont builds a slot whose glyph pointer leads into ROM, so it allocates nothing. A null
 * glyph pointer is the mark of a free slot that SelectFont and AnyFontLoaded go by. PutTextAt uses
 * none of the slots: it asks the BIOS for line width and page, then places the characters itself.
 */
#include "graphics/fonts.h"

#include <cstring>
#include <string>
#include <string_view>

#include "graphics/dos_block.h"
#include "graphics/font_files.h"
#include "platform/dos_files.h"
#include "platform/machine.h"

namespace graphics {

namespace {

using namespace fontresult;

struct RomFontName {
    const char* Upper;
    const char* Lower;
    int16_t Kind;
};
// Names are compared whole and in these two spellings, so "Ega8x8" matches neither and is tried as
// a file name.
constexpr RomFontName kRomFontNames[] = {
    {"IBMROM", "ibmrom", romfont::kSystem8x8},
    {"EGA8X8", "ega8x8", romfont::kAdapter8x8},
    {"EGA8X14", "ega8x14", romfont::kAdapter8x14},
    {"VGA8X16", "vga8x16", romfont::kAdapter8x16},
};

using FileLoader = int16_t (*)(uint16_t handle, FontSlot& slot);
struct FileKind {
    const char* Ending;
    FileLoader Load;
};
// Tested in this order against the end of the upper-cased name.
constexpr FileKind kFileKinds[] = {
    {"FY", LoadFyFont},   {"FYI", LoadFyFont},  {"SET", LoadSetFont},
    {"ESI", LoadEsiFont}, {"GEN", LoadGenFont},
};

// The size test comes first because substr would throw for a name shorter than the ending. No dot
// is asked for, so a name that is just "FY" matches too.
bool EndsWith(std::string_view name, std::string_view ending) {
    return name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending;
}

// Opens the file through DOS (read access); the handle, or 0.
uint16_t OpenForReading(std::string_view name) {
    if (name.empty() || name.size() > static_cast<size_t>(platform::kDosMaxPath)) return 0;
    DosBlock path;
    if (!path.Allocate(static_cast<uint32_t>(name.size() + 1))) return 0;
    for (size_t i = 0; i < name.size(); ++i) {
        path.Set(static_cast<uint32_t>(i), static_cast<uint8_t>(name[i]));
    }
    // DOS reads the path up to a zero byte, which is why the block is one byte longer than the
    // name.
    path.Set(static_cast<uint32_t>(name.size()), 0);
    platform::CpuRegisters r;
    r.Ax = 0x3D00;
    r.Ds = path.Segment();
    r.Dx = 0;
    platform::Pc().Interrupt(0x21, r);
    // With carry set AX holds a DOS error code, which must not pass for a handle.
    return r.Carry ? 0 : r.Ax;
}

void Close(uint16_t handle) {
    platform::CpuRegisters r;
    r.SetAh(0x3E);
    r.Bx = handle;
    platform::Pc().Interrupt(0x21, r);
}

uint8_t Video(platform::CpuRegisters& r) {
    platform::Pc().Interrupt(0x10, r);
    return r.Al();
}

}  // namespace

FontState& Fonts() {
    static FontState state;
    return state;
}

void ResetFonts() {
    Fonts() = FontState{};
}

int16_t SelectFont(int16_t slot, const char* name) {
    if (slot < 0 || slot >= kFontSlotCount) return kBadSlot;
    FontSlot& target = Fonts().Slots[static_cast<size_t>(slot)];
    if (!target.Glyphs.IsNull()) return kSlotInUse;
    if (name == nullptr) return kCannotOpen;
    const std::string_view given(name);
    for (const RomFontName& rom : kRomFontNames) {
        if (given == rom.Upper || given == rom.Lower) return LoadRomFont(rom.Kind, slot);
    }
    // The file is opened before its ending is looked at, so a missing file with an unknown ending
    // gives kCannotOpen, not kUnknownEnding.
    const uint16_t handle = OpenForReading(given);
    if (handle == 0) return kCannotOpen;
    // The endings are matched on an upper-case copy: the caller's string may
    // be a literal.
    std::string upper(given);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    int16_t result = kUnknownEnding;
    for (const FileKind& kind : kFileKinds) {
        if (!EndsWith(upper, kind.Ending)) continue;
        result = kind.Load(handle, target);
        // A loader leaves the slot alone when it fails; make sure of it.
        if (result != kOk) target = FontSlot{};
        break;
    }
    // Reached after a good load, a failed one and an unknown ending alike, so no path keeps the
    // handle.
    Close(handle);
    return result;
}

int16_t AnyFontLoaded() {
    for (const FontSlot& s : Fonts().Slots) {
        if (!s.Glyphs.IsNull()) return -1;
    }
    return 0;
}

int16_t LoadRomFont(int16_t kind, int16_t slot) {
    if (slot < 0 || slot >= kFontSlotCount) return -1;
    uint8_t height;
    switch (kind) {
        case romfont::kSystem8x8:
            height = 8;
            break;
        case romfont::kAdapter8x8:
            height = 8;
            break;
        case romfont::kAdapter8x14:
            height = 14;
            break;
        case romfont::kAdapter8x16:
            height = 16;
            break;
        default:
            return -1;
    }
    FontSlot s;
    s.CharacterCount = 255;
    s.FirstCharacter = 0;
    s.HeaderByte3 = 0;
    s.BytesPerRow = 1;
    s.HeaderByte11 = 0;
    // Gives 6, 12 and 14 for the heights 8, 14 and 16.
    s.CellMetric = static_cast<uint8_t>(height - 2);
    s.GlyphWidth = 8;
    s.GlyphHeight = height;
    // A row of eight pixels is one byte, so a glyph takes as many bytes as it has rows.
    s.BytesPerGlyph = height;
    s.SpaceAdvance = 8;
    s.HeaderByte12 = height;
    if (kind == romfont::kSystem8x8) {
        s.CharacterCount = 128;
        s.Glyphs = kSystemRomFont;
    } else {
        platform::CpuRegisters r;
        r.Ax = 0x1130;
        r.SetBh(static_cast<uint8_t>(kind));
        platform::Pc().Interrupt(0x10, r);
        // The BIOS returns the address of the character set in ES:BP.
        State().RomFontPointer = FarPointer{r.Bp, r.Es};
        s.Glyphs = State().RomFontPointer;
    }
    // Stored whole, replacing whatever the slot held; the test for a slot in use is made in
    // SelectFont.
    Fonts().Slots[static_cast<size_t>(slot)] = s;
    return 0;
}

int16_t PutTextAt(const char* text, int16_t colour, int16_t column, int16_t row) {
    if (text == nullptr) return 0;
    platform::CpuRegisters mode;
    mode.SetAh(0x0F);
    Video(mode);
    // The BIOS knows how wide the line is in every mode; mode 12h has 80.
    const int columns = mode.Ah();
    const uint8_t page = mode.Bh();
    // No row test: the BIOS drops what it is asked to write below the screen.
    for (int i = 0; text[i] != '\0' && column + i < columns; ++i) {
        // With column -2 the first two characters are skipped and the third lands in column 0.
        if (column + i < 0) continue;
        platform::CpuRegisters cursor;
        // The cursor is set anew for each character, so the position does not depend on where the
        // teletype call left it.
        cursor.SetAh(0x02);
        cursor.SetBh(page);
        cursor.SetDh(static_cast<uint8_t>(row));
        cursor.SetDl(static_cast<uint8_t>(column + i));
        Video(cursor);
        platform::CpuRegisters teletype;
        teletype.SetAh(0x0E);
        teletype.SetAl(static_cast<uint8_t>(text[i]));
        teletype.SetBh(page);
        teletype.SetBl(static_cast<uint8_t>(colour));
        Video(teletype);
    }
    return 0;
}

}  // namespace graphics
