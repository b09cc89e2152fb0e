#include <gtest/gtest.h>

#include <algorithm>

#include "vprint/stream_builders.h"

namespace {

using vprint::Family;
using vprint_test::Bytes;
using vprint_test::Dots;
using vprint_test::From;
using vprint_test::Read;
using vprint_test::Stream;
using DotList = std::vector<std::pair<int, int>>;

// The top row of dots of the second band: where the line feed took the head.
int SecondBandLine(const Stream& s, Family family) {
    const auto pages = Read(s, family);
    EXPECT_EQ(pages.size(), 1u);
    if (pages.empty()) return -1;
    const auto dots = Dots(pages[0], From::kDotMatrix);
    EXPECT_EQ(dots.size(), 2u);
    return dots.size() == 2 ? dots[1].second : -1;
}

TEST(DotMatrixSpacing, EpsonAndIbmReadEscAAndEsc2Differently) {
    // Adds a single top-pin column and returns the head to the left. It returns the stream itself
    // so that the commands that follow can be chained on.
    const auto band = [](Stream& s) -> Stream& { return s.BitImage('K', {0x80}).Text("\r"); };
    struct Case {
        const char* Name;
        Stream Bytes;
        int Epson, Ibm;  // line of the second band, in 1/72 inch
        int Auto;        // Epson's, until an ESC 2 after ESC A shows IBM's
    };
    // These streams stop after the line feed; the loop over the cases adds the second band, whose
    // position shows how far the feed went.
    Stream setOnly, setAndApply, applyOnly, ibmDump, reset;
    band(setOnly.Raw({27, 'A', 8})).Text("\n");
    band(setAndApply.Raw({27, 'A', 8}));
    setAndApply.Raw({27, '2'}).Text("\n");
    band(applyOnly.Raw({27, '2'})).Text("\n");
    // The IBM dump's own order: ESC A 8 first, ESC 2 after each band.
    band(ibmDump.Raw({27, 'A', 8}));
    ibmDump.Raw({27, '2'}).Text("\n\r");
    band(reset.Raw({27, 'A', 8, 27, '@'})).Text("\n");
    Case cases[] = {
        // Epson sets 8/72 at once; IBM only stores it and keeps 1/6 inch.
        {"ESC A 8", setOnly, 8, 12, 8},
        // Epson's ESC 2 is 1/6 inch; IBM's applies the stored 8/72.
        {"ESC A 8 then ESC 2", setAndApply, 12, 8, 8},
        {"ESC 2 alone", applyOnly, 12, 12, 12},
        {"ESC @ restores 1/6 inch", reset, 12, 12, 12},
        {"the IBM dump's order", ibmDump, 12, 8, 8},
    };
    for (Case& c : cases) {
        // Changes the case's own stream, which is why neither the array nor the loop variable is
        // const.
        band(c.Bytes);
        // A line number equals the feed in 1/72 inch, since the grid has 72 rows to the inch: 8
        // for the short feed, 12 for 1/6 inch.
        EXPECT_EQ(SecondBandLine(c.Bytes, Family::kEpson), c.Epson) << c.Name;
        EXPECT_EQ(SecondBandLine(c.Bytes, Family::kIbm), c.Ibm) << c.Name;
        EXPECT_EQ(SecondBandLine(c.Bytes, Family::kAuto), c.Auto) << c.Name;
    }
}

TEST(DotMatrixSpacing, TheProgramsDumpsLayTheirBandsEdgeToEdgeOnEitherPrinter) {
    for (const Family family : {Family::kEpson, Family::kIbm}) {
        Stream s;
        s.Raw({27, 'A', 8});
        for (int b = 0; b < 80; ++b) {
            s.BitImage('K', Bytes(480, 0x81)).Text("\r");
            if (family == Family::kIbm) s.Raw({27, '2'});
            s.Text("\n\r");
        }
        if (family == Family::kIbm) s.Raw({27, 'A', 12, 27, '2'});
        s.Text("\f");
        vprint::ReadSummary summary;
        const auto pages = Read(s, family, &summary);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].XDpi(), 60);
        EXPECT_EQ(pages[0].YDpi(), 72);
        // Pins 1 and 8 of every band: a stripe on every fourth of 640 rows,
        // from the first column, 1/4 inch in, and the top of form, 1/3 inch
        // down, the whole 8-inch line across.
        const auto box = pages[0].InkedBox();
        EXPECT_EQ(box.X0, 15);
        EXPECT_EQ(box.X1, 495);
        EXPECT_EQ(box.Y0, 24);
        EXPECT_EQ(box.Y1, 664);
        for (int y = 0; y < 640; ++y) {
            EXPECT_EQ(pages[0].Dot(494, 24 + y) != 0, y % 8 == 0 || y % 8 == 7) << y;
        }
        EXPECT_EQ(summary.SkippedBytes, 0u);
    }
}

TEST(DotMatrixImage, DensitiesPlaceColumnsAtTheirPitch) {
    struct Case {
        char Letter;
        int Dpi;
    };
    for (const Case& c : {Case{'K', 60}, Case{'L', 120}, Case{'Z', 240}}) {
        Stream s;
        s.BitImage(c.Letter, {0x80, 0x01, 0, 0xFF});
        const auto pages = Read(s, Family::kEpson);
        ASSERT_EQ(pages.size(), 1u) << c.Letter;
        EXPECT_EQ(pages[0].XDpi(), c.Dpi) << c.Letter;
        EXPECT_EQ(pages[0].Width(), static_cast<int>(8.5 * c.Dpi));
        EXPECT_EQ(pages[0].Height(), 792);
        // Bit 7 is the top pin.
        EXPECT_EQ(
            Dots(pages[0], From::kDotMatrix),
            (DotList{
                {0, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {1, 7}, {3, 7}}))
            << c.Letter;
    }
}

TEST(DotMatrixImage, DensitiesMixedOnALineKeepTheirPhysicalPositions) {
    // One inch at 60, then columns at 120 and 240 dots per inch.
    Stream s;
    s.BitImage('K', Bytes(60, 0)).BitImage('L', {0x80}).BitImage('Z', {0x80}).BitImage('K', {0x80});
    const auto pages = Read(s, Family::kEpson);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].XDpi(), 240);
    // L: 1 inch = 240, 2 fine dots wide; Z at 242, 1 wide; K at 243, 4 wide.
    EXPECT_EQ(Dots(pages[0], From::kDotMatrix),
              (DotList{{240, 0}, {241, 0}, {242, 0}, {243, 0}, {244, 0}, {245, 0}, {246, 0}}));
}

TEST(DotMatrixImage, CarriageReturnAndLinesPastTheRightEdge) {
    Stream s;
    s.BitImage('K', Bytes(600, 0x80)).Text("\r").BitImage('K', {0x01});
    const auto pages = Read(s, Family::kEpson);
    ASSERT_EQ(pages.size(), 1u);
    // The line's 8 inches at 60 from its first column, 1/4 inch in: the
    // rest is lost; after CR the head is back at the first column.
    EXPECT_EQ(pages[0].InkedBox().X1, 495);
    EXPECT_NE(pages[0].Dot(15, 24 + 7), 0);
}

TEST(DotMatrixPaper, FormFeedsAndTheBottomOfTheSheetStartNewPages) {
    struct Case {
        const char* Name;
        Stream Bytes;
        std::vector<DotList> Pages;
    };
    Stream overflow;
    overflow.BitImage('K', {0x80}).Text("\r");
    for (int i = 0; i < 67; ++i) overflow.Text("\n");  // 67/6 inch: 1/6 onto the next sheet
    overflow.BitImage('K', {0x80});
    Case cases[] = {
        {"band, FF, band, FF",
         Stream().BitImage('K', {0x80}).Text("\f").BitImage('K', {0x40}).Text("\f"),
         {{{0, 0}}, {{0, 1}}}},
        {"FF on a clean sheet feeds it out", Stream().Text("\f\f"), {{}, {}}},
        {"line feeds alone print nothing", Stream().Text("\n\n\r\n"), {}},
        {"band without FF", Stream().Text("\n").BitImage('K', {0x80}), {{{0, 12}}}},
        {"past the bottom", overflow, {{{0, 0}}, {{0, 12}}}},
    };
    for (const Case& c : cases) {
        const auto pages = Read(c.Bytes, Family::kEpson);
        ASSERT_EQ(pages.size(), c.Pages.size()) << c.Name;
        for (size_t i = 0; i < pages.size(); ++i)
            EXPECT_EQ(Dots(pages[i], From::kDotMatrix), c.Pages[i]) << c.Name;
    }
}

TEST(DotMatrixColour, RibbonColoursInkTheirOwnPlanes) {
    struct Case {
        int Select;
        uint8_t Ink;
    };
    const Case cases[] = {
        {0, vprint::kInkBlack},
        {1, vprint::kInkMagenta},
        {'2', vprint::kInkCyan},
        {3, vprint::kInkMagenta | vprint::kInkCyan},
        {'4', vprint::kInkYellow},
        {5, vprint::kInkMagenta | vprint::kInkYellow},
        {6, vprint::kInkCyan | vprint::kInkYellow},
    };
    for (const Case& c : cases) {
        Stream s;
        s.Raw({27, 'r', c.Select}).BitImage('K', {0x80});
        const auto pages = Read(s, Family::kEpson);
        ASSERT_EQ(pages.size(), 1u) << c.Select;
        EXPECT_EQ(pages[0].Dot(15, 24), c.Ink) << c.Select;  // the first column and line
    }
    // Passes over the same columns overprint; a colour it does not have is
    // skipped and leaves the ribbon as it was.
    Stream s;
    s.Raw({27, 'r', 1}).BitImage('K', {0x80}).Text("\r");
    s.Raw({27, 'r', 9}).Raw({27, 'r', '2'}).BitImage('K', {0xC0}).Raw({27, 'r', '0'});
    vprint::ReadSummary summary;
    const auto pages = Read(s, Family::kEpson, &summary);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Dot(15, 24), vprint::kInkMagenta | vprint::kInkCyan);
    EXPECT_EQ(pages[0].Dot(15, 25), vprint::kInkCyan);
    EXPECT_EQ(summary.SkippedBytes, 3u);
}

TEST(DotMatrixStream, UnknownBytesAreSkippedAndCounted) {
    Stream s;
    s.Text("AB").Raw({27, 'x', 0, 7}).BitImage('L', {0x80});
    vprint::ReadSummary summary;
    const auto pages = Read(s, Family::kIbm, &summary);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(summary.SkippedBytes, 6u);  // A, B, ESC x, and its two parameters as text
    EXPECT_EQ(Dots(pages[0], From::kDotMatrix), (DotList{{0, 0}}));
    EXPECT_FALSE(summary.Truncated);
}

TEST(DotMatrixStream, ATruncatedCommandEndsThePageWithWhatArrived) {
    struct Case {
        const char* Name;
        Bytes Tail;
    };
    const Case cases[] = {
        {"ESC", {27}},
        {"ESC K", {27, 'K'}},
        {"ESC K n1", {27, 'K', 5}},
        {"ESC K n1 n2 and part of the data", {27, 'K', 5, 0, 0x01}},
        {"ESC A", {27, 'A'}},
        {"ESC r", {27, 'r'}},
    };
    for (const Case& c : cases) {
        Stream s;
        s.BitImage('K', {0x80}).Raw(c.Tail);
        vprint::ReadSummary summary;
        const auto pages = Read(s, Family::kEpson, &summary);
        ASSERT_EQ(pages.size(), 1u) << c.Name;
        EXPECT_TRUE(summary.Truncated) << c.Name;
        EXPECT_NE(pages[0].Dot(15, 24), 0) << c.Name;  // the first column and line
    }
}

TEST(DotMatrixStream, EveryPrefixOfADumpPrintsPartOfItsPicture) {
    Stream s;
    s.Raw({27, 'A', 8});
    for (int b = 0; b < 3; ++b) {
        Bytes columns(20);
        for (size_t k = 0; k < columns.size(); ++k) columns[k] = static_cast<uint8_t>(k * 37 + b);
        s.BitImage('K', columns).Text("\r").Raw({27, '2'}).Text("\n\r");
    }
    s.Raw({27, 'A', 12, 27, '2', '\f'});
    const Bytes& full = s.Get();
    const auto whole = Read(full, Family::kIbm);
    ASSERT_EQ(whole.size(), 1u);
    const auto all = Dots(whole[0], From::kDotMatrix);
    for (size_t n = 0; n < full.size(); ++n) {
        const auto pages =
            Read(Bytes(full.begin(), full.begin() + static_cast<long>(n)), Family::kIbm);
        ASSERT_LE(pages.size(), 1u) << n;
        if (pages.empty()) continue;
        for (const auto& dot : Dots(pages[0], From::kDotMatrix)) {
            EXPECT_TRUE(std::ranges::find(all, dot) != all.end()) << n;
        }
    }
}

}  // namespace
