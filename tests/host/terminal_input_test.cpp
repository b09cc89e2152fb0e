// Keys and terminal replies told apart, from the bytes a terminal sends
// and when they come.  Curses is left out: each byte is one token, and a
// pause longer than its escape delay lets the input run dry, as curses
// lets it after waiting that long for the rest of a sequence.
#include "host/terminal/terminal_input.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/keys.h"

namespace host {
namespace {

// Bytes that come `pauseMs` after the ones before; then, when not 0, a key
// curses decoded.
struct Piece {
    int pauseMs = 0;
    std::string bytes;
    int keyCode = 0;
};

// The PC key words of what TerminalInput makes of `pieces` (the input
// runs dry at the end).
std::vector<uint16_t> KeysOf(const std::vector<Piece>& pieces) {
    TerminalInput input;
    std::vector<TerminalKey> keys;
    for (const Piece& piece : pieces) {
        if (piece.pauseMs > kEscapeDelayMs) input.RunDry(keys);
        for (const char byte : piece.bytes)
            input.Take({false, static_cast<unsigned char>(byte)}, keys);
        if (piece.keyCode != 0) input.Take({true, static_cast<wint_t>(piece.keyCode)}, keys);
    }
    input.RunDry(keys);
    std::vector<uint16_t> words;
    for (const TerminalKey& key : keys) {
        const auto ch = static_cast<uint8_t>(key.Value);
        switch (key.Type) {
            case TerminalKey::Kind::Char:
                words.push_back(KeyWordForChar(ch));
                break;
            case TerminalKey::Kind::AltChar:
                words.push_back(KeyWordForAltChar(ch));
                break;
            case TerminalKey::Kind::KeyCode:
                words.push_back(KeyWordForCursesKey(static_cast<int>(key.Value)).value_or(0));
                break;
        }
    }
    return words;
}

constexpr uint16_t kEscKey = 0x011B, kAltEsc = 0x0100, kAltBracket = 0x1A00, kEnter = 0x1C0D;
constexpr uint16_t kA = 0x1E61, kZ = 0x2C7A, kTwo = 0x0332, kSemicolon = 0x273B, kC = 0x2E63;
constexpr uint16_t kQuestion = 0x353F, kAltX = 0x2D00, kUp = 0x4800;

TEST(TerminalInput, RepliesAreNoKeysHoweverTheyComeAndKeysAroundThemStay) {
    struct Case {
        const char* label;
        std::vector<Piece> pieces;
        std::vector<uint16_t> keys;
    };
    const Case cases[] = {
        {"a reply alone", {{0, "\x1b[?62;4c"}}, {}},
        {"a reply between keys", {{0, "a\x1b[?2;0;800;480Sz"}}, {kA, kZ}},
        {"Esc and at once a reply: the Esc stays an Esc",
         {{0, "\x1b"}, {0, "\x1b[?62;4c"}, {0, "\r"}},
         {kEscKey, kEnter}},
        {"Esc, then a reply after a while",
         {{0, "\x1b"}, {100, "\x1b[?62;4c\r"}},
         {kEscKey, kEnter}},
        {"two Escs and a reply", {{0, "\x1b\x1b\x1b[?62c"}}, {kEscKey, kEscKey}},
        {"a reply whose rest comes 400 ms later",
         {{0, "\x1b[?6"}, {400, "2;4c"}, {0, "zz\r"}},
         {kZ, kZ, kEnter}},
        {"a reply a byte at a time, 350 ms apart",
         {{0, "\x1b[?"}, {350, "6"}, {350, "2"}, {350, ";"}, {350, "4"}, {350, "c"}, {0, "z"}},
         {kZ}},
        {"a reply broken by Enter: the Enter is a key", {{0, "\x1b[?62\rz"}}, {kEnter, kZ}},
        {"a reply broken by a key curses decoded", {{0, "\x1b[?62", KEY_UP}, {0, "z"}}, {kUp, kZ}},
        {"a reply broken by another reply", {{0, "\x1b[?6\x1b[?62;4cz"}}, {kZ}},
        {"parameters without an end are no reply past 128 bytes",
         {{0, "\x1b[?" + std::string(129, '2') + "2;z"}},
         {kTwo, kSemicolon, kZ}},
        {"a lone Esc", {{0, "\x1b"}}, {kEscKey}},
        {"Esc, a pause, then a key: two keys", {{0, "\x1b"}, {100, "z"}}, {kEscKey, kZ}},
        {"Alt+x", {{0, "\x1bx"}}, {kAltX}},
        {"Alt+Esc", {{0, "\x1b\x1b"}}, {kAltEsc}},
        {"Alt+Esc then a key", {{0, "\x1b\x1bz"}}, {kAltEsc, kZ}},
        {"Alt+[", {{0, "\x1b["}}, {kAltBracket}},
        {"Alt+[ then c", {{0, "\x1b[c"}}, {kAltBracket, kC}},
        {"Alt+[, then ? after a while",
         {{0, "\x1b["}, {100, "?2c"}},
         {kAltBracket, kQuestion, kTwo, kC}},
        {"Esc before a key curses decoded: the key", {{0, "\x1b", KEY_UP}}, {kUp}},
        {"Esc Esc before a key curses decoded: Esc and the key",
         {{0, "\x1b\x1b", KEY_UP}},
         {kEscKey, kUp}},
    };
    for (const Case& c : cases) EXPECT_EQ(KeysOf(c.pieces), c.keys) << c.label;
}

}  // namespace
}  // namespace host
