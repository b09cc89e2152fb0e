// Where the printers put their pictures on the sheet, and the border of
// every sheet that takes no ink.
#include <gtest/gtest.h>

#include <string>

#include "vprint/stream_builders.h"

namespace {

using vprint::Family;
using vprint_test::Bytes;
using vprint_test::Dots;
using vprint_test::Read;
using vprint_test::Stream;
using DotList = std::vector<std::pair<int, int>>;

// Ink anywhere on the sheet lands only 1/8 inch or more from its edges: the
// dots kept are those wholly inside, at any grid.
TEST(Placement, NoInkWithinAnEighthOfAnInchOfAnyEdge) {
    struct Case {
        const char* Name;
        vprint::Paper Paper;
        int XDpi, YDpi;
        vprint::Page::Box Printable;
    };
    const Case cases[] = {
        {"dot-matrix grid", vprint::LetterPaper(), 60, 72, {8, 9, 502, 783}},
        {"laser at 75 dpi", vprint::LetterPaper(), 75, 75, {10, 10, 628, 815}},
        {"laser at 100 dpi", vprint::LetterPaper(), 100, 100, {13, 13, 837, 1087}},
        {"A4 at 300 dpi", {"A4", 210 / 25.4, 297 / 25.4}, 300, 300, {38, 38, 2442, 3470}},
    };
    for (const Case& c : cases) {
        vprint::Page page(c.Paper);
        ASSERT_TRUE(page.Refine(c.XDpi, c.YDpi)) << c.Name;
        for (int y = -5; y < page.Height() + 5; ++y) page.AddInk(-5, page.Width() + 5, y, 1);
        const auto box = page.InkedBox();
        EXPECT_EQ(box.X0, c.Printable.X0) << c.Name;
        EXPECT_EQ(box.Y0, c.Printable.Y0) << c.Name;
        EXPECT_EQ(box.X1, c.Printable.X1) << c.Name;
        EXPECT_EQ(box.Y1, c.Printable.Y1) << c.Name;
        // A finer grid keeps every dot that was there, inside the border.
        if (c.XDpi == 100) {
            ASSERT_TRUE(page.Refine(300, 300));
            const auto fine = page.InkedBox();
            EXPECT_EQ(fine.X0, 3 * box.X0);
            EXPECT_EQ(fine.Y1, 3 * box.Y1);
        }
    }
}

// The PCL logical page starts 1/4 inch in on papers measured in inches and
// 71/300 inch (6 mm) in on metric ones, and ends as far in from the right
// edge; rows start on the first line, 5/8 inch down.
TEST(Placement, TheLaserPrinterPlacesItsLogicalPageOnTheSheet) {
    struct Case {
        const char* Name;
        int Code;
        int Left, Right;  // the first and the last dot of a full row, at 300 dpi
    };
    const Case cases[] = {
        {"letter", 2, 75, 2474}, {"legal", 3, 75, 2474}, {"executive", 1, 75, 2099},
        {"A4", 26, 71, 2408},    {"A5", 25, 71, 1676},
    };
    for (const Case& c : cases) {
        Stream s;
        s.Esc("&l" + std::to_string(c.Code) + "A").Esc("*t300R").PclRow(Bytes(600, 0xFF));
        const auto pages = Read(s, Family::kPcl);
        ASSERT_EQ(pages.size(), 1u) << c.Name;
        const auto box = pages[0].InkedBox();
        EXPECT_EQ(box.X0, c.Left) << c.Name;
        EXPECT_EQ(box.X1 - 1, c.Right) << c.Name;
        EXPECT_EQ(box.Y0, 187) << c.Name;  // 5/8 inch, rounded down to the grid
    }
}

// The program's L dump: its 0.8 inch margin and 0.2 inch of blank rows
// inside the logical page, so screen pixel (0, 0) prints 1.05 inch in and
// 0.825 inch down.
TEST(Placement, TheProgramsPclDumpOnLetterPaper) {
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
    EXPECT_EQ(Dots(pages[0]), (DotList{{105, 82}, {744, 561}}));
}

// A dot-matrix head starts 1/4 inch in, at the top of form 1/3 inch down;
// its line holds 8 inches; a band the paper takes past the bottom edge
// loses the pins within 1/8 inch of either sheet's edge.
TEST(Placement, TheDotMatrixHeadStartsAtItsFirstColumnAndTheTopOfForm) {
    struct Case {
        const char* Name;
        Stream Bytes;
        std::vector<vprint::Page::Box> Pages;  // the inked box of each page
    };
    Stream wide, bottom, wrapped;
    wide.BitImage('K', Bytes(481, 0x80));
    for (int i = 0; i < 63; ++i) bottom.Text("\n");  // 63/6 inch: top pin at 780/72 inch
    bottom.BitImage('K', {0xFF});
    for (int i = 0; i < 64; ++i) wrapped.Text("\n");  // 792/72 inch: at the next sheet's edge
    wrapped.BitImage('K', {0xFF}).Text("\r\n").BitImage('K', {0x80});
    Case cases[] = {
        {"the first dot", Stream().BitImage('K', {0x80}), {{15, 24, 16, 25}}},
        {"double density", Stream().BitImage('L', {0x00, 0x80}), {{31, 24, 32, 25}}},
        {"after a form feed",
         Stream().BitImage('K', {0x80}).Text("\f").BitImage('K', {0x80}),
         {{15, 24, 16, 25}, {15, 24, 16, 25}}},
        {"the line's 480 columns", wide, {{15, 24, 495, 25}}},
        {"above the bottom", bottom, {{15, 780, 16, 783}}},
        {"onto the next sheet", wrapped, {{15, 12, 16, 13}}},
    };
    for (Case& c : cases) {
        const auto pages = Read(c.Bytes, Family::kEpson);
        ASSERT_EQ(pages.size(), c.Pages.size()) << c.Name;
        for (size_t i = 0; i < pages.size(); ++i) {
            const auto box = pages[i].InkedBox();
            const auto& want = c.Pages[i];
            EXPECT_EQ(std::vector<int>({box.X0, box.Y0, box.X1, box.Y1}),
                      std::vector<int>({want.X0, want.Y0, want.X1, want.Y1}))
                << c.Name << ", page " << i + 1;
        }
    }
}

}  // namespace
