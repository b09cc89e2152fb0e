/*
 * Checks where window shadows fall, what they do to the cells beneath, and that closing a window
 * puts those cells back. The table test compares every cell outside the window with a snapshot
 * taken before it opened. The other tests cover windows opened before shadows are switched on,
 * shadows drawn with a character of their own, and two overlapping windows whose order changes.
 */
#include <ostream>

#include "textwin/shadows.h"
#include "textwin_fixture.h"

namespace textwin_test {
namespace {

struct ShadowCase {
    const char* Name;
    // Rows and Columns count the text area, and the border adds two to each. MainMenu at 4, 22
    // with 12 x 36 covers rows 4-17 and columns 22-59. Its strip is therefore row 18, columns
    // 24-61, and its side is rows 5-17, columns 60 and 61.
    int16_t Top, Left, Rows, Columns;  // OpenWindow arguments, bordered
    bool Shown;
    int StripRow, StripFirst, StripLast;
    int SideFirstRow, SideLastRow;  // side columns are L+W and L+W+1
};
// A failing case is named, not shown as its bytes.
void PrintTo(const ShadowCase& c, std::ostream* os) {
    *os << c.Name;
}

class ShadowGeometryTest : public TextwinTest, public ::testing::WithParamInterface<ShadowCase> {};

// The program's windows with shadows below and to the right, dark grey on
// black, characters kept.
TEST_P(ShadowGeometryTest, PaintsStripsOverUnchangedCharacters) {
    const ShadowCase& c = GetParam();
    FillPattern();
    const auto before = Screen();
    // Must precede OpenWindow, as a window opened earlier gets no shadow. Colour 8 on 0 gives
    // attribute 0x08, and the final 0 keeps the characters underneath.
    textwin::SetWindowShadow(1, 8, 0, 0);
    textwin::TextWindow* w =
        textwin::OpenWindow(c.Top, c.Left, c.Rows, c.Columns, 1, 7, 7, 1, 7, "", 1, 7, "", 1, 7);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->Shadow, nullptr);
    const textwin::ShadowRecord& s = *w->Shadow;
    const int right = w->Left + w->Width - 1, bottom = w->Top + w->Height - 1;
    auto inWindow = [&](int r, int col) {
        return r >= w->Top && r <= bottom && col >= w->Left && col <= right;
    };
    auto inShadow = [&](int r, int col) {
        if (!c.Shown) return false;
        return (r == c.StripRow && col >= c.StripFirst && col <= c.StripLast) ||
               (r >= c.SideFirstRow && r <= c.SideLastRow &&
                (col == right + 1 || col == right + 2));
    };
    if (c.Shown) {
        EXPECT_EQ(s.State, textwin::kShadowShown);
        EXPECT_EQ(s.StripRow, c.StripRow);
        EXPECT_EQ(s.StripFirstColumn, c.StripFirst);
        EXPECT_EQ(s.StripLastColumn, c.StripLast);
        EXPECT_EQ(s.SideFirstRow, c.SideFirstRow);
        EXPECT_EQ(s.SideLastRow, c.SideLastRow);
    } else {
        EXPECT_EQ(s.State, textwin::kShadowNotPlaced);
    }
    const auto after = Screen();
    // Only rows 0-24 are visited, so OnLastRow's strip on row 25 matches no cell.
    for (int r = 0; r < 25; ++r)
        for (int col = 0; col < 80; ++col) {
            if (inWindow(r, col)) continue;
            // Each cell is two bytes, character then attribute: row 18, column 24 starts at byte
            // 2928.
            const int i = (r * 80 + col) * 2;
            EXPECT_EQ(after[i], before[i]) << r << "," << col;
            EXPECT_EQ(after[i + 1], inShadow(r, col) ? 0x08 : 0x1F) << r << "," << col;
        }
    // Closing must restore the shadowed cells as well as the window's own.
    textwin::CloseWindow(w);
    EXPECT_EQ(Screen(), before);
}

// A shadow needs two free columns on the right. ResultsWindow and HelpWindow both end in column
// 78, so the second would be column 80, off the screen, and the whole shadow is left out. A strip
// below the screen does not have that effect: OnLastRow still counts as shown.
INSTANTIATE_TEST_SUITE_P(
    Windows, ShadowGeometryTest,
    ::testing::Values(ShadowCase{"KeyPrompt", 15, 3, 3, 72, true, 20, 5, 78, 16, 19},
                      ShadowCase{"MainMenu", 4, 22, 12, 36, true, 18, 24, 61, 5, 17},
                      ShadowCase{"RunWindow", 1, 1, 20, 74, true, 23, 3, 78, 2, 22},
                      ShadowCase{"ResultsWindow", 2, 3, 20, 74, false, 0, 0, 0, 0, 0},
                      ShadowCase{"HelpWindow", 1, 1, 21, 76, false, 0, 0, 0, 0, 0},
                      // Bottom edge on row 24: the strip on row 25 is left out.
                      ShadowCase{"OnLastRow", 20, 10, 3, 20, true, 25, 12, 33, 21, 24}),
    [](const ::testing::TestParamInfo<ShadowCase>& info) { return std::string(info.param.Name); });

TEST_F(ShadowGeometryTest, WindowsBeforeShadowsHaveNone) {
    textwin::TextWindow* title =
        textwin::OpenWindow(0, 0, 23, 78, 7, 1, 1, 7, 1, " KorVelan Simulator ", 7, 1, "", 7, 1);
    textwin::SetWindowShadow(1, 8, 0, 0);
    textwin::TextWindow* menu =
        textwin::OpenWindow(4, 22, 12, 36, 1, 7, 7, 1, 7, "", 1, 7, "", 1, 7);
    EXPECT_EQ(title->Shadow, nullptr);
    ASSERT_NE(menu->Shadow, nullptr);
    // The menu's shadow darkens the title window's cells beside it.
    EXPECT_EQ(Pc().Display().CellAttr(18, 30), 0x08);
    EXPECT_EQ(Pc().Display().CellAttr(10, 60), 0x08);
    // Column 62 is the first one past the shadow and keeps the title window's 7 on 1.
    EXPECT_EQ(Pc().Display().CellAttr(10, 62), 0x17);
}

TEST_F(ShadowGeometryTest, ShadowCharacterPaintsEveryCell) {
    FillPattern();
    textwin::SetWindowShadow(1, 4, 2, 0xB1);
    textwin::TextWindow* w = textwin::OpenWindow(4, 22, 12, 36, 1, 7, 7, 1, 7, "", 1, 7, "", 1, 7);
    // Colour 4 on 2 gives attribute 0x24.
    for (int col = 24; col <= 61; ++col) {
        EXPECT_EQ(Pc().Display().CellChar(18, col), 0xB1);
        EXPECT_EQ(Pc().Display().CellAttr(18, col), 0x24);
    }
    for (int r = 5; r <= 17; ++r) EXPECT_EQ(Pc().Display().CellChar(r, 61), 0xB1);
    textwin::CloseWindow(w);
    EXPECT_EQ(Pc().Display().CellChar(18, 24), 'A' + (18 * 80 + 24) % 26);
}

TEST_F(ShadowGeometryTest, LowerWindowBroughtUpShadowsTheOther) {
    textwin::SetWindowShadow(1, 8, 0, 0);
    textwin::TextWindow* a = textwin::OpenWindow(2, 2, 5, 10, 1, 7, 1, 1, 7, "", 1, 7, "", 1, 7);
    textwin::TextWindow* b = textwin::OpenWindow(4, 10, 5, 10, 0, 2, 1, 0, 2, "", 0, 2, "", 0, 2);
    // a's shadow side (columns 14 and 15) lies under b now; lifting a paints
    // it over b.
    EXPECT_EQ(Pc().Display().CellAttr(5, 14), 0x20);
    // Raising a repaints its shadow over b, changing b's 0x20 to 0x08 but keeping b's blank.
    // Closing a then brings back b's own colour.
    textwin::SelectWindow(a);
    EXPECT_EQ(Pc().Display().CellAttr(5, 14), 0x08);
    EXPECT_EQ(Pc().Display().CellChar(5, 14), ' ');
    textwin::CloseWindow(a);
    EXPECT_EQ(Pc().Display().CellAttr(5, 14), 0x20);
    textwin::CloseWindow(b);
}

}  // namespace
}  // namespace textwin_test
