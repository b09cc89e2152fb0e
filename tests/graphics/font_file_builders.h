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

struct FontShape {
    uint8_t count = 3;
    uint8_t first = 65;
    uint8_t width = 8;
    uint8_t height = 10;
    uint8_t cell = 7;
    uint8_t byte3 = 2;
    uint8_t space = 5;
    uint8_t byte11 = 11;
    uint8_t byte12 = 12;
    uint16_t BytesPerRow() const { return static_cast<uint16_t>((width + 7) / 8); }
    uint16_t BytesPerGlyph() const { return static_cast<uint16_t>(BytesPerRow() * height); }
};

// Glyph bytes in slot layout: a pattern that differs per glyph, row and
// byte, with the pixels right of the width clear.
inline Bytes GlyphBytes(const FontShape& f) {
    Bytes b;
    for (int g = 0; g < f.count; ++g) {
        for (int r = 0; r < f.height; ++r) {
            for (int x = 0; x < f.BytesPerRow(); ++x) {
                uint8_t v = static_cast<uint8_t>(g * 37 + r * 11 + x * 5 + 1);
                const int pixels = f.width - x * 8;
                if (pixels < 8) v &= static_cast<uint8_t>(0xFF00 >> pixels);
                b.push_back(v);
            }
        }
    }
    return b;
}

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

inline Bytes GenFile(const FontShape& f, bool esi = false) {
    Bytes b = {f.cell,
               f.count,
               static_cast<uint8_t>(esi ? f.first - 32 : f.first),
               f.byte3,
               f.width,
               f.height,
               static_cast<uint8_t>(f.BytesPerRow()),
               0,
               static_cast<uint8_t>(f.BytesPerGlyph()),
               static_cast<uint8_t>(f.BytesPerGlyph() >> 8),
               f.space,
               f.byte11,
               f.byte12};
    const Bytes t = Table(100);
    b.insert(b.end(), t.begin(), t.end());
    const size_t glyphsAt = b.size();
    const Bytes g = GlyphBytes(f);
    b.insert(b.end(), g.begin(), g.end());
    if (esi) Scramble(b, glyphsAt);
    return b;
}

inline Bytes SetFile(const FontShape& f) {
    Bytes b(graphics::kSetHeaderBytes);
    b[15] = static_cast<uint8_t>(f.cell + 1);
    b[16] = f.count;
    b[17] = static_cast<uint8_t>(f.first - 32);
    b[18] = f.byte3;
    b[19] = f.width;
    b[20] = f.height;
    b[21] = static_cast<uint8_t>(f.BytesPerRow());
    b[22] = f.space;
    b[23] = f.byte11;
    b[24] = f.byte12;
    for (size_t i = 0; i < f.count && 249 + b[17] + i < b.size(); ++i) {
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
        if (n >= 3 || decoded[i] == graphics::kFyRunMarker) {
            b.insert(b.end(), {graphics::kFyRunMarker, static_cast<uint8_t>(n), decoded[i]});
            i += n;
        } else {
            b.push_back(decoded[i]);
            ++i;
        }
    }
    Scramble(b);
    return b;
}

// The decoded FY image of a font: header and the glyphs' pixels as one
// bit stream.
inline Bytes FyDecoded(const FontShape& f) {
    Bytes b = {f.width, f.count, f.height, f.cell, f.byte11, f.byte12, 0, 0};
    const Bytes g = GlyphBytes(f);
    uint32_t bit = 0;
    Bytes bits((static_cast<size_t>(f.count) * f.width * f.height + 7) / 8);
    for (int c = 0; c < f.count; ++c) {
        for (int r = 0; r < f.height; ++r) {
            for (int x = 0; x < f.width; ++x, ++bit) {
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

inline void WriteFile(const std::filesystem::path& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace fonttest
