#include <gtest/gtest.h>

#include <string>

#include "vprint/stream_builders.h"

namespace {

using vprint::Family;
using vprint_test::Bytes;
using vprint_test::Dots;
using vprint_test::From;
using vprint_test::Read;
using vprint_test::Stream;
using DotList = std::vector<std::pair<int, int>>;

TEST(PclRaster, RowsGoDownOneRasterRowEachAndShortRowsAreWhiteToTheRight) {
    Stream s;
    s.Esc("*t100R").PclRow({0x80, 0x01}).PclRow({}).PclRow({0xC0}).Esc("E");
    vprint::ReadSummary summary;
    const auto pages = Read(s, Family::kPcl, &summary);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].XDpi(), 100);
    EXPECT_EQ(pages[0].YDpi(), 100);
    // The third row is one byte: dots 2 to 15 stay white though the first
    // row had dot 15.
    EXPECT_EQ(Dots(pages[0], From::kPcl), (DotList{{0, 0}, {15, 0}, {0, 2}, {1, 2}}));
    EXPECT_EQ(summary.SkippedBytes, 0u);
    EXPECT_FALSE(summary.Truncated);
}

TEST(PclRaster, TheProgramsDumpPutsThePictureAtItsMarginsOnLetterPaper) {
    // 20 blank rows, then rows of 10 margin bytes and the pixels: pixel
    // (0, 0) and (639, 479) of the screen.
    Stream s;
    s.Esc("*t100R");
    for (int i = 0; i < 20; ++i) s.PclRow({0});
    for (int y = 0; y < 480; ++y) {
        Bytes row;
        if (y == 0) row = Bytes(10, 0), row.push_back(0x80);
        if (y == 479) row = Bytes(89, 0), row.push_back(0x01);
        s.PclRow(row);
    }
    s.Esc("&l1X").Esc("*rB").Esc("E");
    const auto pages = Read(s, Family::kAuto);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].PaperSize().Name, "letter");
    EXPECT_EQ(pages[0].Width(), 850);
    EXPECT_EQ(pages[0].Height(), 1100);
    EXPECT_EQ(Dots(pages[0], From::kPcl), (DotList{{80, 20}, {719, 499}}));
    EXPECT_EQ(pages[0].Copies, 1);
}

TEST(PclRaster, ResolutionSetsTheDotSize) {
    struct Case {
        int Dpi;
        int GridDpi;
    };
    for (const Case& c :
         {Case{75, 75}, Case{100, 100}, Case{150, 150}, Case{300, 300}, Case{600, 600}}) {
        Stream s;
        s.Esc("*t" + std::to_string(c.Dpi) + "R").PclRow({}).PclRow({0x40});
        const auto pages = Read(s, Family::kPcl);
        ASSERT_EQ(pages.size(), 1u) << c.Dpi;
        EXPECT_EQ(pages[0].XDpi(), c.GridDpi);
        EXPECT_EQ(Dots(pages[0], From::kPcl), (DotList{{1, 1}})) << c.Dpi;
        EXPECT_NEAR(pages[0].Width(), 8.5 * c.Dpi, 0.5);
    }
}

TEST(PclRaster, AResolutionItCannotPrintIsSkippedAndDefaultsTo75) {
    Stream s;
    // The refused command must not take the row down with it: the dot still makes a page.
    s.Esc("*t123R").PclRow({0x80});
    vprint::ReadSummary summary;
    const auto pages = Read(s, Family::kPcl, &summary);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].XDpi(), 75);
    EXPECT_EQ(summary.SkippedBytes, 7u);  // ESC * t 1 2 3 R
}

TEST(PclRaster, ResolutionDoesNotChangeInsideRasterGraphics) {
    Stream s;
    // Spelled out rather than built with PclRow, because the 300 has to arrive between the start
    // of raster graphics and the row data.
    s.Esc("*t100R").Esc("*r0A").Esc("*t300R").Esc("*b1W").Raw({0x80}).Esc("*rB");
    const auto pages = Read(s, Family::kPcl);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].XDpi(), 100);
}

TEST(PclRaster, TwoResolutionsOnOnePageShareTheFinerGrid) {
    // From the top margin, 1/2 inch down, a whole number of dots at either
    // resolution.
    Stream s;
    s.Esc("*p0Y").Esc("*t100R").PclRow({0x80}).Esc("*t300R").PclRow({0x80});
    const auto pages = Read(s, Family::kPcl);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].XDpi(), 300);
    // The 100 dpi dot covers 3 x 3 fine dots; the next row starts 1/100 inch
    // down, at fine row 3.
    EXPECT_EQ(Dots(pages[0]), (DotList{{75, 150},
                                       {76, 150},
                                       {77, 150},
                                       {75, 151},
                                       {76, 151},
                                       {77, 151},
                                       {75, 152},
                                       {76, 152},
                                       {77, 152},
                                       {75, 153}}));
}

TEST(PclRaster, CopiesStayWithTheirPageAndResetReturnsToOne) {
    Stream s;
    // The copy count comes after the row and still applies to it, as the page is not ejected until
    // the reset.
    s.Esc("*t100R").PclRow({0x80}).Esc("&l5X").Esc("*rB").Esc("E");
    s.Esc("*t100R").PclRow({0x80}).Esc("E");
    const auto pages = Read(s, Family::kPcl);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].Copies, 5);
    EXPECT_EQ(pages[1].Copies, 1);
}

TEST(PclRaster, ResetEjectsOnlyAPageThatHasGraphics) {
    struct Case {
        const char* Name;
        // The builder itself is kept; it converts to its byte vector when passed to Read. Each
        // chain returns a reference to a temporary, which is copied in here before the temporary
        // ends.
        Stream Bytes;
        size_t Pages;
    };
    Case cases[] = {
        {"reset alone", Stream().Esc("E"), 0},
        {"resets around nothing", Stream().Esc("E").Esc("*t100R").Esc("E").Esc("E"), 0},
        // A black screen: rows without a single dot are still a printed page.
        {"empty rows", Stream().Esc("E").PclRow({}).PclRow({0}).Esc("E").Esc("E"), 1},
        {"two pages", Stream().PclRow({1}).Esc("E").PclRow({1}).Esc("E"), 2},
        {"no reset at the end", Stream().PclRow({1}).Esc("E").PclRow({1}), 2},
        {"form feed ejects even a clean page", Stream().Text("\f\f"), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.Bytes, Family::kPcl).size(), c.Pages) << c.Name;
    }
}

TEST(PclRaster, PageSizeCommandChoosesThePaper) {
    struct Case {
        int Code;
        const char* Name;
        double Width, Height;
    };
    for (const Case& c :
         {Case{2, "letter", 8.5, 11}, Case{3, "legal", 8.5, 14},
          Case{26, "A4", 210 / 25.4, 297 / 25.4}, Case{27, "A3", 297 / 25.4, 420 / 25.4}}) {
        Stream s;
        s.Esc("E").Esc("&l" + std::to_string(c.Code) + "A").Esc("*t100R").PclRow({0x80}).Esc("E");
        const auto pages = Read(s, Family::kPcl);
        ASSERT_EQ(pages.size(), 1u) << c.Name;
        EXPECT_EQ(pages[0].PaperSize().Name, c.Name);
        // Equal to within a few units in the last place, so A4 has to be 210 / 25.4 = 8.2677...
        // inches; a rounded 8.27 would fail.
        EXPECT_DOUBLE_EQ(pages[0].PaperSize().WidthInches, c.Width);
        EXPECT_DOUBLE_EQ(pages[0].PaperSize().HeightInches, c.Height);
    }
    // The reset brings letter paper back; a size change ejects the sheet.
    Stream s;
    s.Esc("&l26A").PclRow({1}).Esc("&l3A").PclRow({1}).Esc("E").PclRow({1});
    const auto pages = Read(s, Family::kPcl);
    // The size change ejects the first sheet, the reset the second, and the end of the stream the
    // third.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].PaperSize().Name, "A4");
    EXPECT_EQ(pages[1].PaperSize().Name, "legal");
    EXPECT_EQ(pages[2].PaperSize().Name, "letter");
}

TEST(PclRaster, UnknownBytesAndCommandsAreSkippedAndCounted) {
    Stream s;
    s.Esc("E").Text("hi").Esc("(10U").Esc("&k2G").Esc("*c5W").Text("\x1b*rA").Esc("9");
    s.Esc("*t100R").PclRow({0x80});
    vprint::ReadSummary summary;
    const auto pages = Read(s, Family::kPcl, &summary);
    ASSERT_EQ(pages.size(), 1u);
    // "hi" 2, ESC ( 1 0 U 5, ESC & k 2 G 5, ESC * c 5 W and its 5 data bytes
    // (the next five: ESC * r A and ESC) 10, then "9" 1.
    EXPECT_EQ(summary.SkippedBytes, 2u + 5u + 5u + 10u + 1u);
    EXPECT_EQ(Dots(pages[0], From::kPcl), (DotList{{0, 0}}));
}

TEST(PclRaster, CombinedCommandsOfOneGroupAreAllCarriedOut) {
    Stream s;
    // The lower-case r ends the resolution command but keeps the sequence open until a capital
    // letter, so 100 has to take effect without a capital R.
    s.Esc("*t100r0A").Esc("*b1W").Raw({0x80}).Esc("*rB");
    vprint::ReadSummary summary;
    const auto pages = Read(s, Family::kPcl, &summary);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].XDpi(), 100);
    EXPECT_EQ(summary.SkippedBytes, 0u);
}

TEST(PclRaster, RunLengthAndPackedRowsUnpack) {
    Stream s;
    s.Esc("*t100R").Esc("*b1M").PclRow({1, 0xFF});   // 0xFF twice
    s.Esc("*b2M").PclRow({0xFF, 0x80, 0x00, 0x01});  // 0x80 twice, then 0x01 once
    const auto pages = Read(s, Family::kPcl);
    ASSERT_EQ(pages.size(), 1u);
    DotList expected;
    for (int x = 0; x < 16; ++x) expected.emplace_back(x, 0);
    expected.insert(expected.end(), {{0, 1}, {8, 1}, {23, 1}});
    EXPECT_EQ(Dots(pages[0], From::kPcl), expected);
}

TEST(PclRaster, ATruncatedStreamEndsItsPageWithWhatArrived) {
    struct Case {
        const char* Name;
        Stream Bytes;
        DotList Dots;
        uint64_t Skipped;  // the cut-off command, unless it printed something
    };
    Case cases[] = {
        {"row cut short",
         Stream().Esc("*t100R").Esc("*r0A").Esc("*b10W").Raw({0x80, 0, 0x01}),
         {{0, 0}, {23, 0}},
         0},
        {"inside the count", Stream().PclRow({0x80}).Esc("*b1"), {{0, 0}}, 4},
        {"after the escape", Stream().PclRow({0x80}).Raw({27}), {{0, 0}}, 1},
        {"inside the group", Stream().PclRow({0x80}).Esc("*"), {{0, 0}}, 2},
        {"unknown data cut short", Stream().PclRow({0x80}).Esc("*c9W").Raw({1, 2}), {{0, 0}}, 7},
        {"huge count",
         Stream().PclRow({0x80}).Esc("*b99999999999999999W").Raw({0xFF}),
         {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}},
         0},
    };
    for (const Case& c : cases) {
        vprint::ReadSummary summary;
        const auto pages = Read(c.Bytes, Family::kPcl, &summary);
        ASSERT_EQ(pages.size(), 1u) << c.Name;
        EXPECT_TRUE(summary.Truncated) << c.Name;
        EXPECT_EQ(Dots(pages[0], From::kPcl), c.Dots) << c.Name;
        EXPECT_EQ(summary.SkippedBytes, c.Skipped) << c.Name;
    }
}

TEST(PclRaster, RowsPastThePaperAreClippedNotStored) {
    Stream s;
    s.Esc("*t75R").Esc("*r0A").Esc("*b100W").Raw(Bytes(100, 0xFF));  // 800 dots, 10.7 inch
    for (int i = 0; i < 900; ++i) s.Esc("*b1W").Raw({0x80});         // 12 inches down
    const auto pages = Read(s, Family::kPcl);
    ASSERT_EQ(pages.size(), 1u);
    // At the logical page's right edge, 8 1/4 inches across, and 1/8 inch
    // above the bottom of the sheet.
    const auto box = pages[0].InkedBox();
    EXPECT_EQ(box.X1, 618);
    EXPECT_EQ(box.Y1, 815);
}

// Runs that reach past the paper are cut at its edge while they are
// unpacked; the row's count still takes every byte it names, so the next
// row and command are read where they are.
TEST(PclRaster, RunsPastThePaperEdgeAreCutAndTheRowCountStillHolds) {
    struct Case {
        const char* Name;
        int Mode;
        Bytes Row;
    };
    Bytes pairs, repeats, plain(200, 0xFF);
    for (int i = 0; i < 4000; ++i) pairs.insert(pairs.end(), {0xFF, 0xFF});
    for (int i = 0; i < 4000; ++i) repeats.insert(repeats.end(), {0x81, 0xFF});
    const Case cases[] = {
        {"run-length pairs", 1, pairs},
        {"packed repeats", 2, repeats},
        {"plain bytes", 0, plain},
    };
    for (const Case& c : cases) {
        Stream s;
        s.Esc("*t100R").Esc("*r0A").Esc("*b" + std::to_string(c.Mode) + "M");
        s.Esc("*b" + std::to_string(c.Row.size()) + "W").Raw(c.Row);
        // The next row, unpacked the same way: one dot at the left.
        s.Esc("*b" + std::to_string(c.Mode == 0 ? 1 : 2) + "W");
        if (c.Mode == 0) s.Raw({0x80});
        if (c.Mode == 1) s.Raw({0, 0x80});
        if (c.Mode == 2) s.Raw({0, 0x80});
        s.Esc("*rB").Esc("E");
        vprint::ReadSummary summary;
        const auto pages = Read(s, Family::kPcl, &summary);
        ASSERT_EQ(pages.size(), 1u) << c.Name;
        EXPECT_EQ(summary.SkippedBytes, 0u) << c.Name;
        // The whole width of the logical page: 8 inches from 1/4 inch in,
        // on the first line (the second row 1/100 inch lower).
        const auto box = pages[0].InkedBox();
        EXPECT_EQ(box.X0, 25) << c.Name;
        EXPECT_EQ(box.X1, 825) << c.Name;
        EXPECT_EQ(box.Y1, 64) << c.Name;
        EXPECT_EQ(pages[0].Dot(824, 62), vprint::kInkBlack) << c.Name;
        EXPECT_EQ(pages[0].Dot(25, 63), vprint::kInkBlack) << c.Name;
        EXPECT_EQ(pages[0].Dot(26, 63), 0) << c.Name;
    }
}

// Rows of runs far below the paper are read and dropped.
TEST(PclRaster, RunsBelowThePaperAreDropped) {
    Stream s;
    s.Esc("*t100R").Esc("*r0A").Esc("*b1M");
    for (int row = 0; row < 1500; ++row) s.Esc("*b4W").Raw({0xFF, 0xFF, 0xFF, 0xFF});
    vprint::ReadSummary summary;
    const auto pages = Read(s.Esc("E"), Family::kPcl, &summary);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].InkedBox().Y1, 1087);  // 1/8 inch above the bottom
    EXPECT_EQ(pages[0].InkedBox().X1, 825);   // the logical page's right edge
}

TEST(PclRaster, AutoDetectionTellsPclFromEpson) {
    struct Case {
        const char* Name;
        Bytes Start;
        Family Expected;
    };
    const Case cases[] = {
        {"reset", {27, 'E'}, Family::kPcl},
        {"resolution", {27, '*', 't', '1'}, Family::kPcl},
        {"paper size", {27, '&', 'l', '2', '6', 'A'}, Family::kPcl},
        {"epson user characters", {27, '&', 0, 65, 65}, Family::kEpson},
        {"universal exit", {27, '%', '-', '1'}, Family::kPcl},
        {"epson bit image mode", {27, '*', 1, 4, 0}, Family::kEpson},
        {"epson line spacing", {27, 'A', 8}, Family::kEpson},
        {"empty", {}, Family::kEpson},
        {"text", {'a', 'b', 'c'}, Family::kEpson},
    };
    for (const Case& c : cases) EXPECT_EQ(vprint::DetectFamily(c.Start), c.Expected) << c.Name;
}

}  // namespace
