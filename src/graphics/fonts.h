// Text on the graphics screen and the eight font slots.  `PutTextAt` lets
// the adapter's own character generator draw through the BIOS teletype;
// `SelectFont` fills a slot from one of the ROM fonts or from a font file
// (graphics/font_files.h).  Nothing in the program draws from the slots.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/state.h"

namespace graphics {

constexpr int kFontSlotCount = 8;
constexpr int kFontTableBytes = 96;

// One slot, 114 bytes in the layout the font-file headers are copied into
// (byte positions in the comments).  A free slot is all zero.
struct FontSlot {
    uint8_t CellMetric = 0;                        // 0: height minus 2 for ROM fonts
    uint8_t CharacterCount = 0;                    // 1: 255 adapter ROM, 128 system ROM
    uint8_t FirstCharacter = 0;                    // 2
    uint8_t HeaderByte3 = 0;                       // 3: 0 for ROM fonts, 1 for FY fonts
    uint8_t GlyphWidth = 0;                        // 4: pixels
    uint8_t GlyphHeight = 0;                       // 5: pixel rows
    uint16_t BytesPerRow = 0;                      // 6-7
    uint16_t BytesPerGlyph = 0;                    // 8-9
    uint8_t SpaceAdvance = 0;                      // 10: pixels
    uint8_t HeaderByte11 = 0;                      // 11
    uint8_t HeaderByte12 = 0;                      // 12: the glyph height again for ROM fonts
    uint8_t Unused13 = 0;                          // 13
    std::array<uint8_t, kFontTableBytes> Table{};  // 14-109: per character, file fonts
    FarPointer Glyphs;                             // 110-113: null while the slot is free
};
static_assert(sizeof(FontSlot) == 114, "the slot keeps the byte layout of the font headers");

struct FontState {
    std::array<FontSlot, kFontSlotCount> Slots{};
};

// The program-wide slots.
FontState& Fonts();
// All slots free again (a fresh program); for tests.  File fonts' glyph
// blocks belong to the emulated machine and go with it.
void ResetFonts();

// Results of `SelectFont` and the loaders.
namespace fontresult {
constexpr int16_t kOk = 0;
constexpr int16_t kBadSlot = -1;        // slot outside 0 to 7
constexpr int16_t kSlotInUse = -2;      // the slot already holds a font
constexpr int16_t kCannotOpen = -3;     // no ROM font name, no file to open
constexpr int16_t kUnknownEnding = -4;  // not .GEN, .ESI, .SET, .FY or .FYI
constexpr int16_t kShortHeader = -5;    // header read short or impossible
constexpr int16_t kNoGlyphMemory = -6;
constexpr int16_t kSeekFailed = -7;
constexpr int16_t kShortGlyphs = -8;    // glyph data read short
constexpr int16_t kNoFileMemory = -9;   // FY: the whole file
constexpr int16_t kNoWorkMemory = -10;  // FY: its decoding buffer
}  // namespace fontresult

// ROM font kinds (the BH of INT 10h AX=1130h for the adapter's sets).
namespace romfont {
constexpr int16_t kSystem8x8 = 0;  // system BIOS ROM, characters 0 to 127
constexpr int16_t kAdapter8x14 = 2;
constexpr int16_t kAdapter8x8 = 3;
constexpr int16_t kAdapter8x16 = 6;
}  // namespace romfont

// Where the system BIOS keeps its 8x8 graphics characters 0 to 127.
constexpr FarPointer kSystemRomFont{0x1A6E, 0xFE00};

// Fills `slot` from the ROM font `name` ("IBMROM", "EGA8X8", "EGA8X14",
// "VGA8X16", each also in lower case, nothing else) or from the font file
// of that name, chosen by its ending (upper or lower case).  The caller's
// string is never changed.  Returns 0 or a `fontresult` code; on failure
// the slot stays free.
int16_t SelectFont(int16_t slot, const char* name);

// -1 when any slot holds a font, 0 otherwise.
int16_t AnyFontLoaded();

// Fills `slot` from ROM font `kind`; kinds 2, 3 and 6 ask the adapter BIOS
// for the glyphs and remember the answer in `RomFontPointer`.  Returns 0
// (-1 for a slot or kind that does not exist, leaving everything alone).
int16_t LoadRomFont(int16_t kind, int16_t slot);

// Writes text on one row from the column on, through the BIOS teletype in
// the colour; characters at columns beyond the line (or before it) are
// dropped, never wrapped.  The row goes to the BIOS as it is (its low byte),
// and the BIOS drops what falls below the screen.  Returns 0.
int16_t PutTextAt(const char* text, int16_t colour, int16_t column, int16_t row);

}  // namespace graphics
