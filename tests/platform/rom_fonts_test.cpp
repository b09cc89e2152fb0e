/*
 * Builds PSF1 and PSF2 console fonts in memory, byte by byte, and feeds them to the font parser,
 * the gunzip step and the code that turns a font into a 256-glyph code page 437 set. The builders
 * fill each glyph with its own index, so one byte of the result tells which glyph ended up where.
 * The failure tests start from a good file, damage one place and check that the output object
 * stays as it was. The last group loads real fonts from the system's console font directory and is
 * skipped where one of its three files is absent.
 */
#include "platform/rom_fonts.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

using platform::PsfFont;
using platform::PsfResult;

using Bytes = std::vector<uint8_t>;

// Appends the low byte first, so 32 becomes 20 00 00 00. Tests that patch a header byte rely on
// this order: the first byte of a field is its lowest.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The bytes come from the platform's own encoder. Tests that need malformed or hand-checked UTF-8
// write their bytes themselves.
void PutUtf8(Bytes& b, char32_t cp) {
    std::string s;
    platform::AppendUtf8(s, cp);
    b.insert(b.end(), s.begin(), s.end());
}

// Glyph g of a made-up font: every row holds g, so a copied glyph is
// recognisable by its index.
Bytes Glyphs(int count, int height) {
    Bytes b;
    // A row is one byte, so glyph 256 would hold 0 again. With height 16, glyph 2 fills bytes 32
    // to 47 with the value 2.
    for (int g = 0; g < count; ++g) b.insert(b.end(), static_cast<size_t>(height), g & 0xFF);
    return b;
}

// A PSF2 font of `count` 8-pixel glyphs; `table[g]` are the code points of
// glyph g (glyphs beyond the table get an empty entry).
Bytes Psf2(int count, int height, const std::vector<std::vector<char32_t>>& table) {
    // The tests patch fields by offset: header size at 8, flags at 12, glyph count at 16, bytes
    // per glyph at 20, height at 24 and width at 28. Glyph data starts at 32, so adding or
    // reordering a field here shifts what those patches hit.
    Bytes b = {0x72, 0xB5, 0x4A, 0x86};
    Put32(b, 0);                              // version
    Put32(b, 32);                             // header size
    Put32(b, table.empty() ? 0 : 1);          // flags: Unicode table
    Put32(b, static_cast<uint32_t>(count));   // glyphs
    Put32(b, static_cast<uint32_t>(height));  // bytes per glyph
    Put32(b, static_cast<uint32_t>(height));  // height
    Put32(b, 8);                              // width
    const Bytes g = Glyphs(count, height);
    b.insert(b.end(), g.begin(), g.end());
    // Without a table the file ends after the glyph data and the flag is 0. A caller can then set
    // byte 12 itself and append entries it has spelled out by hand.
    if (table.empty()) return b;
    for (int i = 0; i < count; ++i) {
        if (static_cast<size_t>(i) < table.size()) {
            for (char32_t cp : table[static_cast<size_t>(i)]) PutUtf8(b, cp);
        }
        // A glyph without code points still needs its terminator, because entries belong to glyphs
        // by position. FFh does not occur in UTF-8, so it cannot be mistaken for part of a
        // character.
        b.push_back(0xFF);
    }
    return b;
}

// A PSF1 font of 256 glyphs with a table: glyph g lists `codes[g]`.
Bytes Psf1(int height, const std::vector<std::vector<uint16_t>>& codes) {
    // The PSF1 header is four bytes: two of magic, a mode byte in which 2 announces a table, and
    // the glyph height. Glyph data therefore starts at offset 4, and no field holds the glyph
    // count.
    Bytes b = {0x36, 0x04, 0x02, static_cast<uint8_t>(height)};
    const Bytes g = Glyphs(256, height);
    b.insert(b.end(), g.begin(), g.end());
    for (int i = 0; i < 256; ++i) {
        if (static_cast<size_t>(i) < codes.size()) {
            for (uint16_t cp : codes[static_cast<size_t>(i)]) {
                // Entries are 16-bit values with the low byte first, so U+263A is stored as 3A 26.
                b.push_back(static_cast<uint8_t>(cp));
                b.push_back(static_cast<uint8_t>(cp >> 8));
            }
        }
        // The two bytes together are FFFFh, the 16-bit value that ends a glyph's entry.
        b.push_back(0xFF);
        b.push_back(0xFF);
    }
    return b;
}

Bytes Gzip(const Bytes& raw) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // wrapper.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // Room for the worst case lets the single deflate call below finish the stream. With too small
    // a buffer it would return Z_OK instead of Z_STREAM_END.
    Bytes out(deflateBound(&z, raw.size()) + 32);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Cuts the worst-case buffer down to the bytes written. The tests that trim the end of the
    // packed data depend on the trailer being last.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(Psf, Psf2WithTableMapsCodePointsToGlyphs) {
    // Glyph 1 is 'A' and U+0391 (sequences after FEh are ignored), glyph 2
    // is '☺' and also 'A' (the first glyph keeps 'A').
    Bytes data = Psf2(3, 16, {});
    // Offset 12 is the lowest byte of the flags field. The builder left it 0 because it was given
    // no table.
    data[12] = 1;  // flags: table follows
    // The entries are raw bytes so that the decoding is checked independently of the encoder: CE
    // 91 is U+0391 and E2 98 BA is U+263A. Glyph 0 gets an empty entry, which still has to be
    // counted for the next one to belong to glyph 1.
    for (Bytes entry : {Bytes{0xFF}, Bytes{'A', 0xCE, 0x91, 0xFE, 'x', 'y', 0xFF},
                        Bytes{0xE2, 0x98, 0xBA, 'A', 0xFF}}) {
        data.insert(data.end(), entry.begin(), entry.end());
    }
    PsfFont font;
    ASSERT_EQ(platform::ParsePsf(data, font), PsfResult::Ok);
    EXPECT_EQ(font.Width, 8);
    EXPECT_EQ(font.Height, 16);
    EXPECT_EQ(font.GlyphCount, 3);
    EXPECT_EQ(font.Unicode.at(U'A'), 1);
    EXPECT_EQ(font.Unicode.at(U'\u0391'), 1);
    EXPECT_EQ(font.Unicode.at(U'\u263A'), 2);
    EXPECT_EQ(font.Unicode.count(U'x'), 0u);
    // Row 5 of glyph 2 is byte 37 of the glyph data, and the builder put the glyph index there.
    EXPECT_EQ(font.Glyphs[2 * 16 + 5], 2);
}

TEST(Psf, Psf1WithTable) {
    PsfFont font;
    // FFFEh starts a sequence in a PSF1 entry, as FEh does in PSF2. Glyph 2 therefore keeps 'A',
    // while the 'B' after the marker maps to nothing.
    ASSERT_EQ(platform::ParsePsf(Psf1(8, {{}, {0x263A}, {'A', 0xFFFE, 'B'}}), font), PsfResult::Ok);
    EXPECT_EQ(font.GlyphCount, 256);
    EXPECT_EQ(font.Height, 8);
    EXPECT_EQ(font.Unicode.at(U'\u263A'), 1);
    EXPECT_EQ(font.Unicode.at(U'A'), 2);
    EXPECT_EQ(font.Unicode.count(U'B'), 0u);  // part of a sequence
}

TEST(Psf, MalformedFilesAreRejectedAndLeaveTheFontAlone) {
    // This file is 72 bytes: 32 of header, 4 x 8 of glyphs and a table of four two-byte entries
    // starting at offset 64. The PSF1 file below has its table at 4 + 256 x 14 = 3588.
    const Bytes good2 = Psf2(4, 8, {{U'a'}, {U'b'}, {U'c'}, {U'd'}});
    const Bytes good1 = Psf1(14, {{U'a'}});
    // Both helpers take the file by value, so each case damages a fresh copy and the good files
    // stay usable for the next one.
    auto with = [](Bytes b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    auto cut = [](Bytes b, size_t n) {
        b.resize(n);
        return b;
    };
    // Some patches are chosen for their arithmetic. 7Fh at offset 9 makes the header size 7F20h,
    // far beyond 72 bytes. 40h at offset 19 makes the glyph count 40000004h; times 8 bytes that
    // wraps to 32 in 32-bit arithmetic, exactly the glyph data present, so a narrow multiplication
    // would let it through. C0h is not a valid UTF-8 lead byte.
    const struct {
        const char* Name;
        Bytes Data;
        PsfResult Expected;
    } cases[] = {
        {"empty", {}, PsfResult::TooShort},
        {"three bytes", {0x72, 0xB5, 0x4A}, PsfResult::TooShort},
        {"psf1 magic only", {0x36, 0x04}, PsfResult::TooShort},
        {"not a font", {'h', 'e', 'l', 'l', 'o'}, PsfResult::BadMagic},
        {"psf2 header cut", cut(good2, 31), PsfResult::TooShort},
        {"psf2 header size beyond the file", with(good2, 9, 0x7F), PsfResult::BadHeader},
        {"psf2 header size below 32", with(good2, 8, 16), PsfResult::BadHeader},
        {"psf2 no glyphs", with(good2, 16, 0), PsfResult::BadHeader},
        {"psf2 glyph count huge", with(good2, 19, 0x40), PsfResult::BadHeader},
        {"psf2 char size not rows x height", with(good2, 20, 9), PsfResult::BadHeader},
        {"psf2 zero width", with(good2, 28, 0), PsfResult::BadHeader},
        {"psf2 zero height", with(good2, 24, 0), PsfResult::BadHeader},
        {"psf2 glyphs cut", cut(good2, 32 + 4 * 8 - 1), PsfResult::TruncatedGlyphs},
        {"psf2 table cut", cut(good2, good2.size() - 1), PsfResult::BadUnicodeTable},
        {"psf2 bad utf-8 lead", with(good2, 32 + 32, 0xC0), PsfResult::BadUnicodeTable},
        {"psf2 bad utf-8 continuation",
         [&] {
             Bytes b = good2;
             b[64] = 0xE2;  // needs two continuation bytes, gets 0xFF
             return b;
         }(),
         PsfResult::BadUnicodeTable},
        {"psf1 zero height", with(good1, 3, 0), PsfResult::BadHeader},
        {"psf1 glyphs cut", cut(good1, 4 + 256 * 14 - 1), PsfResult::TruncatedGlyphs},
        {"psf1 table cut", cut(good1, good1.size() - 1), PsfResult::BadUnicodeTable},
    };
    for (const auto& c : cases) {
        PsfFont font;
        // A marker value no case contains. If it survives and the glyphs stay empty, a failed
        // parse has not stored a half-read header in the caller's font.
        font.Height = 99;
        EXPECT_EQ(platform::ParsePsf(c.Data, font), c.Expected) << c.Name;
        EXPECT_EQ(font.Height, 99) << c.Name;
        EXPECT_TRUE(font.Glyphs.empty()) << c.Name;
    }
}

TEST(Psf, GunzipRoundTripAndCorruptInput) {
    const Bytes raw = Psf2(2, 8, {{U'a'}, {U'b'}});
    const Bytes packed = Gzip(raw);
    Bytes out;
    ASSERT_TRUE(platform::Gunzip(packed, out, 1 << 20));
    EXPECT_EQ(out, raw);

    // One buffer goes through the four failing calls, so its contents at the end show that none of
    // them left partial output behind.
    Bytes kept = {1, 2, 3};
    // The gzip trailer is 8 bytes, so dropping 12 also removes the last 4 bytes before it and the
    // stream cannot end properly.
    EXPECT_FALSE(platform::Gunzip(Bytes(packed.begin(), packed.end() - 12), kept, 1 << 20));
    EXPECT_FALSE(platform::Gunzip(raw, kept, 1 << 20));  // not gzip at all
    EXPECT_FALSE(platform::Gunzip({}, kept, 1 << 20));
    // The unpacked file is 52 bytes, so a limit of 51 is the closest one that has to fail.
    EXPECT_FALSE(platform::Gunzip(packed, kept, raw.size() - 1));  // over the limit
    EXPECT_EQ(kept, (Bytes{1, 2, 3}));
}

TEST(RomFontSets, Cp437CodesGoThroughUnicodeAndMissingOnesAreBoxes) {
    // Glyph 1 is the smiley (code 1), glyph 2 'A' (code 41h), glyph 3 the
    // full block (code DBh); nothing else is in the font.
    PsfFont font;
    ASSERT_EQ(platform::ParsePsf(Psf2(4, 14, {{}, {U'\u263A'}, {U'A'}, {U'\u2588'}}), font),
              PsfResult::Ok);
    // A set is 256 glyphs back to back in code order, one byte per row. 'A' is code 65, so its 14
    // rows start at byte 910.
    std::vector<uint8_t> set(256 * 14);
    const int missing = platform::BuildCp437Set(font, 14, set);
    // 256 codes less the three the font maps. The space counts as missing too, since this font has
    // no entry for it.
    EXPECT_EQ(missing, 253);
    auto glyph = [&](int code) {
        return Bytes(set.begin() + code * 14, set.begin() + code * 14 + 14);
    };
    EXPECT_EQ(glyph(0x01), Bytes(14, 1));
    EXPECT_EQ(glyph('A'), Bytes(14, 2));
    EXPECT_EQ(glyph(0xDB), Bytes(14, 3));
    Bytes box(14);
    platform::DrawMissingGlyph(14, box);
    EXPECT_EQ(glyph('B'), box);

    // A font of another height gives boxes throughout.
    std::vector<uint8_t> other(256 * 8);
    // The font's glyphs are 14 rows high and 8 are asked for. They are neither cropped nor scaled,
    // so the three known characters are missing as well.
    EXPECT_EQ(platform::BuildCp437Set(font, 8, other), 256);
}

TEST(RomFontSets, MissingGlyphIsAHollowBoxInsideTheCell) {
    for (int height : {8, 14, 16}) {
        Bytes g(static_cast<size_t>(height));
        platform::DrawMissingGlyph(height, g);
        // The first and last rows with a lit pixel. For a blank glyph both stay -1, which the
        // first assertion below catches before they are used as indexes.
        int top = -1, bottom = -1;
        for (int row = 0; row < height; ++row) {
            if (g[static_cast<size_t>(row)] == 0) continue;
            if (top < 0) top = row;
            bottom = row;
        }
        ASSERT_GT(top, 0) << height;
        ASSERT_LT(bottom, height - 1) << height;
        // 7Eh lights the six middle pixels and 42h in the rows between lights the two ends of that
        // span. The outer column on each side stays dark, so neighbouring boxes do not touch.
        EXPECT_EQ(g[static_cast<size_t>(top)], 0x7E) << height;
        EXPECT_EQ(g[static_cast<size_t>(bottom)], 0x7E) << height;
        for (int row = top + 1; row < bottom; ++row) {
            EXPECT_EQ(g[static_cast<size_t>(row)], 0x42) << height << " row " << row;
        }
    }
}

TEST(RomFontSets, MissingFilesGiveBoxesAndOneWarningNamingThePackages) {
    platform::RomFontSets sets;
    // A missing directory is not an error for the caller: the sets are still filled, and the
    // problem shows in the counts and the warning text.
    platform::LoadRomFontSets("/nonexistent-korvelan-fonts", sets);
    EXPECT_EQ(sets.Missing8x8, 256);
    EXPECT_EQ(sets.Missing8x14, 256);
    EXPECT_EQ(sets.Missing8x16, 256);
    EXPECT_NE(sets.Warning.find("console-setup-linux"), std::string::npos) << sets.Warning;
    EXPECT_NE(sets.Warning.find("console-data"), std::string::npos) << sets.Warning;
}

TEST(RomFontSets, ReadsGzippedFontsFromADirectory) {
    // Only the 8x16 file is present (and is synthetic): the warning names
    // just the other package.
    const auto dir = std::filesystem::temp_directory_path() / "korvelan-rom-fonts-test";
    std::filesystem::create_directories(dir);
    std::vector<std::vector<char32_t>> table(256);
    // The other 255 glyphs keep empty entries, so 'A' is the one code that can be found.
    table['A'] = {U'A'};
    const Bytes packed = Gzip(Psf2(256, 16, table));
    // The temporary stream is closed at the end of this statement, which flushes the file before
    // the loader opens it.
    std::ofstream(dir / "default8x16.psf.gz", std::ios::binary)
        .write(reinterpret_cast<const char*>(packed.data()),
               static_cast<std::streamsize>(packed.size()));
    platform::RomFontSets sets;
    platform::LoadRomFontSets(dir.string(), sets);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(sets.Missing8x16, 255);
    // Row 7 of code 65 is byte 1047, and it holds 65 because the glyph was built from its own
    // index.
    EXPECT_EQ(sets.Glyphs8x16['A' * 16 + 7], 'A');
    EXPECT_EQ(sets.Warning.find("console-data"), std::string::npos) << sets.Warning;
    EXPECT_NE(sets.Warning.find("console-setup-linux"), std::string::npos) << sets.Warning;
}

// The installed Debian fonts, where the machine has them.
class InstalledFonts : public ::testing::Test {
  protected:
    // A skip returns from here and keeps the test body from running, so the tests below can assume
    // that the three files were found. The sets are loaded afresh for each test.
    void SetUp() override {
        for (const char* f : {"default8x16.psf.gz", "Uni2-VGA8.psf.gz", "Uni2-VGA14.psf.gz"}) {
            if (!std::filesystem::exists(std::string(platform::kConsoleFontDirectory) + "/" + f)) {
                GTEST_SKIP() << f << " not installed (Debian console-data / console-setup-linux)";
            }
        }
        platform::LoadRomFontSets(platform::kConsoleFontDirectory, Sets);
    }
    platform::RomFontSets Sets;
};

// Counts the lit pixels of a glyph whose rows are one byte each, so a full 8x16 cell gives 128.
int Lit(const uint8_t* glyph, int height) {
    int n = 0;
    for (int r = 0; r < height; ++r) n += __builtin_popcount(glyph[r]);
    return n;
}

TEST_F(InstalledFonts, EverySetLoadsWithoutWarningAndThe8x16IsComplete) {
    EXPECT_EQ(Sets.Warning, "");
    EXPECT_EQ(Sets.Missing8x16, 0);
    // The two console-setup fonts lack a handful of the code page's symbols.
    EXPECT_GT(Sets.Missing8x8, 0);
    EXPECT_LT(Sets.Missing8x8, 12);
    EXPECT_GT(Sets.Missing8x14, 0);
    EXPECT_LT(Sets.Missing8x14, 12);
}

TEST_F(InstalledFonts, Cp437CodesGetTheirOwnGlyphs) {
    const uint8_t* g16 = Sets.Glyphs8x16.data();
    // 00h and 20h are blank, DBh the full block, DCh the lower half block.
    EXPECT_EQ(Lit(g16, 16), 0);
    EXPECT_EQ(Lit(g16 + 0x20 * 16, 16), 0);
    EXPECT_EQ(Lit(g16 + 0xDB * 16, 16), 16 * 8);
    EXPECT_EQ(g16[0xDC * 16], 0x00);
    EXPECT_EQ(g16[0xDC * 16 + 15], 0xFF);
    // Half of the cell is 64 pixels. The tolerance of 8 allows the edge to lie one row higher or
    // lower.
    EXPECT_NEAR(Lit(g16 + 0xDC * 16, 16), 8 * 8, 8);
    // Distinct symbols at distinct codes: smiley, 'A', 'a', the box corner.
    const struct {
        const uint8_t* Set;
        int H;
    } sets[] = {{g16, 16}, {Sets.Glyphs8x8.data(), 8}, {Sets.Glyphs8x14.data(), 14}};
    for (const auto& [set, h] : sets) {
        // The lambda captures structured bindings, which needs C++20.
        auto glyph = [&](int c) { return Bytes(set + c * h, set + c * h + h); };
        EXPECT_NE(glyph(0x01), glyph(0x02)) << h;
        EXPECT_NE(glyph('A'), glyph('a')) << h;
        EXPECT_NE(glyph(0xC9), glyph(0xBB)) << h;
        EXPECT_GT(Lit(set + 'A' * h, h), 8) << h;
        EXPECT_EQ(Lit(set + 0xDB * h, h), 8 * h) << h;
    }
}

TEST_F(InstalledFonts, TheSymbolsTheConsoleSetupFontsLackAreBoxes) {
    Bytes box8(8), box14(14);
    platform::DrawMissingGlyph(8, box8);
    platform::DrawMissingGlyph(14, box14);
    // ► ◄ ₧ ⌐ ∞ ∩ ≡ ⁿ: code page 437's 10h 11h 9Eh A9h ECh EFh F0h FCh.
    int boxes = 0;
    for (int c : {0x10, 0x11, 0x9E, 0xA9, 0xEC, 0xEF, 0xF0, 0xFC}) {
        boxes +=
            Bytes(Sets.Glyphs8x14.begin() + c * 14, Sets.Glyphs8x14.begin() + c * 14 + 14) == box14;
    }
    // At most eight boxes can be counted here, so equality also shows that no further code is
    // missing from the 8x14 set.
    EXPECT_EQ(boxes, Sets.Missing8x14);
    EXPECT_EQ(Bytes(Sets.Glyphs8x8.begin() + 'A' * 8, Sets.Glyphs8x8.begin() + 'A' * 8 + 8) == box8,
              false);
}

}  // namespace
