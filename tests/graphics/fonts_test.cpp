/*
 * Drives SelectFont and PutTextAt against an emulated PC and checks the font slot, the DOS memory
 * and the video interrupts that result. The fixture hooks interrupt 10h, records each call and
 * answers the font query itself, so ROM font tests see a pointer they can predict. File fonts are
 * built as byte strings, written to a temporary directory and loaded by path; their glyphs are
 * then read back from emulated memory and compared with what the builders say they should be.
 * Slots and graphics state are global and a filled slot refuses another font, so tests reset the
 * fonts or move to another slot between loads. The last test runs without the hook and compares
 * pixels on the emulated VGA with the ROM glyph bits.
 */
#include "graphics/fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "font_file_builders.h"
#include "graphics/driver_table.h"
#include "graphics/font_files.h"
#include "graphics/pixels.h"
#include "graphics/state.h"
#include "graphics/video_mode.h"
#include "platform/dos_memory.h"
#include "platform/machine.h"
#include "platform/rom_fonts.h"

namespace {

using namespace fonttest;
using namespace graphics::fontresult;
using graphics::Fonts;
using graphics::FontSlot;
using graphics::SelectFont;

// Video interrupts the code under test issues, in order.
struct VideoCall {
    // Register values on entry to the interrupt. For the cursor call DH is the row and DL the
    // column, so {0x02, 0, 0, 0, 0, 78} places the cursor at row 0, column 78.
    uint8_t Ah, Al, Bh, Bl, Dh, Dl;
    bool operator==(const VideoCall&) const = default;
};

// The machine is a member, so it exists before SetUp runs and every test starts on a new one.
class FontsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Font slots and graphics state live outside the machine and would otherwise carry over
        // from the test before.
        graphics::ResetGraphicsState();
        graphics::ResetFonts();
        // The test's name is part of the path, so tests of this fixture do not meet each other's
        // files.
        Dir =
            std::filesystem::temp_directory_path() /
            ("korvelan-fonts-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Dir);
        // The adapter's font query, answered with a recognisable pointer.
        Pc->InstallService(0x10,
                           [this](platform::CpuRegisters& r, const platform::NextService& next) {
                               // Recorded before anything is answered, because the answer
                               // overwrites ES and BP and the next service may change other
                               // registers.
                               Calls.push_back({r.Ah(), r.Al(), r.Bh(), r.Bl(), r.Dh(), r.Dl()});
                               // BH names the font asked for and is added to the offset, so the
                               // pointer shows which request it answers: BH = 6 gives C000:1006.
                               // There is no font behind that address, so tests using it must not
                               // read the glyphs.
                               if (r.Ax == 0x1130) {
                                   r.Es = 0xC000;
                                   r.Bp = static_cast<uint16_t>(0x1000 + r.Bh());
                                   return;
                               }
                               // Everything but the font query goes on to the service installed
                               // before, so mode changes and text output still take effect.
                               next(r);
                           });
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    // Returns the full path, which is what SelectFont has to open; the ending under test is the
    // end of that path.
    std::string File(const std::string& name, const Bytes& content) {
        const auto path = Dir / name;
        WriteFile(path, content);
        return path.string();
    }
    // Gives a reference into the live slot table. Copy the slot if its old contents are needed
    // after another load. The index is not checked.
    const FontSlot& Slot(int i) { return Fonts().Slots[static_cast<size_t>(i)]; }
    // Reads as many bytes as the slot itself claims, count times bytes per glyph, so a wrong count
    // or glyph size shows up as a length difference in the comparison. An empty slot gives an
    // empty result.
    Bytes GlyphsOf(const FontSlot& s) {
        Bytes b(static_cast<size_t>(s.CharacterCount) * s.BytesPerGlyph);
        for (size_t i = 0; i < b.size(); ++i) {
            // Segment times 16 plus offset, with the index added to the linear address and not to
            // the 16-bit offset, so a block longer than 64 KB would not wrap back to its start.
            b[i] = Pc->ReadLinear((static_cast<uint32_t>(s.Glyphs.Segment) << 4) + s.Glyphs.Offset +
                                  static_cast<uint32_t>(i));
        }
        return b;
    }
    // The largest block DOS can still hand out, in paragraphs.
    uint16_t LargestFree() { return platform::LargestFreeBlock(Pc.Get()); }

    // Declared first, so it is built before the other members and destroyed after them.
    platform::ScopedMachine Pc;
    std::filesystem::path Dir;
    std::vector<VideoCall> Calls;
};

TEST_F(FontsTest, SelectFontSlotAndNameRules) {
    EXPECT_EQ(graphics::AnyFontLoaded(), 0);
    // Slots count from 0, so 8 and -1 lie just outside the two ends of the table. A good font name
    // does not help.
    EXPECT_EQ(SelectFont(8, "VGA8X16"), kBadSlot);
    EXPECT_EQ(SelectFont(-1, "VGA8X16"), kBadSlot);
    EXPECT_EQ(SelectFont(1, "Vga8x16"), kCannotOpen);  // no ROM name, no such file
    EXPECT_EQ(SelectFont(1, ""), kCannotOpen);
    EXPECT_EQ(SelectFont(1, nullptr), kCannotOpen);
    EXPECT_EQ(graphics::AnyFontLoaded(), 0);

    EXPECT_EQ(SelectFont(0, "VGA8X16"), kOk);
    // The answer is 0 or -1, not 0 or 1, so callers must not compare it with 1.
    EXPECT_EQ(graphics::AnyFontLoaded(), -1);
    // A copy, not a reference: the refused loads below must leave the slot byte for byte as it
    // was.
    const FontSlot first = Slot(0);
    EXPECT_EQ(SelectFont(0, "VGA8X16"), kSlotInUse);
    // A slot in use refuses any font, not just the one it already holds; nothing is replaced
    // without a reset.
    EXPECT_EQ(SelectFont(0, "ega8x8"), kSlotInUse);
    EXPECT_EQ(std::memcmp(&Slot(0), &first, sizeof first), 0);
}

TEST_F(FontsTest, RomFontsFillTheSlotFromTheBios) {
    const struct {
        const char* Name;
        // The value expected in BH when the adapter is asked for this font.
        uint8_t Kind;
        uint8_t Height;
    } cases[] = {
        {"EGA8X8", 3, 8},   {"ega8x8", 3, 8},   {"EGA8X14", 2, 14},
        {"ega8x14", 2, 14}, {"VGA8X16", 6, 16}, {"vga8x16", 6, 16},
    };
    int slot = 0;
    for (const auto& c : cases) {
        // Emptied for each case so that the count below is that of a single SelectFont.
        Calls.clear();
        ASSERT_EQ(SelectFont(static_cast<int16_t>(slot), c.Name), kOk) << c.Name;
        ASSERT_EQ(Calls.size(), 1u) << c.Name;
        EXPECT_EQ(Calls[0], (VideoCall{0x11, 0x30, c.Kind, 0, 0, 0})) << c.Name;
        const FontSlot& s = Slot(slot);
        // FarPointer takes the offset first, then the segment.
        const graphics::FarPointer expected{static_cast<uint16_t>(0x1000 + c.Kind), 0xC000};
        EXPECT_EQ(s.Glyphs, expected) << c.Name;
        EXPECT_EQ(graphics::State().RomFontPointer, expected) << c.Name;
        // For ROM fonts the cell metric is the glyph height less two: 6, 12 and 14 for heights 8,
        // 14 and 16.
        EXPECT_EQ(s.CellMetric, c.Height - 2) << c.Name;
        // With first character 0, a count of 255 covers codes 0 to 254.
        EXPECT_EQ(s.CharacterCount, 255) << c.Name;
        EXPECT_EQ(s.FirstCharacter, 0) << c.Name;
        EXPECT_EQ(s.GlyphWidth, 8) << c.Name;
        EXPECT_EQ(s.GlyphHeight, c.Height) << c.Name;
        EXPECT_EQ(s.BytesPerRow, 1) << c.Name;
        EXPECT_EQ(s.BytesPerGlyph, c.Height) << c.Name;
        EXPECT_EQ(s.SpaceAdvance, 8) << c.Name;
        EXPECT_EQ(s.HeaderByte12, c.Height) << c.Name;
        // Each case takes the next slot, since a filled one would answer kSlotInUse. When the
        // index wraps to 0 all slots are emptied, so the table of cases may grow past the number
        // of slots.
        slot = (slot + 1) % graphics::kFontSlotCount;
        if (slot == 0) graphics::ResetFonts();
    }
}

TEST_F(FontsTest, SystemRomFontNeedsNoBiosCall) {
    for (const char* name : {"IBMROM", "ibmrom"}) {
        graphics::ResetFonts();
        Calls.clear();
        ASSERT_EQ(SelectFont(2, name), kOk);
        EXPECT_TRUE(Calls.empty());
        const FontSlot& s = Slot(2);
        // Segment FE00h and offset 1A6Eh make linear address FFA6Eh, the fixed place of the 8x8
        // characters in a PC's system ROM. It holds codes 0 to 127, hence the count of 128.
        EXPECT_EQ(s.Glyphs, (graphics::FarPointer{0x1A6E, 0xFE00}));
        EXPECT_EQ(s.CharacterCount, 128);
        EXPECT_EQ(s.GlyphHeight, 8);
        EXPECT_EQ(s.BytesPerGlyph, 8);
        EXPECT_EQ(s.CellMetric, 6);
        // RomFontPointer keeps the adapter's answer, and here the adapter was not asked, so it
        // stays null as the reset left it.
        EXPECT_TRUE(graphics::State().RomFontPointer.IsNull());
    }
}

TEST_F(FontsTest, FileFontsOfEachKind) {
    FontShape wide;
    wide.Width = 12;  // two bytes per row, the last four pixels clear
    wide.Height = 9;
    wide.Count = 4;
    const struct {
        const char* File;
        Bytes Content;
        FontShape Shape;
        // GEN, ESI and SET fonts start at code 65 here, while both FY fonts start at 33.
        uint8_t First;  // the slot's first character
        uint8_t Byte3;
        // For GEN, ESI and SET this is 5 whatever the glyph width. For FY it follows from the
        // width: 12 pixels give 6.
        uint8_t Space;
        // The first entry of the slot's table: the builders start it at 100 for GEN and ESI and at
        // 200 for SET, and FY fonts leave it 0.
        uint8_t Table0;
    } cases[] = {
        {"a.gen", GenFile(FontShape{}), FontShape{}, 65, 2, 5, 100},
        {"b.GEN", GenFile(wide), wide, 65, 2, 5, 100},
        {"c.esi", GenFile(FontShape{}, true), FontShape{}, 65, 2, 5, 100},
        {"d.set", SetFile(wide), wide, 65, 2, 5, 200},
        {"e.fy", FyFile(wide), wide, 33, 1, 6, 0},
        {"f.FYI", FyFile(FontShape{}), FontShape{}, 33, 1, 4, 0},
    };
    for (const auto& c : cases) {
        // Every case loads into slot 5, which has to be free again.
        graphics::ResetFonts();
        const std::string path = File(c.File, c.Content);
        ASSERT_EQ(SelectFont(5, path.c_str()), kOk) << c.File;
        const FontSlot& s = Slot(5);
        EXPECT_FALSE(s.Glyphs.IsNull()) << c.File;
        EXPECT_EQ(s.CharacterCount, c.Shape.Count) << c.File;
        EXPECT_EQ(s.FirstCharacter, c.First) << c.File;
        EXPECT_EQ(s.HeaderByte3, c.Byte3) << c.File;
        EXPECT_EQ(s.GlyphWidth, c.Shape.Width) << c.File;
        EXPECT_EQ(s.GlyphHeight, c.Shape.Height) << c.File;
        EXPECT_EQ(s.BytesPerRow, c.Shape.BytesPerRow()) << c.File;
        EXPECT_EQ(s.BytesPerGlyph, c.Shape.BytesPerGlyph()) << c.File;
        EXPECT_EQ(s.CellMetric, c.Shape.Cell) << c.File;
        EXPECT_EQ(s.SpaceAdvance, c.Space) << c.File;
        EXPECT_EQ(s.HeaderByte11, c.Shape.Byte11) << c.File;
        EXPECT_EQ(s.HeaderByte12, c.Shape.Byte12) << c.File;
        EXPECT_EQ(s.Table[0], c.Table0) << c.File;
        // The fields above could all be right with the wrong glyphs behind them, so the bytes in
        // DOS memory are compared too, including the clear bits that fill up a 12-pixel row.
        EXPECT_EQ(GlyphsOf(s), GlyphBytes(c.Shape)) << c.File;
        EXPECT_EQ(graphics::AnyFontLoaded(), -1) << c.File;
    }
}

TEST_F(FontsTest, SelectFontLeavesTheCallersNameAlone) {
    const std::string path = File("lower.gen", GenFile(FontShape{}));
    // A writable copy with its own terminator: if the lower-case ending were changed in place, the
    // comparison below would show it.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    ASSERT_EQ(SelectFont(0, name.data()), kOk);
    EXPECT_STREQ(name.data(), path.c_str());
    // A literal name (read-only memory) goes through the same path.
    EXPECT_EQ(SelectFont(1, "no-such-font.gen"), kCannotOpen);
}

// Endings match in any mixture of case, as x.fYi shows, unlike the ROM names, where Vga8x16 is not
// recognised.
TEST_F(FontsTest, UnknownEndingsAndNamesShorterThanAnEnding) {
    const Bytes gen = GenFile(FontShape{});
    const struct {
        const char* File;
        Bytes Content;
        int16_t Expected;
    } cases[] = {
        {"font.txt", gen, kUnknownEnding},
        {"fontgen.bin", gen, kUnknownEnding},
        {"Y", gen, kUnknownEnding},
        {"FONTGEN", gen, kOk},  // the ending is just the last letters
        {"x.fYi", FyFile(FontShape{}), kOk},
    };
    for (const auto& c : cases) {
        graphics::ResetFonts();
        // The content is a good font even where kUnknownEnding is expected, so the result can come
        // from the name alone.
        const std::string path = File(c.File, c.Content);
        EXPECT_EQ(SelectFont(3, path.c_str()), c.Expected) << c.File;
        // A null glyph pointer is what marks a slot as free, so it must go together with every
        // result other than kOk.
        EXPECT_EQ(Slot(3).Glyphs.IsNull(), c.Expected != kOk) << c.File;
    }
}

// Malformed files of every kind: each gives its result, the slot stays free
// (and takes a good font afterwards) and the DOS memory comes back.
TEST_F(FontsTest, MalformedFilesGiveTheirResultAndLeaveTheSlotFree) {
    // Keeps the first n bytes. The smaller of the two sizes is taken so that a large n cannot pad
    // the file with zeros.
    auto cut = [](Bytes b, size_t n) {
        b.resize(std::min(n, b.size()));
        return b;
    };
    // Replaces one byte of a copy, so calls can be nested to change several. The position must lie
    // inside the content; it is not checked.
    auto with = [](Bytes b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    const Bytes gen = GenFile(FontShape{});
    const Bytes esi = GenFile(FontShape{}, true);
    const Bytes set = SetFile(FontShape{});
    // 255 x 255 x 255 one-bit pixels are 16,581,375 bits, about 2 MB packed.
    FontShape huge;  // decodes to more than DOS memory holds
    huge.Width = 255;
    huge.Height = 255;
    huge.Count = 255;
    // Packed, 100 glyphs of 129 x 255 bits take 411,188 bytes. Unpacked, each row needs 17 bytes,
    // which makes 433,500. Either would fit below 640 KB alone, but not both at once, so the
    // second request is the one that fails.
    FontShape big;  // its bit stream fits, the glyph block next to it does not
    big.Width = 129;
    big.Height = 255;
    big.Count = 100;
    Bytes fyBigHeader = FyDecoded(FontShape{});
    // The eight bytes left are a complete decoded header with no glyph bits after it, so the
    // header passes and the glyphs are what is missing.
    fyBigHeader.resize(8);
    const Bytes fyHuge = FyEncode([&] {
        // Width, count and height come first, in that order. The content ends after the header, so
        // a result of kNoWorkMemory also shows that the memory is asked for before the lack of
        // glyph bits is noticed.
        Bytes d = {huge.Width, huge.Count, huge.Height, 0, 0, 0, 0, 0};
        return d;
    }());
    Bytes bigDecoded = {big.Width, big.Count, big.Height, 0, 0, 0, 0, 0};
    // Adding 7 before the division rounds a last partial byte up: 3,289,500 bits become 411,188
    // bytes. The stream has its full length, so a short file cannot be the cause of the failure.
    bigDecoded.resize(8 + (static_cast<size_t>(big.Count) * big.Width * big.Height + 7) / 8, 0x5A);
    // kShortHeader stands for headers with values that cannot work as well as for files that end
    // too early. The pairs of neighbouring sizes, such as 108 and 109 bytes for GEN or 343 and 344
    // for SET, mark where the result changes from kShortHeader to kShortGlyphs.
    const struct {
        const char* Name;
        const char* File;
        Bytes Content;
        int16_t Expected;
    } cases[] = {
        {"gen empty", "x.gen", {}, kShortHeader},
        {"gen header short", "x.gen", cut(gen, 108), kShortHeader},
        {"gen no characters", "x.gen", with(gen, 1, 0), kShortHeader},
        {"gen zero height", "x.gen", with(gen, 5, 0), kShortHeader},
        {"gen zero width", "x.gen", with(gen, 4, 0), kShortHeader},
        {"gen zero bytes per row", "x.gen", with(gen, 6, 0), kShortHeader},
        {"gen width beyond the row", "x.gen", with(gen, 4, 9), kShortHeader},
        {"gen rows beyond the glyph", "x.gen", with(gen, 8, 9), kShortHeader},
        {"gen glyphs short", "x.gen", cut(gen, gen.size() - 1), kShortGlyphs},
        {"gen no glyphs", "x.gen", cut(gen, 109), kShortGlyphs},
        {"gen glyph block too big", "x.gen", with(with(gen, 1, 255), 9, 0xFF), kNoGlyphMemory},
        {"esi first code wraps", "x.esi", with(esi, 2, 230), kShortHeader},
        {"esi glyphs short", "x.esi", cut(esi, esi.size() - 3), kShortGlyphs},
        {"set header short", "x.set", cut(set, 343), kShortHeader},
        {"set cell metric wraps", "x.set", with(set, 15, 0), kShortHeader},
        {"set first code wraps", "x.set", with(set, 17, 224), kShortHeader},
        {"set no characters", "x.set", with(set, 16, 0), kShortHeader},
        {"set zero bytes per row", "x.set", with(set, 21, 0), kShortHeader},
        {"set glyphs short", "x.set", cut(set, set.size() - 1), kShortGlyphs},
        {"set header only", "x.set", cut(set, 344), kShortGlyphs},
        {"fy empty", "x.fy", {}, kShortHeader},
        {"fy header short", "x.fy", cut(FyFile(FontShape{}), 5), kShortHeader},
        {"fy header only", "x.fy", FyEncode(fyBigHeader), kShortGlyphs},
        {"fy glyphs short", "x.fyi", cut(FyFile(FontShape{}), FyFile(FontShape{}).size() - 1),
         kShortGlyphs},
        {"fy zero width", "x.fy", FyEncode(with(FyDecoded(FontShape{}), 0, 0)), kShortHeader},
        {"fy no characters", "x.fy", FyEncode(with(FyDecoded(FontShape{}), 1, 0)), kShortHeader},
        {"fy run cut short", "x.fy",
         [] {
             // A whole header followed by one byte that decodes to the run marker, with nothing
             // after it to say what to repeat. The key goes by position in the file, so the size
             // before the append picks the key byte for the new one.
             Bytes b = FyDecoded(FontShape{});
             b.resize(8);
             Bytes e = FyEncode(b);
             e.push_back(graphics::kFyRunMarker ^ graphics::kFontKey[e.size() % 14]);
             return e;
         }(),
         kShortGlyphs},
        {"fy work buffer too big", "x.fy", fyHuge, kNoWorkMemory},
        {"fy glyph block too big", "x.fy", FyEncode(bigDecoded), kNoGlyphMemory},
    };
    // Measured once before all cases, so memory kept by one of them is reported there and cannot
    // become the new baseline.
    const uint16_t freeBefore = LargestFree();
    for (const auto& c : cases) {
        graphics::ResetFonts();
        const std::string path = File(c.File, c.Content);
        EXPECT_EQ(SelectFont(4, path.c_str()), c.Expected) << c.Name;
        EXPECT_TRUE(Slot(4).Glyphs.IsNull()) << c.Name;
        // Header fields must not reach the slot before the load has succeeded.
        EXPECT_EQ(Slot(4).CharacterCount, 0) << c.Name;
        EXPECT_EQ(graphics::AnyFontLoaded(), 0) << c.Name;
        EXPECT_EQ(LargestFree(), freeBefore) << c.Name;
    }
    // No reset here: the slot is used just as the last failed load left it.
    const std::string good = File("good.gen", gen);
    EXPECT_EQ(SelectFont(4, good.c_str()), kOk);
}

TEST_F(FontsTest, SetTableStopsAtTheEndOfTheHeader) {
    // 96 entries from byte 249 would take one byte past the header; one
    // first code further on, the table would start far beyond it.
    FontShape f;
    // With the table at byte 249, the 344-byte header has room for 95 entries, 0 to 94. More
    // characters than that are needed to reach the limit.
    f.Count = 100;
    f.First = 32;
    Bytes set = SetFile(f);
    ASSERT_EQ(SelectFont(0, File("t.set", set).c_str()), kOk);
    // The builder's values pass 255 here, so the expected byte is 294 - 256 = 38.
    EXPECT_EQ(Slot(0).Table[94], static_cast<uint8_t>(200 + 94));
    EXPECT_EQ(Slot(0).Table[95], 0);
    // Codes 152 to 251 still fit in a byte, so the header is accepted and the zero below comes
    // from the table limit.
    f.First = 32 + 120;
    ASSERT_EQ(SelectFont(1, File("u.set", SetFile(f)).c_str()), kOk);
    EXPECT_EQ(Slot(1).Table[0], 0);
}

TEST_F(FontsTest, PutTextAtCutsTheLineAtTheRightEdge) {
    platform::CpuRegisters mode;
    // Mode 12h, 640x480, has 80 columns and 30 rows of 8x16 text, which the columns and rows below
    // rely on.
    mode.Ax = 0x0012;
    Pc->Interrupt(0x10, mode);
    auto text = [&] {
        std::vector<VideoCall> t;
        for (const VideoCall& c : Calls) {
            // Keeps cursor placement (02h) and character output (0Eh) and ignores other video
            // calls, so the expected lists do not depend on them.
            if (c.Ah == 0x02 || c.Ah == 0x0E) t.push_back(c);
        }
        return t;
    };
    Calls.clear();
    // From column 78 there is room for two characters; the third would be at column 80 and is
    // dropped, not wrapped to the next line.
    EXPECT_EQ(graphics::PutTextAt("abc", 7, 78, 0), 0);
    EXPECT_EQ(text(), (std::vector<VideoCall>{{0x02, 0, 0, 0, 0, 78},
                                              {0x0E, 'a', 0, 7, 0, 0},
                                              {0x02, 0, 0, 0, 0, 79},
                                              {0x0E, 'b', 0, 7, 0, 0}}));
    const struct {
        const char* Name;
        const char* Text;
        int16_t Column, Row;
        // Two calls for each character written, so three characters give 6. From column -2 the
        // first two characters are skipped and only the third, at column 0, is written, which
        // gives 2.
        size_t Calls;
    } cases[] = {
        {"empty text", "", 0, 0, 0},
        {"null text", nullptr, 0, 0, 0},
        {"from the left edge", "xy", 0, 5, 4},
        {"starting past the edge", "abc", 80, 0, 0},
        {"before the line start", "abc", -2, 0, 2},
        // No row test of its own: the BIOS gets these and drops them.
        {"row above the screen", "abc", 0, -1, 6},
        {"row below the screen", "abc", 0, 30, 6},
        {"last row", "abc", 0, 29, 6},
    };
    for (const auto& c : cases) {
        Calls.clear();
        EXPECT_EQ(graphics::PutTextAt(c.Text, 7, c.Column, c.Row), 0) << c.Name;
        EXPECT_EQ(text().size(), c.Calls) << c.Name;
    }
}

}  // namespace

namespace {

// On the emulated VGA itself: the title text the charts write is the ROM
// glyphs, pixel for pixel, in the colour asked for, on black.
TEST(FontsOnTheAdapter, TextPixelsAreTheRomGlyphBits) {
    // A plain machine without the fixture's hook, so the font query is answered with a pointer to
    // real glyph bytes.
    platform::ScopedMachine pc;
    graphics::ResetGraphicsState();
    graphics::ResetFonts();
    graphics::InstallVgaDriver();
    graphics::SetVideoMode(graphics::kModeVga640x480, 2, 0);
    ASSERT_EQ(SelectFont(0, "VGA8X16"), kOk);
    const FontSlot& slot = Fonts().Slots[0];
    const uint32_t glyphs = (static_cast<uint32_t>(slot.Glyphs.Segment) << 4) + slot.Glyphs.Offset;
    const uint8_t* rom = platform::RomFont8x16().Glyphs;
    // From column 77 three characters fit. Code DBh lies in the upper half of the set and code 01h
    // below the printable ones, so both must be drawn as glyphs like any other.
    ASSERT_EQ(graphics::PutTextAt("A\xDB\x01z", 7, 77, 2), 0);  // 'z' falls off the line
    const char shown[] = "A\xDB\x01";
    for (int i = 0; i < 3; ++i) {
        // Where char is signed, DBh would be negative and index in front of the glyphs.
        const auto code = static_cast<uint8_t>(shown[i]);
        for (int row = 0; row < 16; ++row) {
            const uint8_t bits = pc->ReadLinear(glyphs + code * 16u + static_cast<uint32_t>(row));
            ASSERT_EQ(bits, rom[code * 16 + row]) << "glyph " << int(code) << " row " << row;
            for (int x = 0; x < 8; ++x) {
                // Character cells are 8 x 16 pixels: column 77 starts at x = 616, the third glyph
                // ends at x = 639, and text row 2 covers y = 32 to 47.
                const int16_t px = static_cast<int16_t>((77 + i) * 8 + x);
                const int16_t py = static_cast<int16_t>(2 * 16 + row);
                // Bit 7 is the leftmost pixel, so x = 0 tests bit 7 and x = 7 tests bit 0.
                EXPECT_EQ(graphics::ReadPixel(px, py), (bits >> (7 - x)) & 1 ? 7 : 0)
                    << "glyph " << int(code) << " at (" << px << ", " << py << ")";
            }
        }
    }
    // Nothing else on the row: the pixels left of the text stay black.
    for (int16_t y = 32; y < 48; ++y) {
        for (int16_t x = 0; x < 77 * 8; ++x)
            ASSERT_EQ(graphics::ReadPixel(x, y), 0) << x << ", " << y;
    }
    // The system ROM's 8x8 set is the first half of the adapter's.
    ASSERT_EQ(SelectFont(1, "IBMROM"), kOk);
    const FontSlot& system = Fonts().Slots[1];
    const uint32_t at = (static_cast<uint32_t>(system.Glyphs.Segment) << 4) + system.Glyphs.Offset;
    // 128 glyphs of 8 bytes, 1024 bytes in all.
    for (uint32_t i = 0; i < 128 * 8; ++i) {
        ASSERT_EQ(pc->ReadLinear(at + i), platform::RomFont8x8().Glyphs[i]) << i;
    }
}

}  // namespace
