// What the library does where the caller leaves the usual ground: nothing is
// ever written outside the 80x25 screen, past a buffer, or (for windows)
// outside the cells a window saved.
#include <cstring>
#include <ostream>
#include <string>

#include "textwin/keyboard.h"
#include "textwin/shadows.h"
#include "textwin_fixture.h"

namespace textwin_test {
namespace {

using namespace textwin;

class BoundsTest : public TextwinTest {};

TEST_F(BoundsTest, ScreenServices) {
    FillPattern();
    // Compared again at the very end, so this one snapshot covers every call in the test,
    // including those whose results are not checked on the spot.
    const auto outside = OffScreenMemory();

    SetCursor(24, 70);
    // Only ten cells remain from column 70 of the last row; the other 490 must be dropped.
    WriteCells(500, 'x', 2, 0);  // runs past the last cell
    EXPECT_EQ(RowText(24, 70, 10), "xxxxxxxxxx");
    SetCursor(23, 79);
    WriteCells(2, 'w', 2, 0);  // wraps onto the next row, as the BIOS does
    EXPECT_EQ(Pc().Display().CellChar(23, 79), 'w');
    EXPECT_EQ(Pc().Display().CellChar(24, 0), 'w');
    // Row 30 and then column 85 lie outside the screen. Neither call is checked here; a write
    // beyond the screen would show in the final comparison.
    SetCursor(30, 10);
    WriteCell('y', 2, 0);
    SetCursor(5, 85);
    PutString("zz", 2, 0);

    // Right column equal to the column count: the last column.
    EXPECT_EQ(ScrollRect(0, 7, 0, 0, 70, 2, 80, 0), 0);
    // A count of 0 blanks the whole rectangle instead of moving it, so columns 70 to 79 read back
    // as empty.
    EXPECT_EQ(RowText(1, 70, 10), "");
    EXPECT_EQ(ScrollRect(0, 7, 0, 0, 70, 2, 81, 0), -1);
    // The rectangle is a single row: a count of 2 exceeds its height and is refused, while 1 is
    // accepted and leaves the row blank.
    EXPECT_EQ(ScrollRect(2, 7, 0, 3, 0, 3, 10, 0), -1);
    EXPECT_EQ(ScrollRect(1, 7, 0, 3, 0, 3, 10, 0), 0);
    EXPECT_EQ(RowText(3, 0, 11), "");

    SetCursor(24, 0);
    EXPECT_EQ(ClearToEndOfScreen(2, 0), 0);
    // The cursor stood at the start of row 24, so the whole row is cleared. Foreground 2 on
    // background 0 gives 0x02.
    for (int c = 0; c < 80; ++c) ASSERT_EQ(Pc().Display().CellAttr(24, c), 0x02);

    // Two bytes for each cell of 2 rows by 4 columns, 16 in all. The filler 0x55 shows which bytes
    // SaveRect leaves alone.
    uint8_t cells[2 * 2 * 4];
    std::memset(cells, 0x55, sizeof cells);
    SaveRect(23, 78, 24, 81, cells);  // half off the right edge
    // Columns 78 and 79 take bytes 0 to 3, so byte 4 belongs to column 80, the first one off the
    // screen. The buffer keeps its full row layout even where cells are skipped.
    EXPECT_EQ(cells[2 * 2], 0x55) << "off-screen cells of the buffer are not filled";
    // Rows -1 to 0 and columns -2 to 1 are again 2 by 4 cells, so the buffer fits, and only two of
    // them are on the screen. The SwapRect below needs 3 by 2 cells, 12 of the 16 bytes.
    RestoreRect(-1, -2, 0, 1, cells);
    SwapRect(24, 79, 26, 80, cells);

    uint8_t whole[4000];
    SaveTextScreen(2000, 0x7F00, whole);  // runs past the end of display memory
    RestoreTextScreen(2000, 0x7F00, whole);

    // Column 80 is refused here, although ScrollRect accepts it as the last column.
    EXPECT_EQ(FillAttributes(0, 70, 0, 80, 8, 0), -1);
    EXPECT_EQ(SetCursorShape(1, 0, 0), 0);
    EXPECT_EQ(SetCursorShape(1, 14, 0), -1);
    SetCursor(3, 0);
    EXPECT_EQ(CursorLeft(), -1);
    EXPECT_EQ(OffScreenMemory(), outside);
}

TEST_F(BoundsTest, TransfersRoundTrip) {
    FillPattern();
    std::vector<uint8_t> saved(4000);
    SaveTextScreen(2000, 0, saved.data());
    const auto before = Screen();
    // Equality shows that the saved layout is the screen's own: 2000 cells, each a character byte
    // followed by its attribute.
    EXPECT_EQ(saved, before);
    // The scroll wipes the characters and the fill changes the attributes, so the restore has to
    // bring back both halves of each cell.
    ScrollRect(0, 7, 4, 0, 0, 24, 79, 0);
    FillAttributes(0, 0, 24, 79, 8, 0);
    RestoreTextScreen(2000, 0, saved.data());
    EXPECT_EQ(Screen(), before);
}

TEST_F(BoundsTest, FillAttributesKeepsCharacters) {
    FillPattern(0x71);
    EXPECT_EQ(FillAttributes(2, 3, 4, 9, 8, 0), 0);
    EXPECT_EQ(Pc().Display().CellAttr(3, 5), 0x08);
    // FillPattern letters the cells in reading order. Cell (3, 5) is number 245, and 245 % 26 is
    // 11, so an 'L' must survive the fill.
    EXPECT_EQ(Pc().Display().CellChar(3, 5), 'A' + (3 * 80 + 5) % 26);
    // Column 10 is just past the rectangle's right edge, 9, and keeps the old attribute.
    EXPECT_EQ(Pc().Display().CellAttr(3, 10), 0x71);
}

// Top and Left may be negative or beyond the screen. Rows and Columns measure the text area, to
// which a border adds one cell on each side; Title is used for both of the window's titles.
struct OddWindow {
    const char* Name;
    int16_t Top, Left, Rows, Columns, Style;
    const char* Title;
};
// A failing case is named, not shown as its bytes.
void PrintTo(const OddWindow& c, std::ostream* os) {
    *os << c.Name;
}

class OddWindowTest : public TextwinTest, public ::testing::WithParamInterface<OddWindow> {};

// A window partly or wholly off the screen, or with a title longer than
// itself, writes only on-screen cells it covers, and closing it restores
// the screen exactly.
TEST_P(OddWindowTest, StaysInsideItselfAndTheScreen) {
    const OddWindow& c = GetParam();
    FillPattern();
    const auto before = Screen();
    const auto outside = OffScreenMemory();
    // Set before the windows open, so the cell check below must allow for the cells a shadow
    // darkens.
    SetWindowShadow(1, 8, 0, 0);
    TextWindow* below = OpenWindow(10, 30, 3, 10, 1, 7, 1, 1, 7, "", 1, 7, "", 1, 7);
    // The state w has to give back when it closes; `before` is the one `below` has to give back
    // after that.
    const auto withBelow = Screen();
    TextWindow* w = OpenWindow(c.Top, c.Left, c.Rows, c.Columns, 0, 2, c.Style, 0, 2, c.Title, 0, 2,
                               c.Title, 0, 2);
    ASSERT_NE(w, nullptr);
    WindowPrintf(w, 1, "some text\tand a tab\nand more words to wrap and scroll %s\n\n\n\n", "x");
    WindowPrintf(w, 0, "raw\t\n");
    // These fields are taken without a range check, unlike SetWindowCursor, so the next print
    // starts from a position far outside the text area.
    SetWindowCursorFields(-3, 500);
    WindowPrintf(w, 1, "after odd cursor\b\b");
    ClearWindow(w);
    ScrollWindow(w, 1, 1);
    // Bringing `below` to the front and then w again redraws both. Afterwards the cells outside w
    // must look as if the order had never changed.
    SelectWindow(below);
    SelectWindow(w);
    const auto screen = Screen();
    // Both edges are inclusive and come from the window's own fields, so they count the border.
    const int right = w->Left + w->Width - 1, bottom = w->Top + w->Height - 1;
    for (int r = 0; r < 25; ++r)
        for (int col = 0; col < 80; ++col) {
            const bool covered = r >= w->Top && r <= bottom && col >= w->Left && col <= right;
            // The shadow lies one row down and two columns to the right. For a window on rows 8 to
            // 11 and columns 20 to 27 it covers row 12 from column 22 to 29, and columns 28 and 29
            // on rows 9 to 11.
            const bool shadow = w->Shadow != nullptr && w->Shadow->State == kShadowShown &&
                                ((r == bottom + 1 && col >= w->Left + 2 && col <= right + 2) ||
                                 (r > w->Top && r <= bottom && col > right && col <= right + 2));
            const int i = (r * 80 + col) * 2;
            if (!covered && !shadow) {
                ASSERT_EQ(screen[i], withBelow[i]) << r << "," << col;
                ASSERT_EQ(screen[i + 1], withBelow[i + 1]) << r << "," << col;
            }
        }
    // Closed in the reverse of the order they were opened, each checked against the screen from
    // just before it appeared.
    EXPECT_EQ(CloseWindow(w), 0);
    EXPECT_EQ(Screen(), withBelow);
    EXPECT_EQ(CloseWindow(below), 0);
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(OffScreenMemory(), outside);
}

// BottomRight grows to 3 by 3 cells with its border and ends exactly at row 24, column 79, so its
// shadow falls wholly off the screen.
INSTANTIATE_TEST_SUITE_P(Cases, OddWindowTest,
                         ::testing::Values(OddWindow{"OffRight", 5, 70, 4, 20, 1, " title "},
                                           OddWindow{"OffBottom", 20, 5, 10, 20, 2, ""},
                                           OddWindow{"NegativePosition", -3, -5, 6, 12, 1, " t "},
                                           OddWindow{"WhollyOff", 30, 90, 3, 3, 1, " t "},
                                           OddWindow{"LongTitle", 8, 20, 2, 6, 2,
                                                     " a title much longer than the window "},
                                           OddWindow{"NoBorderLongTitle", 8, 20, 2, 6, 0,
                                                     " a title much longer than the window "},
                                           OddWindow{"NegativeStyle", 8, 20, 4, 10, -1, " t "},
                                           OddWindow{"EmptyTextArea", 8, 20, 0, 0, 1, " t "},
                                           OddWindow{"NegativeSize", 8, 20, -4, -3, 0, ""},
                                           OddWindow{"BottomRight", 22, 77, 1, 1, 1, ""}),
                         [](const ::testing::TestParamInfo<OddWindow>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // free of spaces.
                             return std::string(info.param.Name);
                         });

TEST_F(BoundsTest, HugeWindowIsRefused) {
    const auto before = Screen();
    // At two bytes a cell, saving what lies beneath would take about 1.8 billion bytes.
    EXPECT_EQ(OpenWindow(0, 0, 30000, 30000, 0, 2, 1, 0, 2, "", 0, 2, "", 0, 2), nullptr);
    // The refused window must not have been linked in as the top one.
    EXPECT_EQ(TopWindow, nullptr);
    EXPECT_EQ(Screen(), before);
}

TEST_F(BoundsTest, LongTextAndNoWordWrapStayInWindow) {
    FillPattern();
    const auto before = Screen();
    TextWindow* w = OpenWindow(5, 10, 3, 15, 0, 2, 1, 0, 2, "", 0, 2, "", 0, 2);
    const std::string longText(2000, 'q');
    // Even the 449 characters need about 30 lines of 15, so the three-row text area scrolls many
    // times.
    EXPECT_EQ(WindowPrintf(w, 1, "%s", longText.c_str()), 0);  // cut to 449 characters
    WordWrap = 0;
    EXPECT_EQ(WindowPrintf(w, 1, "no wrap here: words are cut at the edge\n"), 0);
    EXPECT_EQ(WindowPrintf(w, 0, "%s", longText.c_str()), 0);
    const auto after = Screen();
    for (int r = 0; r < 25; ++r)
        for (int col = 0; col < 80; ++col) {
            // Skips the window with its border: 3 by 15 cells become 5 by 17, rows 5 to 9 and
            // columns 10 to 26.
            if (r >= 5 && r <= 9 && col >= 10 && col <= 26) continue;
            const int i = (r * 80 + col) * 2;
            ASSERT_EQ(after[i], before[i]) << r << "," << col;
        }
    CloseWindow(w);
    EXPECT_EQ(Screen(), before);
}

TEST_F(BoundsTest, WindowOperationsOnWrongWindows) {
    TextWindow* a = OpenWindow(2, 2, 3, 10, 0, 2, 1, 0, 2, "", 0, 2, "", 0, 2);
    TextWindow* b = OpenWindow(4, 8, 3, 10, 0, 7, 1, 0, 7, "", 0, 7, "", 0, 7);
    const auto before = Screen();
    EXPECT_EQ(SelectWindow(b), 0);
    EXPECT_EQ(Screen(), before) << "selecting the top window draws nothing";
    // Window a lies under b, which overlaps it. Clearing, scrolling and cursor updates work on the
    // top window only, so all three refuse and draw nothing.
    EXPECT_EQ(ClearWindow(a), -1);
    EXPECT_EQ(ScrollWindow(a, 1, 0), -1);
    EXPECT_EQ(SyncWindowCursor(a), -1);
    EXPECT_EQ(CloseWindow(nullptr), -1);
    TextWindow stranger{};
    // Never opened, yet linked to a real window. It is refused because it is not among the open
    // windows, whatever its own pointer says.
    stranger.Above = a;
    EXPECT_EQ(CloseWindow(&stranger), -1);
    EXPECT_EQ(SelectWindow(&stranger), -1);
    EXPECT_EQ(Screen(), before);
    // SetWindowCursor accepts exactly the text area of a bordered window.
    EXPECT_EQ(SetWindowCursor(2, 9), 0);
    EXPECT_EQ(SetWindowCursor(3, 9), -1);
    EXPECT_EQ(SetWindowCursor(2, 10), -1);
    EXPECT_EQ(b->CursorRow, 2);
    EXPECT_EQ(b->CursorColumn, 9);
    // ScrollIfPastBottom: on the last row nothing, one below it scrolls.
    EXPECT_EQ(ScrollIfPastBottom(b), 0);
    // Row 3 is one below the last. The scroll brings the cursor back to row 2 and also to column
    // 0, dropping the 4.
    SetWindowCursorFields(3, 4);
    EXPECT_EQ(ScrollIfPastBottom(b), 1);
    EXPECT_EQ(b->CursorRow, 2);
    EXPECT_EQ(b->CursorColumn, 0);
    // ClearWindow resets the cursor fields, not the screen cursor.
    SetCursor(0, 0);
    EXPECT_EQ(ClearWindow(b), 0);
    EXPECT_EQ(b->CursorRow, 0);
    // Starting from -1 makes a GetCursor that stored nothing fail the checks.
    int16_t row = -1, column = -1;
    GetCursor(&row, &column);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 0);
}

TEST_F(BoundsTest, KeyPromptWindowBorder) {
    TextWindow* w = OpenWindow(15, 3, 3, 72, 1, 7, 7, 1, 7, "", 1, 7, "", 1, 7);
    // The border adds two each way, so the last row is 15 + 5 - 1 = 19 and the last column 3 + 74
    // - 1 = 76.
    EXPECT_EQ(w->Height, 5);
    EXPECT_EQ(w->Width, 74);
    // The numbers are code page 437's double-line pieces: 201, 187, 200 and 188 are the corners,
    // 205 the horizontal line and 186 the vertical one.
    EXPECT_EQ(Pc().Display().CellChar(15, 3), 201);
    EXPECT_EQ(Pc().Display().CellChar(15, 76), 187);
    EXPECT_EQ(Pc().Display().CellChar(19, 3), 200);
    EXPECT_EQ(Pc().Display().CellChar(19, 76), 188);
    // With empty titles no gap may be left in the line between the corners.
    for (int c = 4; c < 76; ++c)
        ASSERT_EQ(Pc().Display().CellChar(15, c), 205) << "unbroken top border at " << c;
    for (int r = 16; r < 19; ++r) ASSERT_EQ(Pc().Display().CellChar(r, 76), 186);
    EXPECT_EQ(Pc().Display().CellAttr(17, 40), 0x71);
}

}  // namespace
}  // namespace textwin_test
