/*
 * Feeds queued key codes to ReadLine and checks the stored text, its echo in the window, the
 * window's cursor and the keys left unread. The table cases run in one window behind a "Q: "
 * prompt and vary the mode, the allowed characters and the length limit. Two further tests cover
 * echo that wraps in a lower window, and the calls that look at the key queue without emptying it.
 */
#include <ostream>
#include <string>
#include <vector>

#include "textwin/keyboard.h"
#include "textwin_fixture.h"

namespace textwin_test {
namespace {

// The high byte is the scan code and the low byte the character: 0x1C0D is Enter with carriage
// return, 0x0D.
constexpr uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kBksp = 0x0E08, kTab = 0x0F09;
constexpr uint16_t kCtrlC = 0x2E03, kCtrlU = 0x1615, kCtrlX = 0x2D18;
// These keys have no character, so their low byte is 0.
constexpr uint16_t kF1 = 0x3B00, kUp = 0x4800, kHome = 0x4700, kEnd = 0x4F00, kInsert = 0x5200,
                   kDelete = 0x5300;

// A typed character: the scan code does not matter to ReadLine.
uint16_t K(char c) {
    // Without the inner cast a negative char would sign-extend and overwrite the scan code byte.
    return static_cast<uint16_t>(0x1000 | static_cast<uint8_t>(c));
}

std::vector<uint16_t> Typed(const std::string& text) {
    std::vector<uint16_t> keys;
    for (char c : text) keys.push_back(K(c));
    return keys;
}

// A braced list cannot be an operand of +, so the cases write out std::vector around single keys.
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct LineCase {
    const char* Name;
    int16_t Mode;
    // The list of accepted characters for mode 6; the cases in other modes pass null.
    const char* Allowed;
    // Reaching this length ends the read without Enter. StopsAtMaxLength has a limit of 4: 1 and 2
    // are stored, a is refused, 3 and 4 fill the line, and Enter stays queued. The cursor stays at
    // column 3 + 4 = 7.
    int16_t MaxLength;
    std::vector<uint16_t> Keys;
    std::string Text;  // what the buffer holds
    std::string Row0;  // the window's first text row: prompt and echo
    int CursorRow, CursorColumn;
    size_t KeysLeft;
};
// A failing case is named, not shown as its bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.Name;
}

// The TEST_F tests share this class but must not call GetParam, which has a value only in a
// TEST_P.
class ReadLineTest : public TextwinTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReadLineTest, StoresAndEchoes) {
    const LineCase& c = GetParam();
    textwin::TextWindow* w = textwin::OpenWindow(5, 5, 4, 30, 1, 7, 7, 1, 7, "", 1, 7, "", 1, 7);
    ASSERT_NE(w, nullptr);
    textwin::WindowPrintf(w, 1, "Q: ");
    for (uint16_t key : c.Keys) Pc().PushKey(key);
    // The old contents expose a missing terminator when nothing is typed. The 16 bytes must exceed
    // the largest MaxLength, now 9.
    char buffer[16] = "garbage";
    char* end = textwin::ReadLine(w, buffer, c.Mode, c.Allowed, c.MaxLength);
    EXPECT_EQ(std::string(buffer), c.Text);
    // ReadLine returns the address of the terminator, not the start of the buffer.
    EXPECT_EQ(end, buffer + c.Text.size());
    EXPECT_EQ(AreaRow(*w, 0), c.Row0);
    EXPECT_EQ(AreaRow(*w, 1), "");
    EXPECT_EQ(w->CursorRow, c.CursorRow);
    EXPECT_EQ(w->CursorColumn, c.CursorColumn);
    EXPECT_EQ(Pc().Keys().Size(), c.KeysLeft);
}

const char* const kDigits = "1234567890";
const char* const kDecimal = ".1234567890";

// Enter and Esc both end the line, keep its text and move the cursor to row 1, column 0. The
// erasing keys stop at the prompt: an extra Backspace leaves "Q: " alone. HighCharactersLoseTopBit
// sends 0xC1, which becomes 0x41, A. UpperCaseMode drops the digit and raises the letters, so aB1c
// gives ABC.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLineTest,
    ::testing::Values(
        LineCase{"StopsAtMaxLength", 6, kDigits, 4, Typed("12a34") + std::vector<uint16_t>{kEnter},
                 "1234", "Q: 1234", 0, 7, 1},
        LineCase{"DecimalFraction", 6, kDecimal, 6, Typed("0.-25") + std::vector<uint16_t>{kEnter},
                 "0.25", "Q: 0.25", 1, 0, 0},
        LineCase{"EnterFirst", 1, nullptr, 9, {kEnter}, "", "Q:", 1, 0, 0},
        LineCase{"EscKeepsText", 6, kDigits, 4, Typed("12") + std::vector<uint16_t>{kEsc}, "12",
                 "Q: 12", 1, 0, 0},
        LineCase{"Backspace", 6, kDigits, 4,
                 std::vector<uint16_t>{kBksp} + Typed("12") + std::vector<uint16_t>{kBksp, kEnter},
                 "1", "Q: 1", 1, 0, 0},
        LineCase{"CtrlUErasesLine", 1, nullptr, 9,
                 Typed("abc") + std::vector<uint16_t>{kCtrlU} + Typed("x") +
                     std::vector<uint16_t>{kEnter},
                 "x", "Q: x", 1, 0, 0},
        LineCase{"CtrlXErasesLine", 1, nullptr, 9,
                 Typed("abc") + std::vector<uint16_t>{kCtrlX, kEnter}, "", "Q:", 1, 0, 0},
        LineCase{"CtrlCErasesLine", 1, nullptr, 9,
                 Typed("abc") + std::vector<uint16_t>{kCtrlC} + Typed("d") +
                     std::vector<uint16_t>{kEnter},
                 "d", "Q: d", 1, 0, 0},
        LineCase{"KeysWithoutCharacterIgnored", 1, nullptr, 9,
                 std::vector<uint16_t>{kF1, kUp, kHome, kEnd, kInsert, kDelete, kTab} + Typed("7") +
                     std::vector<uint16_t>{kEnter},
                 "7", "Q: 7", 1, 0, 0},
        LineCase{"HighCharactersLoseTopBit", 1, nullptr, 9, std::vector<uint16_t>{0x10C1, kEnter},
                 "A", "Q: A", 1, 0, 0},
        LineCase{"UpperCaseMode", 5, nullptr, 9, Typed("aB1c") + std::vector<uint16_t>{kEnter},
                 "ABC", "Q: ABC", 1, 0, 0},
        LineCase{"LettersMode", 4, nullptr, 9, Typed("a1B") + std::vector<uint16_t>{kEnter}, "aB",
                 "Q: aB", 1, 0, 0},
        LineCase{"SignedDigitsMode", 2, nullptr, 9, Typed("+-1.x") + std::vector<uint16_t>{kEnter},
                 "+-1", "Q: +-1", 1, 0, 0},
        LineCase{"SignedDecimalMode", 3, nullptr, 9, Typed("-1.5e") + std::vector<uint16_t>{kEnter},
                 "-1.5", "Q: -1.5", 1, 0, 0},
        LineCase{"UnknownModeAcceptsNothing", 9, nullptr, 9,
                 Typed("ab") + std::vector<uint16_t>{kEnter}, "", "Q:", 1, 0, 0},
        LineCase{"ZeroLengthReadsNoKey", 1, nullptr, 0, Typed("a"), "", "Q:", 0, 3, 1}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.Name); });

// ReadLine brings a lower window to the top, where WindowPrintf would refuse it. In the 2 x 4 area
// abcd fills row 0 and ef goes to row 1, before Enter scrolls.
TEST_F(ReadLineTest, EchoWrapsAndSelectsWindow) {
    textwin::TextWindow* w = textwin::OpenWindow(5, 5, 2, 4, 1, 7, 7, 1, 7, "", 1, 7, "", 1, 7);
    textwin::OpenWindow(0, 0, 3, 3, 1, 7, 0, 1, 7, "", 1, 7, "", 1, 7);
    for (uint16_t key : Typed("abcdef") + std::vector<uint16_t>{kEnter}) Pc().PushKey(key);
    char buffer[16];
    textwin::ReadLine(w, buffer, 1, nullptr, 9);
    EXPECT_EQ(textwin::TopWindow, w);
    EXPECT_EQ(std::string(buffer), "abcdef");
    // The Enter's line feed on the last row scrolled the area up.
    EXPECT_EQ(AreaRow(*w, 0), "ef");
    EXPECT_EQ(AreaRow(*w, 1), "");
}

TEST_F(ReadLineTest, KeyPeekLeavesKey) {
    EXPECT_EQ(textwin::KeyPeek(), 0);
    EXPECT_EQ(textwin::KeyHit(), 0);
    Pc().PushKey(0x2064);
    EXPECT_EQ(textwin::KeyPeek(), 1);
    EXPECT_EQ(textwin::KeyPeek(), 1);
    EXPECT_EQ(textwin::KeyHit(), 1);
    // Only ReadKey takes the key off the queue, and it returns scan code and character together.
    EXPECT_EQ(textwin::ReadKey(), 0x2064);
    EXPECT_EQ(textwin::KeyPeek(), 0);
}

}  // namespace
}  // namespace textwin_test
