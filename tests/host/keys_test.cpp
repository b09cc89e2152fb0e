/*
 * Checks how key presses become the 16-bit key words of a PC BIOS, with the scan code in the high
 * byte and the character in the low byte, and how key script text becomes a list of steps. One
 * table feeds characters, key names and curses codes through Decode, which picks the converter for
 * each row. The other feeds whole scripts to the parser and compares the steps, or looks for part
 * of the error message. Expected steps are written with the small builders Key, Ahead and Hold.
 */
#include "host/keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/headless/key_script.h"

namespace host {
namespace {

// Says which converter a row goes through. TerminalChar and BsTerminalChar use the same function
// and differ only in the flag for what the Backspace key sends.
enum class From { Char, TerminalChar, BsTerminalChar, AltChar, Name, CursesKey };

struct KeyCase {
    const char* label;
    From from;
    // An int, since curses key codes lie above the range of a byte. The character sources narrow
    // it to uint8_t in Decode.
    int ch;            // character or curses code
    const char* name;  // for From::Name
    // Empty means that the input has no PC key. This is not the same as the word 0x0000, which is
    // the real result for Ctrl-Break.
    std::optional<uint16_t> expected;
};

std::optional<uint16_t> Decode(const KeyCase& c) {
    switch (c.from) {
        case From::Char:
            // Shift changes only the low byte: 'a' is 0x1E61 and 'A' is 0x1E41. A character
            // outside ASCII has no key on the US keyboard, so 0x82 gives 0x0082 with scan code 0.
            // The cast keeps such codes from turning negative.
            return KeyWordForChar(static_cast<uint8_t>(c.ch));
        case From::TerminalChar:
            // With false, 08h is taken as Ctrl-H (0x2308), and 7Fh is Backspace (0x0E08).
            return KeyWordForTerminalChar(static_cast<uint8_t>(c.ch), false);
        case From::BsTerminalChar:  // a terminal whose Backspace sends 08h
            // With true, 08h becomes Backspace (0x0E08) and 7Fh stays Backspace as well, so on
            // such a terminal neither byte gives Ctrl-H. Other control characters are not
            // affected: 07h is still Ctrl-G, 0x2207.
            return KeyWordForTerminalChar(static_cast<uint8_t>(c.ch), true);
        case From::AltChar:
            // Alt leaves no character, so the low byte is 0 and the case of the letter is lost:
            // 'x' and 'X' both give 0x2D00. Digits get scan codes of their own, with Alt-1 at
            // 0x7800 where plain 1 has 0x02 in the high byte.
            return KeyWordForAltChar(static_cast<uint8_t>(c.ch));
        case From::Name:
            // Names match in either case, so "Ctrl-C" and "ctrl-c" both give 0x2E03. A prefix
            // needs a key that exists with it: "Ctrl-" and "Ctrl-1" give nothing.
            return KeyWordForName(c.name);
        case From::CursesKey:
            // Curses numbers function keys with modifiers in blocks of 12. F(13) is Shift-F1,
            // F(25) is Ctrl-F1 and F(49) is Alt-F1, while F(37) starts a block with no PC key. Key
            // names do not follow this numbering, so the name "F13" is refused.
            return KeyWordForCursesKey(c.ch);
    }
    // The switch handles each enumerator, so this line serves only a value outside the enum and
    // gives the function a result on that path.
    return std::nullopt;
}

// Key words as INT 16h 00h of a US keyboard gives them.
const KeyCase kKeyCases[] = {
    {"letter", From::Char, 'a', nullptr, 0x1E61},
    {"shifted letter", From::Char, 'A', nullptr, 0x1E41},
    {"last row letter", From::Char, 'z', nullptr, 0x2C7A},
    {"menu key d", From::Char, 'd', nullptr, 0x2064},
    {"menu key h", From::Char, 'h', nullptr, 0x2368},
    {"menu key s", From::Char, 'S', nullptr, 0x1F53},
    {"menu key x", From::Char, 'x', nullptr, 0x2D78},
    {"digit", From::Char, '1', nullptr, 0x0231},
    {"digit zero", From::Char, '0', nullptr, 0x0B30},
    {"shifted digit", From::Char, '!', nullptr, 0x0221},
    {"shifted 2", From::Char, '@', nullptr, 0x0340},
    {"minus", From::Char, '-', nullptr, 0x0C2D},
    {"plus", From::Char, '+', nullptr, 0x0D2B},
    {"dot", From::Char, '.', nullptr, 0x342E},
    {"question mark", From::Char, '?', nullptr, 0x353F},
    {"semicolon", From::Char, ';', nullptr, 0x273B},
    {"double quote", From::Char, '"', nullptr, 0x2822},
    {"backquote", From::Char, '`', nullptr, 0x2960},
    {"brace", From::Char, '{', nullptr, 0x1A7B},
    {"bar", From::Char, '|', nullptr, 0x2B7C},
    {"space", From::Char, ' ', nullptr, 0x3920},
    {"enter", From::Char, '\r', nullptr, 0x1C0D},
    {"esc", From::Char, 0x1B, nullptr, 0x011B},
    {"backspace as DEL", From::Char, 0x7F, nullptr, 0x0E08},
    {"08h is ctrl-h", From::Char, 0x08, nullptr, 0x2308},
    {"tab", From::Char, '\t', nullptr, 0x0F09},
    {"terminal 08h is ctrl-h", From::TerminalChar, 0x08, nullptr, 0x2308},
    {"terminal 7fh is backspace", From::TerminalChar, 0x7F, nullptr, 0x0E08},
    {"terminal whose backspace sends 08h", From::BsTerminalChar, 0x08, nullptr, 0x0E08},
    {"terminal whose backspace sends 08h: 7fh", From::BsTerminalChar, 0x7F, nullptr, 0x0E08},
    {"terminal whose backspace sends 08h: ctrl-g", From::BsTerminalChar, 0x07, nullptr, 0x2207},
    {"ctrl-c", From::Char, 0x03, nullptr, 0x2E03},
    {"ctrl-a", From::Char, 0x01, nullptr, 0x1E01},
    {"ctrl-x", From::Char, 0x18, nullptr, 0x2D18},
    {"ctrl-z", From::Char, 0x1A, nullptr, 0x2C1A},
    {"ctrl-backslash", From::Char, 0x1C, nullptr, 0x2B1C},
    {"code page 437 character", From::Char, 0x82, nullptr, 0x0082},
    {"alt letter", From::AltChar, 'x', nullptr, 0x2D00},
    {"alt shifted letter", From::AltChar, 'X', nullptr, 0x2D00},
    {"alt h", From::AltChar, 'h', nullptr, 0x2300},
    {"alt 1", From::AltChar, '1', nullptr, 0x7800},
    {"alt 0", From::AltChar, '0', nullptr, 0x8100},
    {"alt minus", From::AltChar, '-', nullptr, 0x8200},
    {"alt equals", From::AltChar, '=', nullptr, 0x8300},
    {"alt enter", From::AltChar, '\r', nullptr, 0x1C00},
    {"alt backspace", From::AltChar, 0x7F, nullptr, 0x0E00},
    {"name enter", From::Name, 0, "Enter", 0x1C0D},
    {"name esc lower case", From::Name, 0, "esc", 0x011B},
    {"name bksp", From::Name, 0, "Bksp", 0x0E08},
    {"name tab", From::Name, 0, "Tab", 0x0F09},
    {"name f1", From::Name, 0, "F1", 0x3B00},
    {"name f10", From::Name, 0, "F10", 0x4400},
    {"name f11", From::Name, 0, "F11", 0x8500},
    {"name f12", From::Name, 0, "F12", 0x8600},
    {"name shift-f1", From::Name, 0, "Shift-F1", 0x5400},
    {"name ctrl-f10", From::Name, 0, "Ctrl-F10", 0x6700},
    {"name alt-f4", From::Name, 0, "Alt-F4", 0x6B00},
    {"name up", From::Name, 0, "Up", 0x4800},
    {"name down", From::Name, 0, "Down", 0x5000},
    {"name left", From::Name, 0, "Left", 0x4B00},
    {"name right", From::Name, 0, "Right", 0x4D00},
    {"name home", From::Name, 0, "Home", 0x4700},
    {"name end", From::Name, 0, "End", 0x4F00},
    {"name ins", From::Name, 0, "Ins", 0x5200},
    {"name del", From::Name, 0, "Del", 0x5300},
    {"name pgup", From::Name, 0, "PgUp", 0x4900},
    {"name pgdn", From::Name, 0, "PgDn", 0x5100},
    {"name ctrl-c", From::Name, 0, "Ctrl-C", 0x2E03},
    {"name ctrl-c lower case", From::Name, 0, "ctrl-c", 0x2E03},
    {"name ctrl-x", From::Name, 0, "Ctrl-X", 0x2D18},
    {"name ctrl-h is not backspace", From::Name, 0, "Ctrl-H", 0x2308},
    {"name alt-x", From::Name, 0, "Alt-X", 0x2D00},
    {"name alt-5", From::Name, 0, "Alt-5", 0x7C00},
    {"name shift-tab", From::Name, 0, "Shift-Tab", 0x0F00},
    {"name ctrl-break", From::Name, 0, "Ctrl-Break", 0x0000},
    {"name f13 is none", From::Name, 0, "F13", std::nullopt},
    {"name f0 is none", From::Name, 0, "F0", std::nullopt},
    {"name ctrl- alone is none", From::Name, 0, "Ctrl-", std::nullopt},
    {"name ctrl-1 is none", From::Name, 0, "Ctrl-1", std::nullopt},
    {"name unknown", From::Name, 0, "Bogus", std::nullopt},
    {"curses up", From::CursesKey, KEY_UP, nullptr, 0x4800},
    {"curses delete", From::CursesKey, KEY_DC, nullptr, 0x5300},
    {"curses page down", From::CursesKey, KEY_NPAGE, nullptr, 0x5100},
    {"curses backspace", From::CursesKey, KEY_BACKSPACE, nullptr, 0x0E08},
    {"curses back tab", From::CursesKey, KEY_BTAB, nullptr, 0x0F00},
    {"curses f1", From::CursesKey, KEY_F(1), nullptr, 0x3B00},
    {"curses f12", From::CursesKey, KEY_F(12), nullptr, 0x8600},
    {"curses f13 is shift-f1", From::CursesKey, KEY_F(13), nullptr, 0x5400},
    {"curses f25 is ctrl-f1", From::CursesKey, KEY_F(25), nullptr, 0x5E00},
    {"curses f49 is alt-f1", From::CursesKey, KEY_F(49), nullptr, 0x6800},
    {"curses f37 has no PC key", From::CursesKey, KEY_F(37), nullptr, std::nullopt},
    {"curses mouse has no PC key", From::CursesKey, KEY_MOUSE, nullptr, std::nullopt},
};

TEST(KeyTable, GivesTheKeyWordsOfAUsKeyboard) {
    for (const KeyCase& c : kKeyCases) {
        const std::optional<uint16_t> got = Decode(c);
        // Stops the test when just one side has a value. Past this point a value in got means that
        // expected has one too, which the dereference below relies on.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.label;
        if (got) {
            // gtest prints the two numbers in decimal, where 0x1E61 reads 7777, so the message
            // adds the result in hex to compare with the table.
            EXPECT_EQ(*got, *c.expected) << c.label << std::hex << ": got 0x" << *got;
        }
    }
}

// ------------------------------------------------------------ key scripts

ScriptStep Key(uint16_t key) {
    // A plain key: the last field is false, so the step is not marked to go in ahead of a blocking
    // read.
    return {ScriptStep::Kind::Key, key, false};
}
ScriptStep Ahead(uint16_t key) {
    // {Ahead} makes no step of its own but sets the flag on the key after it. The script
    // "a{Ahead}bc" therefore gives three steps, with the flag on the second.
    return {ScriptStep::Kind::Key, key, true};
}
ScriptStep Hold() {
    // A hold has no key word, so 0 just fills the field.
    return {ScriptStep::Kind::Hold, 0, false};
}

struct ScriptCase {
    const char* label;
    std::string script;
    std::vector<ScriptStep> steps;  // when it parses
    const char* error;              // part of the message when it does not
};

// Offsets in messages count from 0, so the open brace in "ab{Enter" is at offset 2. In "{{x}" the
// doubled brace is used up as one key, which leaves the closing brace with nothing to close, and
// it becomes a key too. A UTF-8 sequence of two bytes gives one key, not two. Raw key words take
// hex digits in either case, but five digits are refused.
const ScriptCase kScriptCases[] = {
    {"plain characters", "aB ", {Key(0x1E61), Key(0x3042), Key(0x3920)}, nullptr},
    {"named keys", "{Enter}{esc}{F1}", {Key(0x1C0D), Key(0x011B), Key(0x3B00)}, nullptr},
    {"double brace is a brace; closing brace is plain",
     "{{x}",
     {Key(0x1A7B), Key(0x2D78), Key(0x1B7D)},
     nullptr},
    {"ahead marks only the next key",
     "a{Ahead}bc",
     {Key(0x1E61), Ahead(0x3062), Key(0x2E63)},
     nullptr},
    {"ahead before a named key", "{Ahead}{Ctrl-C}", {Ahead(0x2E03)}, nullptr},
    {"hold", "X{Hold}", {Key(0x2D58), Hold()}, nullptr},
    {"line breaks are ignored", "x\ny\r\n", {Key(0x2D78), Key(0x1579)}, nullptr},
    {"raw key word", "{#2E03}{#1c0d}", {Key(0x2E03), Key(0x1C0D)}, nullptr},
    {"code page 437 character from UTF-8", "\xC3\xA9", {Key(0x0082)}, nullptr},
    {"empty script", "", {}, nullptr},
    {"unclosed brace", "ab{Enter", {}, "unclosed '{' at offset 2"},
    {"unknown name", "{Foo}", {}, "unknown key name {Foo}"},
    {"empty name", "{}", {}, "unknown key name {}"},
    {"ahead at the end", "a{Ahead}", {}, "not followed by a key"},
    {"ahead before hold", "{Ahead}{Hold}", {}, "not followed by a key"},
    {"ahead twice", "{Ahead}{Ahead}a", {}, "{Ahead} twice"},
    {"raw key word too long", "{#12345}", {}, "bad key word"},
    {"raw key word not hex", "{#xyz}", {}, "bad key word"},
    {"bad UTF-8", "a\xFF", {}, "not UTF-8 text at offset 1"},
    {"no code page 437 form", "\xE2\x82\xAC", {}, "no code page 437 form"},
};

// A null error in the row selects the success branch. For a row that must fail, only the return
// value and the message are checked, so its empty step list says nothing about what the parser
// leaves in steps.
TEST(KeyScript, ParsesKeysDirectivesAndFaults) {
    for (const ScriptCase& c : kScriptCases) {
        // Both are made anew for each row, so no steps or message from an earlier script can
        // affect the comparison.
        std::vector<ScriptStep> steps;
        std::string error;
        const bool ok = ParseKeyScript(c.script, steps, error);
        if (c.error == nullptr) {
            // The test stops here when the script does not parse, as comparing the steps would
            // then only add noise to the parser's own message.
            ASSERT_TRUE(ok) << c.label << ": " << error;
            EXPECT_EQ(steps, c.steps) << c.label;
        } else {
            ASSERT_FALSE(ok) << c.label;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.label << ": " << error;
        }
    }
}

}  // namespace
}  // namespace host
