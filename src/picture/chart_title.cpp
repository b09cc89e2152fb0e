/*
 * Recognises text in a picture by comparing pixels with the ROM font: each cell of the top rows is
 * packed into sixteen bytes, one bit a pixel, and looked up among the glyphs by exact match, and
 * the characters found are joined as UTF-8 and trimmed.
 */
#include "picture/chart_title.h"

#include <cstdint>
#include <cstring>

#include "platform/cp437.h"
#include "platform/rom_fonts.h"

namespace picture {
namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

// The character whose glyph is exactly `cell`; a blank cell, or one no
// glyph matches, is a space (character 0 and FFh look like one too).
uint8_t GlyphCharacter(const platform::RomFont& font, const uint8_t (&cell)[kCellHeight]) {
    if (std::memcmp(cell, font.Glyphs + ' ' * kCellHeight, kCellHeight) == 0) return ' ';
    for (int c = 1; c < 256; ++c)
        if (std::memcmp(cell, font.Glyphs + c * kCellHeight, kCellHeight) == 0)
            return static_cast<uint8_t>(c);
    return ' ';
}

}  // namespace

std::string ReadChartTitle(const platform::GraphicsFrame& frame) {
    const platform::RomFont& font = platform::RomFont8x16();
    std::string line;
    // Past this test sixteen full pixel rows can be read without leaving the buffer.
    if (font.Glyphs == nullptr || font.Height != kCellHeight || frame.Height < kCellHeight ||
        frame.Pixels.size() < static_cast<size_t>(frame.Width) * kCellHeight)
        return line;
    // Only whole cells count: a width of 644 gives 80 columns and ignores the last 4 pixels.
    for (int column = 0; column < frame.Width / kCellWidth; ++column) {
        uint8_t cell[kCellHeight];
        for (int y = 0; y < kCellHeight; ++y) {
            const uint8_t* row = frame.Pixels.data() + static_cast<size_t>(y) * frame.Width;
            uint8_t bits = 0;
            // The leftmost pixel is the top bit: ink at x = 0 and x = 7 gives 80h | 01h = 81h.
            for (int x = 0; x < kCellWidth; ++x)
                if (row[column * kCellWidth + x] != 0) bits |= static_cast<uint8_t>(0x80 >> x);
            cell[y] = bits;
        }
        platform::AppendUtf8(line, platform::Cp437ToUnicode(GlyphCharacter(font, cell)));
    }
    const size_t first = line.find_first_not_of(' ');
    // An all-blank line must leave here, since substr would throw on npos.
    if (first == std::string::npos) return std::string();
    line.erase(line.find_last_not_of(' ') + 1);
    return line.substr(first);
}

}  // namespace picture
