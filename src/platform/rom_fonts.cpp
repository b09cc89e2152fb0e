/*
 * Loads the host's console fonts and turns them into the three 256-glyph character sets of the
 * emulated adapter. Each file is read, unzipped, parsed as PSF1 or PSF2 and rearranged into code
 * page 437 order, with a hollow box for each character it lacks. The sets are loaded once, on
 * first use, and the RomFont objects point into that one static copy. A file that cannot be used
 * leads to boxes and a warning text, not to a failure.
 */
#include "platform/rom_fonts.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/cp437.h"

namespace platform {

namespace {

// Console fonts are a few kilobytes; anything far larger is not one.
constexpr size_t kMaxCompressedBytes = 1 << 20;
constexpr size_t kMaxFontBytes = 4 << 20;

// Built byte by byte, so the host's byte order and the alignment of the data do not matter: 00h
// 02h gives 0200h.
uint32_t Le16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}
uint32_t Le32(const uint8_t* p) {
    return Le16(p) | Le16(p + 2) << 16;
}

// PSF1: 2-byte magic, mode, bytes per glyph (= height, 8 pixels wide); 256
// or 512 glyphs; the table lists 16-bit code points per glyph, FFFEh starts
// the sequences, FFFFh ends the glyph's entry.
constexpr uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr uint8_t kPsf1Mode512 = 0x01;
constexpr uint8_t kPsf1ModeHasTable = 0x02;
constexpr uint8_t kPsf1ModeHasSequences = 0x04;
constexpr int kPsf1HeaderBytes = 4;

// PSF2: 4-byte magic, then version, header size, flags, glyph count, bytes
// per glyph, height, width as 32-bit words; the table holds UTF-8 per glyph,
// FEh starts the sequences, FFh ends the glyph's entry.
constexpr uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t kPsf2FlagHasTable = 0x01;
constexpr size_t kPsf2HeaderBytes = 32;
// Far beyond any console font, small enough that no product overflows.
constexpr uint32_t kMaxGlyphs = 1 << 16;
// The largest glyph is 32 bytes by 256 rows, 8192 bytes, and 65536 of them make 2^29, which still
// fits in 32 bits.
constexpr uint32_t kMaxDimension = 256;

bool AddCodePoint(PsfFont& font, char32_t cp, int glyph) {
    font.Unicode.emplace(cp, glyph);  // an earlier glyph keeps the code point
    return true;
}

// Walks the table glyph by glyph, so GlyphCount must already be set. Each glyph needs its own
// FFFFh, even when it lists nothing; data after the last one is ignored.
PsfResult ParsePsf1Table(std::span<const uint8_t> table, PsfFont& font) {
    size_t pos = 0;
    for (int glyph = 0; glyph < font.GlyphCount; ++glyph) {
        bool inSequences = false;
        for (;;) {
            if (pos + 2 > table.size()) return PsfResult::BadUnicodeTable;
            const uint32_t value = Le16(table.data() + pos);
            pos += 2;
            if (value == 0xFFFF) break;
            if (value == 0xFFFE) {
                inSequences = true;
                continue;
            }
            // Values after FFFEh form combined characters. They are read to stay in step with the
            // table, but they do not stand for the glyph alone and so are not mapped.
            if (!inSequences) AddCodePoint(font, value, glyph);
        }
    }
    return PsfResult::Ok;
}

// One UTF-8 code point from `s` at `pos`; false when malformed or cut short.
bool DecodeUtf8(std::span<const uint8_t> s, size_t& pos, char32_t& cp) {
    // The caller makes sure that pos is inside the data. pos moves only on success. For C3h A9h
    // the lead gives 3, and 3 << 6 | 29h is E9h, with pos moved on by 2.
    const uint8_t lead = s[pos];
    int extra;
    char32_t min;
    if (lead < 0x80) {
        cp = lead;
        ++pos;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        // min is the smallest code point that needs this many bytes; the check at the end uses it
        // to refuse overlong forms such as C0h 80h, which would decode to 0.
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (pos + 1 + extra > s.size()) return false;
    for (int i = 1; i <= extra; ++i) {
        const uint8_t b = s[pos + i];
        if ((b & 0xC0) != 0x80) return false;
        cp = cp << 6 | (b & 0x3F);
    }
    // Surrogates and values above 10FFFFh are not characters, so they make the table malformed.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    pos += 1 + extra;
    return true;
}

PsfResult ParsePsf2Table(std::span<const uint8_t> table, PsfFont& font) {
    size_t pos = 0;
    for (int glyph = 0; glyph < font.GlyphCount; ++glyph) {
        bool inSequences = false;
        for (;;) {
            if (pos >= table.size()) return PsfResult::BadUnicodeTable;
            const uint8_t b = table[pos];
            // FFh and FEh cannot occur in UTF-8, so testing for the markers before decoding cannot
            // mistake part of a character for one.
            if (b == 0xFF) {
                ++pos;
                break;
            }
            if (b == 0xFE) {
                ++pos;
                inSequences = true;
                continue;
            }
            char32_t cp;
            if (!DecodeUtf8(table, pos, cp)) return PsfResult::BadUnicodeTable;
            if (!inSequences) AddCodePoint(font, cp, glyph);
        }
    }
    return PsfResult::Ok;
}

// Glyph bitmaps of `count` glyphs of `charSize` bytes from `offset`; the
// caller has checked the sizes against kMaxGlyphs and kMaxDimension.
PsfResult TakeGlyphs(std::span<const uint8_t> data, size_t offset, uint32_t count,
                     uint32_t charSize, PsfFont& font) {
    const size_t bytes = static_cast<size_t>(count) * charSize;
    // The offset is tested first because the unsigned subtraction would wrap if it lay past the
    // end. Longer data is fine: a Unicode table may follow.
    if (offset > data.size() || data.size() - offset < bytes) return PsfResult::TruncatedGlyphs;
    font.GlyphCount = static_cast<int>(count);
    font.Glyphs.assign(data.begin() + static_cast<std::ptrdiff_t>(offset),
                       data.begin() + static_cast<std::ptrdiff_t>(offset + bytes));
    return PsfResult::Ok;
}

PsfResult ParsePsf1(std::span<const uint8_t> data, PsfFont& font) {
    if (data.size() < kPsf1HeaderBytes) return PsfResult::TooShort;
    const uint8_t mode = data[2];
    const uint32_t height = data[3];
    // A height of 0 would make every glyph empty.
    if (height == 0) return PsfResult::BadHeader;
    const uint32_t count = (mode & kPsf1Mode512) ? 512 : 256;
    font.Width = 8;
    font.Height = static_cast<int>(height);
    font.BytesPerRow = 1;
    if (auto r = TakeGlyphs(data, kPsf1HeaderBytes, count, height, font); r != PsfResult::Ok) {
        return r;
    }
    // Either bit means that a table follows the glyphs.
    font.HasUnicodeTable = (mode & (kPsf1ModeHasTable | kPsf1ModeHasSequences)) != 0;
    if (!font.HasUnicodeTable) return PsfResult::Ok;
    // The table starts right after the bitmaps: with 256 glyphs of 16 bytes, at 4 + 4096 = 4100.
    return ParsePsf1Table(data.subspan(kPsf1HeaderBytes + font.Glyphs.size()), font);
}

PsfResult ParsePsf2(std::span<const uint8_t> data, PsfFont& font) {
    if (data.size() < kPsf2HeaderBytes) return PsfResult::TooShort;
    const uint8_t* h = data.data();
    const uint32_t headerSize = Le32(h + 8);
    const uint32_t flags = Le32(h + 12);
    const uint32_t count = Le32(h + 16);
    const uint32_t charSize = Le32(h + 20);
    const uint32_t height = Le32(h + 24);
    const uint32_t width = Le32(h + 28);
    // The header states its own size, and the glyphs start there, so a header longer than 32 bytes
    // is accepted and its extra fields are skipped.
    if (headerSize < kPsf2HeaderBytes || headerSize > data.size()) return PsfResult::BadHeader;
    if (count == 0 || count > kMaxGlyphs) return PsfResult::BadHeader;
    if (width == 0 || width > kMaxDimension || height == 0 || height > kMaxDimension) {
        return PsfResult::BadHeader;
    }
    // Rows are padded to whole bytes: a width of 8 takes 1 byte, a width of 9 takes 2.
    const uint32_t bytesPerRow = (width + 7) / 8;
    // The stored glyph size must agree with the dimensions; otherwise rows would be taken from the
    // wrong places.
    if (charSize != bytesPerRow * height) return PsfResult::BadHeader;
    font.Width = static_cast<int>(width);
    font.Height = static_cast<int>(height);
    font.BytesPerRow = static_cast<int>(bytesPerRow);
    if (auto r = TakeGlyphs(data, headerSize, count, charSize, font); r != PsfResult::Ok) {
        return r;
    }
    font.HasUnicodeTable = (flags & kPsf2FlagHasTable) != 0;
    if (!font.HasUnicodeTable) return PsfResult::Ok;
    return ParsePsf2Table(data.subspan(headerSize + font.Glyphs.size()), font);
}

// Gives "package a" for one name and "packages a and b" for two.
std::string PackagesWord(const std::vector<std::string>& packages) {
    std::string out = packages.size() > 1 ? "packages " : "package ";
    for (size_t i = 0; i < packages.size(); ++i) {
        if (i > 0) out += " and ";
        out += packages[i];
    }
    return out;
}

// Reads and inflates one console font file; false when it is missing,
// oversized or corrupt.
bool ReadFontFile(const std::string& path, PsfFont& font) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> compressed;
    char buffer[4096];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and ends the loop, but gcount still counts its
        // bytes, so they are kept.
        compressed.insert(compressed.end(), buffer, buffer + in.gcount());
        // Checked after each block, so an oversized file is given up early instead of being read
        // to its end.
        if (compressed.size() > kMaxCompressedBytes) return false;
    }
    if (in.bad()) return false;
    std::vector<uint8_t> raw;
    if (!Gunzip(compressed, raw, kMaxFontBytes)) return false;
    return ParsePsf(raw, font) == PsfResult::Ok;
}

// The order of the entries matters: LoadRomFontSets uses the same index for its lists of outputs
// and missing counts.
struct FontFile {
    const char* Name;
    const char* Package;
    int Height;
};
constexpr FontFile kFontFiles[] = {
    {"Uni2-VGA8.psf.gz", "console-setup-linux", 8},
    {"Uni2-VGA14.psf.gz", "console-setup-linux", 14},
    {"default8x16.psf.gz", "console-data", 16},
};

RomFontSets& Loaded() {
    static RomFontSets sets;
    return sets;
}

// The first caller loads the fonts while other threads wait. The sets stay at one address from
// then on, so pointers to their glyphs remain valid.
const RomFontSets& EnsureLoaded() {
    static std::once_flag once;
    std::call_once(once, [] { LoadRomFontSets(kConsoleFontDirectory, Loaded()); });
    return Loaded();
}

}  // namespace

PsfResult ParsePsf(std::span<const uint8_t> data, PsfFont& font) {
    // Parsed into a local font first, so the caller's font is unchanged when any step fails.
    PsfFont parsed;
    PsfResult result;
    if (data.size() >= 2 &&
        std::equal(std::begin(kPsf1Magic), std::end(kPsf1Magic), data.begin())) {
        result = ParsePsf1(data, parsed);
    } else if (data.size() >= 4 &&
               std::equal(std::begin(kPsf2Magic), std::end(kPsf2Magic), data.begin())) {
        result = ParsePsf2(data, parsed);
    } else {
        // Data shorter than four bytes cannot hold the longer magic, so it is reported as too
        // short rather than as the wrong format.
        result = data.size() < 4 ? PsfResult::TooShort : PsfResult::BadMagic;
    }
    if (result == PsfResult::Ok) font = std::move(parsed);
    return result;
}

bool Gunzip(std::span<const uint8_t> data, std::vector<uint8_t>& out, size_t limit) {
    z_stream z{};
    // 16 + MAX_WBITS: a gzip wrapper, not a bare zlib stream.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
    std::vector<uint8_t> result;
    uint8_t chunk[16384];
    // zlib may declare its input pointer without const, but inflate does not write through it.
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        const size_t produced = sizeof chunk - z.avail_out;
        // Tested before the chunk is added, so the result cannot grow past the limit however well
        // the input was compressed.
        if (result.size() + produced > limit) {
            status = Z_MEM_ERROR;
            break;
        }
        result.insert(result.end(), chunk, chunk + produced);
        // No progress and no input left: the stream is cut short.
        if (status == Z_OK && z.avail_in == 0 && produced == 0) {
            status = Z_DATA_ERROR;
            break;
        }
    }
    // Errors leave the loop with break rather than return so that zlib's state is released here in
    // each case.
    inflateEnd(&z);
    if (status != Z_STREAM_END) return false;
    out = std::move(result);
    return true;
}

void DrawMissingGlyph(int height, std::span<uint8_t> glyph) {
    std::fill(glyph.begin(), glyph.end(), 0);
    // Too small for a box: the glyph stays blank.
    if (height < 4 || glyph.size() < static_cast<size_t>(height)) return;
    // A hollow square six pixels wide, centred a little above the middle
    // like the capitals.
    const int top = std::max(1, (height - 4) / 4);
    // For 16 rows top is 3 and bottom is 16 - 1 - 3 - 1 = 11; for 8 rows they are 1 and 6. 7Eh
    // draws the six-pixel edges and 42h the two sides.
    const int bottom = height - 1 - top - (height > 8 ? 1 : 0);
    for (int row = top; row <= bottom; ++row) {
        glyph[row] = (row == top || row == bottom) ? 0x7E : 0x42;
    }
}

// Fills `out` with one glyph per code page character and returns how many had to be drawn as
// boxes. A font of another height, or wider than one byte per row, counts as unusable, and then
// every glyph written is a box.
int BuildCp437Set(const PsfFont& font, int height, std::span<uint8_t> out) {
    const size_t glyphBytes = static_cast<size_t>(height);
    const bool usable = font.Height == height && font.Width >= 1 && font.Width <= 8 &&
                        font.BytesPerRow == 1 &&
                        font.Glyphs.size() >= static_cast<size_t>(font.GlyphCount) * glyphBytes;
    int missing = 0;
    // Stops before a glyph that would not fit whole into `out`.
    for (int code = 0; code < 256 && (code + 1) * glyphBytes <= out.size(); ++code) {
        std::span<uint8_t> glyph = out.subspan(code * glyphBytes, glyphBytes);
        int index = -1;
        if (usable && font.HasUnicodeTable) {
            // The table frees the font from any fixed order: the code becomes a Unicode character,
            // and that leads to the glyph index.
            const auto it = font.Unicode.find(Cp437ToUnicode(static_cast<uint8_t>(code)));
            if (it != font.Unicode.end()) index = it->second;
        } else if (usable) {
            // Without a table a console font is in the adapter's own order.
            index = code;
        }
        // Catches the -1 of a character not found, and codes beyond the end of a font with fewer
        // than 256 glyphs.
        if (index >= 0 && index < font.GlyphCount) {
            std::copy_n(font.Glyphs.begin() + static_cast<std::ptrdiff_t>(index * glyphBytes),
                        glyphBytes, glyph.begin());
        } else {
            DrawMissingGlyph(height, glyph);
            ++missing;
        }
    }
    return missing;
}

void LoadRomFontSets(const std::string& directory, RomFontSets& sets) {
    std::span<uint8_t> outputs[] = {sets.Glyphs8x8, sets.Glyphs8x14, sets.Glyphs8x16};
    int* missing[] = {&sets.Missing8x8, &sets.Missing8x14, &sets.Missing8x16};
    std::vector<std::string> unreadable;
    std::vector<std::string> packages;
    for (size_t i = 0; i < std::size(kFontFiles); ++i) {
        const FontFile& file = kFontFiles[i];
        PsfFont font;
        if (!ReadFontFile(directory + "/" + file.Name, font)) {
            unreadable.push_back(file.Name);
            // Two of the files come from the same package, which should be named once in the
            // warning.
            if (std::find(packages.begin(), packages.end(), file.Package) == packages.end()) {
                packages.push_back(file.Package);
            }
            font = PsfFont{};  // boxes throughout
        }
        *missing[i] = BuildCp437Set(font, file.Height, outputs[i]);
    }
    // Cleared first, so loading again into the same sets does not leave an old warning behind.
    // Characters missing from a font that did load are only counted.
    sets.Warning.clear();
    if (unreadable.empty()) return;
    std::string names;
    for (size_t i = 0; i < unreadable.size(); ++i) {
        names += (i == 0 ? "" : ", ") + unreadable[i];
    }
    sets.Warning = "no usable console font " + names + " in " + directory +
                   "; graphics text is drawn as boxes (install the Debian " +
                   PackagesWord(packages) + ")";
}

const RomFont& RomFont8x8() {
    // Set up on the first call, which also loads all three sets; the glyph pointer refers to the
    // shared static copy.
    static const RomFont font{8, EnsureLoaded().Glyphs8x8.data()};
    return font;
}

const RomFont& RomFont8x14() {
    static const RomFont font{14, EnsureLoaded().Glyphs8x14.data()};
    return font;
}

const RomFont& RomFont8x16() {
    static const RomFont font{16, EnsureLoaded().Glyphs8x16.data()};
    return font;
}

// Loads the sets if nothing has yet, and returns an empty string when each font file was usable.
std::string LoadRomFonts() {
    return EnsureLoaded().Warning;
}

}  // namespace platform
