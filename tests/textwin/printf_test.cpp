/*
 * Checks what WindowPrintf leaves in a window's text area, on its border and in the window's own
 * cursor. Each table case opens a window on the emulated PC, sends its writes one call at a time
 * and reads the display cells back through the fixture. The other tests cover a raw tab, a title
 * window and a window that is not on top. The fixture sets WordWrap to 1 before each test.
 */
#include <ostream>
#include <string>
#include <vector>

#include "textwin_fixture.h"

namespace textwin_test {
namespace {

using textwin::WindowPrintf;

struct PrintCase {
    const char* Name;
    std::vector<std::pair<int, const char*>> Writes;  // (mode, text), one call each
    std::vector<std::string> Rows;                    // the 4 text rows afterwards
    // Zero-based within the text area, not the screen: 1, 4 here is screen cell 4, 10.
    int CursorRow, CursorColumn;
};
// A failing case is named, not shown as its bytes.
void PrintTo(const PrintCase& c, std::ostream* os) {
    *os << c.Name;
}

// A window with a 4 x 20 text area at screen rows 3-6, columns 6-25.
class PrintfTest : public TextwinTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintfTest, WritesRowsAndCursor) {
    const PrintCase& c = GetParam();
    textwin::TextWindow* w = textwin::OpenWindow(2, 5, 4, 20, 7, 1, 1, 7, 1, "", 7, 1, "", 7, 1);
    ASSERT_NE(w, nullptr);
    // Cell 0, 0 lies outside the window, so a write that moved the screen cursor would fail the
    // check below.
    textwin::SetCursor(0, 0);
    for (const auto& [mode, text] : c.Writes)
        ASSERT_EQ(WindowPrintf(w, static_cast<int16_t>(mode), "%s", text), 0);
    // AreaRow drops trailing blanks and turns codes outside 32-126 into '?', so an empty string
    // means a blank row and RawShowsControls expects ?a?.
    for (int r = 0; r < 4; ++r) EXPECT_EQ(AreaRow(*w, r), c.Rows[r]) << "row " << r;
    EXPECT_EQ(w->CursorRow, c.CursorRow);
    EXPECT_EQ(w->CursorColumn, c.CursorColumn);
    int16_t row = -1, column = -1;
    textwin::GetCursor(&row, &column);
    EXPECT_EQ(row, 0) << "the screen cursor stays where the caller had it";
    EXPECT_EQ(column, 0);
    // The border is intact: nothing was written outside the text area.
    EXPECT_EQ(Pc().Display().CellChar(2, 5), 218);
    // Left 5, one border column and 20 text columns put the right border in column 26. The bottom
    // border is row 7, and RowText turns its line characters into question marks.
    for (int r = 3; r <= 6; ++r) EXPECT_EQ(Pc().Display().CellChar(r, 26), 179) << r;
    EXPECT_EQ(RowText(7, 6, 20), std::string(20, '?'));
}

// Mode 1 obeys control codes, mode 0 shows them as characters. In TabStops the stops are 8 apart:
// c lands at column 8, d at 16, and the cursor rests at 17. In TabPastEdgeLeavesScreenCursor the
// next stop after column 18 would be 24, beyond the 20 columns, so the tab moves nothing and X
// lands at 18. A line feed right after a full row moves down one row, not two, in the same call or
// the next.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintfTest,
    ::testing::Values(
        PrintCase{"WordMovesWhole",
                  {{1, "aaaa bbbb cccc dddd eeee"}},
                  {"aaaa bbbb cccc dddd", "eeee", "", ""},
                  1,
                  4},
        PrintCase{"LongWordCut",
                  {{1, "xxxxxxxxxxxxxxxxxxxxyyyyy"}},
                  {"xxxxxxxxxxxxxxxxxxxx", "yyyyy", "", ""},
                  1,
                  5},
        PrintCase{"EdgeThenLineFeedIsOneRow",
                  {{1, "12345678901234567890\nab"}},
                  {"12345678901234567890", "ab", "", ""},
                  1,
                  2},
        PrintCase{"FilledRowThenNextCallBreaks",
                  {{1, "12345678901234567890"}, {1, "\nab"}},
                  {"12345678901234567890", "ab", "", ""},
                  1,
                  2},
        PrintCase{"LeadingLineFeedsAndTab", {{1, "\n\n\tXY\n"}}, {"", "", "        XY", ""}, 3, 0},
        PrintCase{"TabStops", {{1, "ab\tc\td"}}, {"ab      c       d", "", "", ""}, 0, 17},
        PrintCase{"TabPastEdgeLeavesScreenCursor",
                  {{1, "aaaaaaaaaaaaaaaaaa\tX"}},
                  {"aaaaaaaaaaaaaaaaaaX", "", "", ""},
                  0,
                  19},
        PrintCase{
            "LineFeedOnLastRowScrolls", {{1, "r0\nr1\nr2\nr3\n"}}, {"r1", "r2", "r3", ""}, 3, 0},
        PrintCase{"WrapOnLastRowScrolls",
                  {{1, "\n\n\naaaa bbbb cccc dddd eeee"}},
                  {"", "", "aaaa bbbb cccc dddd", "eeee"},
                  3,
                  4},
        PrintCase{"BellAndReturnShowNothing", {{1, "a\a\rb"}}, {"ab", "", "", ""}, 0, 2},
        PrintCase{"Backspace", {{1, "abc"}, {1, "\b\bX"}}, {"aXc", "", "", ""}, 0, 2},
        PrintCase{
            "BackspaceNeverLeavesArea", {{1, "a"}, {1, "\b\b\b\bX"}}, {"X", "", "", ""}, 0, 1},
        PrintCase{"PromptKeepsFinalBlank",
                  {{1, "   choice --> "}, {0, "D"}},
                  {"   choice --> D", "", "", ""},
                  0,
                  15},
        PrintCase{"RawShowsControls", {{0, "\ta\n"}}, {"?a?", "", "", ""}, 0, 3},
        PrintCase{"RawWrapsAtBlank",
                  {{0, "aaaa bbbb cccc dddd eeee"}},
                  {"aaaa bbbb cccc dddd", "eeee", "", ""},
                  1,
                  4}),
    [](const ::testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.Name); });

// RowText would show any control code as '?', so the cell itself is read. Colour 7 on 1 gives
// attribute 0x17.
TEST_F(PrintfTest, RawTabIsCodeNine) {
    textwin::TextWindow* w = textwin::OpenWindow(2, 5, 4, 20, 7, 1, 1, 7, 1, "", 7, 1, "", 7, 1);
    WindowPrintf(w, 0, "\t");
    EXPECT_EQ(Pc().Display().CellChar(3, 6), 9);
    EXPECT_EQ(Pc().Display().CellAttr(3, 6), 0x17);
}

TEST_F(PrintfTest, TitleWindowHeading) {
    // The title window's second heading line, on its 78-column text area.
    textwin::TextWindow* w =
        textwin::OpenWindow(0, 0, 23, 78, 7, 1, 1, 7, 1, " KorVelan Simulator ", 7, 1, "", 7, 1);
    // The 20-character title is centred in 80 columns, from (80 - 20) / 2 = 30; RowText cuts its
    // final blank.
    EXPECT_EQ(RowText(0, 30, 20), " KorVelan Simulator");
    WindowPrintf(w, 1, "\n\n\t      ****  Determine Optimal Sampling Strategies  ****\n");
    EXPECT_EQ(AreaRow(*w, 0), "");
    EXPECT_EQ(AreaRow(*w, 1), "");
    EXPECT_EQ(AreaRow(*w, 2), "              ****  Determine Optimal Sampling Strategies  ****");
    EXPECT_EQ(w->CursorRow, 3);
    EXPECT_EQ(w->CursorColumn, 0);
}

// The windows occupy rows 2-7 and 10-15 and do not overlap, so stacking order alone gets the write
// refused.
TEST_F(PrintfTest, RefusesWindowNotOnTop) {
    textwin::TextWindow* low = textwin::OpenWindow(2, 5, 4, 20, 7, 1, 1, 7, 1, "", 7, 1, "", 7, 1);
    textwin::OpenWindow(10, 5, 4, 20, 7, 1, 1, 7, 1, "", 7, 1, "", 7, 1);
    const auto before = Screen();
    EXPECT_EQ(WindowPrintf(low, 1, "text"), -1);
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(low->CursorColumn, 0);
}

}  // namespace
}  // namespace textwin_test
