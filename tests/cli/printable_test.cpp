// Text shown on a terminal: what could cut a message or move the cursor is
// written as \xNN, UTF-8 text stays as it is.
#include "cli/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Printable, KeepsTextAndEscapesWhatCouldMoveTheCursor) {
    struct Case {
        const char* Name;
        std::string Text;
        std::string Shown;
    };
    const Case cases[] = {
        {"plain text, tabs and newlines", "lp: done\tok\n", "lp: done\tok\n"},
        {"NUL does not cut the text", std::string("a\0b", 3), "a\\x00b"},
        {"escape sequences", "\x1b[2J\x1b]0;x\x07", "\\x1B[2J\\x1B]0;x\\x07"},
        {"carriage return and DEL", "ab\rc\x7f", "ab\\x0Dc\\x7F"},
        {"UTF-8 text", "caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        {"C1 control in UTF-8",
         "\xc2\x9b"
         "2J",
         "\\xC2\\x9B"
         "2J"},
        {"bytes that are not UTF-8", "\xff\xc3(\xe2\x82", "\\xFF\\xC3(\\xE2\\x82"},
        {"overlong and surrogate forms", "\xc0\xaf\xed\xa0\x80", "\\xC0\\xAF\\xED\\xA0\\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cli::Printable(c.Text, cli::Lines::Keep), c.Shown) << c.Name;
}

TEST(Printable, EscapesLineBreaksUnlessAskedToKeepThem) {
    EXPECT_EQ(cli::Printable("a\nb\tc"), "a\\x0Ab\\x09c");
    EXPECT_EQ(cli::Printable("a\nb\tc", cli::Lines::Keep), "a\nb\tc");
    // Escaping twice changes nothing more: a message built from escaped
    // parts may pass through again.
    const std::string once = cli::Printable("\x1b[2J\xff");
    EXPECT_EQ(cli::Printable(once), once);
}

}  // namespace
