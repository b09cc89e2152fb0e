// Font files of each kind the loaders read, made up in the tests (layouts
// in graphics/font_files.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/font_files.h"

namespace fonttest {

using Bytes = std::vector<uint8_t>;

// Describes one test font, from which the builders below make each file kind, so that a loader's
// result can be compared with the same values. First must be at least 32, because some kinds store
// it less 32 in one byte: 65 becomes 33.
struct FontShape {
    uint8_t Count = 3;
    uint8_t First = 65;
    uint8_t Width = 8;
    uint8_t Height = 10;
    uint8_t Cell = 7;
    uint8_t Byte3 = 2;
    uint8_t Space = 5;
    uint8_t Byte11 = 11;
    uint8_t Byte12 = 12;
    // Rows are padded to whole bytes: width 8 takes 1 byte, width 9 takes 2.
    uint16_t BytesPerRow() const { return static_cast<uint16_t>((Width + 7) / 8); }
    uint16_t BytesPerGlyph() const { return static_cast<uint16_t>(BytesPerRow() * Height); }
};

// Glyph bytes in slot layout: a pattern that differs per glyph, row and
// byte, with the pixels right of the width clear.
inline Bytes GlyphBytes(const FontShape& f) {
    Bytes b;
    for (int g = 0; g < f.Count; ++g) {
        for (int r = 0; r < f.Height; ++r) {
            for (int x = 0; x < f.BytesPerRow(); ++x) {
                uint8_t v = static_cast<uint8_t>(g * 37 + r * 11 + x * 5 + 1);
                const int pixels = f.Width - x * 8;
                // Keeps the leftmost pixels of a partly used last byte: at width 10 the second
                // byte has 2 pixels, and 0xFF00 >> 2 cut to 8 bits is 0xC0.
                if (pixels < 8) v &= static_cast<uint8_t>(0xFF00 >> pixels);
                b.push_back(v);
            }
        }
    }
    return b;
}

// XORs with the repeating key, which starts over at `from`, so a second call with the same `from`
// restores the bytes.
inline void Scramble(Bytes& b, size_t from = 0) {
    for (size_t i = from; i < b.size(); ++i) {
        b[i] ^= graphics::kFontKey[(i - from) % graphics::kFontKey.size()];
    }
}

inline Bytes Table(uint8_t seed) {
    Bytes t(graphics::kFontTableBytes);
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(seed + i);
    return t;
}

// With `esi` the first character is stored less 32 and the glyphs are scrambled; the header and
// the table stay plain in both forms.
inline Bytes GenFile(const FontShape& f, bool esi = false) {
    Bytes b = {f.Cell,
               f.Count,
               static_cast<uint8_t>(esi ? f.First - 32 : f.First),
               f.Byte3,
               f.Width,
               f.Height,
               static_cast<uint8_t>(f.BytesPerRow()),
               0,
               static_cast<uint8_t>(f.BytesPerGlyph()),
               static_cast<uint8_t>(f.BytesPerGlyph() >> 8),
               f.Space,
               f.Byte11,
               f.Byte12};
    const Bytes t = Table(100);
    b.insert(b.end(), t.begin(), t.end());
    const size_t glyphsAt = b.size();
    const Bytes g = GlyphBytes(f);
    b.insert(b.end(), g.begin(), g.end());
    // The key starts at the first glyph byte, not at the start of the file.
    if (esi) Scramble(b, glyphsAt);
    return b;
}

// Builds a header of fixed size followed by unscrambled glyphs. The cell value is stored one
// higher than in GenFile, 7 as 8.
inline Bytes SetFile(const FontShape& f) {
    Bytes b(graphics::kSetHeaderBytes);
    b[15] = static_cast<uint8_t>(f.Cell + 1);
    b[16] = f.Count;
    b[17] = static_cast<uint8_t>(f.First - 32);
    b[18] = f.Byte3;
    b[19] = f.Width;
    b[20] = f.Height;
    b[21] = static_cast<uint8_t>(f.BytesPerRow());
    b[22] = f.Space;
    b[23] = f.Byte11;
    b[24] = f.Byte12;
    // The per-character entries are placed by character code: for First = 65 they start at 249 +
    // 33 = 282 with 200, 201, 202. Entries that would pass the end of the header are dropped.
    for (size_t i = 0; i < f.Count && 249 + b[17] + i < b.size(); ++i) {
        b[249 + b[17] + i] = static_cast<uint8_t>(200 + i);
    }
    const Bytes g = GlyphBytes(f);
    b.insert(b.end(), g.begin(), g.end());
    return b;
}

// Run-length codes and scrambles a decoded FY image.
inline Bytes FyEncode(const Bytes& decoded) {
    Bytes b;
    for (size_t i = 0; i < decoded.size();) {
        size_t n = 1;
        while (i + n < decoded.size() && decoded[i + n] == decoded[i] && n < 255) ++n;
        // A run takes three bytes, so one or two equal bytes are cheaper written plainly. The
        // marker value is the exception: even a single one is coded as a run, or a reader would
        // take it for the start of one. The count is one byte, so 300 equal bytes become runs of
        // 255 and 45.
        if (n >= 3 || decoded[i] == graphics::kFyRunMarker) {
            b.insert(b.end(), {graphics::kFyRunMarker, static_cast<uint8_t>(n), decoded[i]});
            i += n;
        } else {
            b.push_back(decoded[i]);
            ++i;
        }
    }
    // Scrambled last, so a reader has to undo this before it can find the run markers.
    Scramble(b);
    return b;
}

// The decoded FY image of a font: header and the glyphs' pixels as one
// bit stream.
inline Bytes FyDecoded(const FontShape& f) {
    Bytes b = {f.Width, f.Count, f.Height, f.Cell, f.Byte11, f.Byte12, 0, 0};
    const Bytes g = GlyphBytes(f);
    // Runs on across rows and glyphs without padding: 3 glyphs of 6 by 10 pixels are 180 bits and
    // fill 23 bytes, where slot layout needs 30.
    uint32_t bit = 0;
    Bytes bits((static_cast<size_t>(f.Count) * f.Width * f.Height + 7) / 8);
    for (int c = 0; c < f.Count; ++c) {
        for (int r = 0; r < f.Height; ++r) {
            for (int x = 0; x < f.Width; ++x, ++bit) {
                const uint8_t byte =
                    g[static_cast<size_t>(c * f.BytesPerGlyph() + r * f.BytesPerRow() + x / 8)];
                if ((byte >> (7 - x % 8)) & 1)
                    bits[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
            }
        }
    }
    b.insert(b.end(), bits.begin(), bits.end());
    return b;
}

inline Bytes FyFile(const FontShape& f) {
    return FyEncode(FyDecoded(f));
}

// Replaces an existing file. The temporary stream closes at the end of the statement, so a loader
// can open the file right after the call.
inline void WriteFile(const std::filesystem::path& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace fonttest
