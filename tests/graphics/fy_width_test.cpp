// FY fonts of every kind of glyph width: the space advance is half the
// width, rounded down, and glyph rows that do not end on a byte boundary
// of the packed stream still unpack to their own rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "font_file_builders.h"
#include "graphics/fonts.h"
#include "graphics/state.h"
#include "platform/machine.h"

namespace {

using namespace fonttest;

// Each test gets its own emulated machine and a scratch directory; the process id in the directory
// name keeps parallel runs apart.
class FyWidthTest : public ::testing::Test {
  protected:
    void SetUp() override {
        graphics::ResetGraphicsState();
        graphics::ResetFonts();
        Dir = std::filesystem::temp_directory_path() /
              ("korvelan-fy-width-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(Dir);
        graphics::ResetFonts();
    }

    // Reads a loaded slot's glyphs back out of emulated memory. The segment is shifted to a linear
    // base and the index added to that, so 2000h:0010h starts at 20010h and a long font does not
    // wrap at a 64 KB offset.
    Bytes GlyphsOf(const graphics::FontSlot& s) {
        Bytes b(static_cast<size_t>(s.CharacterCount) * s.BytesPerGlyph);
        for (size_t i = 0; i < b.size(); ++i) {
            b[i] = Pc->ReadLinear((static_cast<uint32_t>(s.Glyphs.Segment) << 4) + s.Glyphs.Offset +
                                  static_cast<uint32_t>(i));
        }
        return b;
    }

    platform::ScopedMachine Pc;
    std::filesystem::path Dir;
};

TEST_F(FyWidthTest, SpaceAdvanceIsHalfTheWidthRoundedDown) {
    struct Case {
        uint8_t Width;
        uint8_t Space;
        uint16_t BytesPerRow;
    };
    // Rows are padded to whole bytes in memory, (width + 7) / 8: width 9 takes 2 bytes per row and
    // advances 9 / 2 = 4 for a space, while width 8 still fits in 1.
    const Case cases[] = {
        {1, 0, 1},  {2, 1, 1},  {7, 3, 1},  {8, 4, 1},  {9, 4, 2},
        {11, 5, 2}, {15, 7, 2}, {16, 8, 2}, {17, 8, 3}, {23, 11, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "width " << int{c.Width});
        // Clears the slot filled for the previous width, so that its values cannot stand in for
        // this one's.
        graphics::ResetFonts();
        FontShape shape;
        shape.Width = c.Width;
        shape.Height = 5;
        shape.Count = 3;
        const auto path = Dir / ("w" + std::to_string(c.Width) + ".fy");
        WriteFile(path, FyFile(shape));
        ASSERT_EQ(graphics::SelectFont(3, path.string().c_str()), 0);
        const graphics::FontSlot& s = graphics::Fonts().Slots[3];
        EXPECT_EQ(s.GlyphWidth, c.Width);
        EXPECT_EQ(s.SpaceAdvance, c.Space);
        EXPECT_EQ(s.BytesPerRow, c.BytesPerRow);
        EXPECT_EQ(GlyphsOf(s), GlyphBytes(shape));
    }
}

}  // namespace
