// The character sets of the emulated adapter ROM (8x8, 8x14, 8x16), taken
// from the Linux console fonts Debian ships, since there is no PC BIOS to
// copy them from.  Each code page 437 code is looked up by its Unicode code
// point in the font's Unicode table; a code the font has no glyph for is
// drawn as a small box.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// 256 glyphs of `height` bytes: glyph c at glyphs + c * height, one byte per
// pixel row, top row first, bit 7 the leftmost pixel.
struct RomFont {
    int Height;
    const uint8_t* Glyphs;
};

// The sets the adapter ROM holds.  The first call of any of these (or of
// LoadRomFonts) loads the console fonts; the glyph bytes never move after.
const RomFont& RomFont8x8();
const RomFont& RomFont8x14();
const RomFont& RomFont8x16();

// Loads from Debian's console fonts once; returns an empty string or a
// one-line warning naming the package to install (missing glyphs drawn as a
// small box).  Later calls return the same text.
std::string LoadRomFonts();

// ------------------------------------------------------------ the pieces
// Exposed for tests and tools; the adapter needs only the functions above.

inline constexpr const char* kConsoleFontDirectory = "/usr/share/consolefonts";

// A console font as a PSF file describes it.
struct PsfFont {
    int Width = 0;
    int Height = 0;
    int BytesPerRow = 0;
    int GlyphCount = 0;
    std::vector<uint8_t> Glyphs;  // GlyphCount * Height * BytesPerRow bytes
    bool HasUnicodeTable = false;
    // Code point -> glyph index; the first glyph that lists a code point
    // keeps it.  Multi-code-point sequences are not kept.
    std::unordered_map<char32_t, int> Unicode;
};

enum class PsfResult {
    Ok,
    TooShort,         // fewer bytes than the header needs
    BadMagic,         // neither PSF1 nor PSF2
    BadHeader,        // impossible sizes or counts
    TruncatedGlyphs,  // the file ends inside the glyph bitmaps
    BadUnicodeTable,  // the table is cut short or not valid UTF-8
};

// Parses a whole (already decompressed) PSF1 or PSF2 file.  On anything but
// Ok `font` is left as it was.
PsfResult ParsePsf(std::span<const uint8_t> data, PsfFont& font);

// Inflates gzip data (also plain zlib-less deflate as gzip writes it) into
// `out`; false on corrupt or truncated input or when the output would exceed
// `limit` bytes.
bool Gunzip(std::span<const uint8_t> data, std::vector<uint8_t>& out, size_t limit);

// Fills 256 glyphs of `height` rows (out holds 256 * height bytes) in code
// page 437 order from `font`; a code without a glyph becomes a box.  A font
// whose height differs or whose glyphs are wider than 8 pixels gives boxes
// throughout.  Returns the number of codes drawn as boxes.
int BuildCp437Set(const PsfFont& font, int height, std::span<uint8_t> out);

// The box a missing glyph is drawn as.
void DrawMissingGlyph(int height, std::span<uint8_t> glyph);

// The three sets read from `directory`, with the warning LoadRomFonts gives.
struct RomFontSets {
    std::array<uint8_t, 256 * 8> Glyphs8x8{};
    std::array<uint8_t, 256 * 14> Glyphs8x14{};
    std::array<uint8_t, 256 * 16> Glyphs8x16{};
    int Missing8x8 = 0;
    int Missing8x14 = 0;
    int Missing8x16 = 0;
    std::string Warning;
};
void LoadRomFontSets(const std::string& directory, RomFontSets& sets);

}  // namespace platform
