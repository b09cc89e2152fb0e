// The title read off a chart screen, from frames drawn with the ROM font as
// the BIOS teletype draws them.
#include "picture/chart_title.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rom_fonts.h"

namespace picture {
namespace {

// A 640x`height` frame with `text` (code page 437 bytes) in the top row,
// each lit dot in `colour`.
platform::GraphicsFrame FrameWithTopRow(const std::string& text, uint8_t colour = 7,
                                        int height = 480) {
    platform::GraphicsFrame frame;
    frame.Width = 640;
    frame.Height = height;
    frame.Pixels.assign(static_cast<size_t>(frame.Width) * frame.Height, 0);
    const platform::RomFont& font = platform::RomFont8x16();
    for (size_t column = 0; column < text.size() && column < 80; ++column) {
        const uint8_t* glyph = font.Glyphs + static_cast<uint8_t>(text[column]) * 16;
        for (int y = 0; y < 16 && y < height; ++y)
            for (int x = 0; x < 8; ++x)
                if ((glyph[y] & (0x80 >> x)) != 0)
                    frame.Pixels[static_cast<size_t>(y) * 640 + column * 8 + x] = colour;
    }
    return frame;
}

TEST(ChartTitle, TheTopRowReadsBackAsText) {
    ASSERT_NE(platform::RomFont8x16().Glyphs, nullptr);
    struct Case {
        const char* label;
        platform::GraphicsFrame frame;
        std::string title;
    };
    platform::GraphicsFrame smudged = FrameWithTopRow("  Chart A");
    // A dot in the blank between the words, and one past the end.
    smudged.Pixels[3 * 640 + 7 * 8 + 3] = 7;
    smudged.Pixels[3 * 640 + 12 * 8] = 7;
    platform::GraphicsFrame noPixels = FrameWithTopRow("Chart");
    noPixels.Pixels.clear();
    const Case cases[] = {
        {"blanks cut at both ends",
         FrameWithTopRow("    Chart of Sample and True Nonconformance Rates...   "),
         "Chart of Sample and True Nonconformance Rates..."},
        {"any colour but 0 is ink", FrameWithTopRow("Rates", 14), "Rates"},
        {"code page 437 shown as UTF-8", FrameWithTopRow("\x9c 5 \xe6m"), "\xc2\xa3 5 \xc2\xb5m"},
        {"a cell no glyph matches is a space", smudged, "Chart A"},
        {"a blank screen", FrameWithTopRow(""), ""},
        {"lower than a character", FrameWithTopRow("Chart", 7, 15), ""},
        {"a frame without its pixels", noPixels, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadChartTitle(c.frame), c.title) << c.label;
}

}  // namespace
}  // namespace picture
