#include "host/terminal/terminal_input.h"

namespace host {
namespace {

constexpr wint_t kEsc = 0x1B;
// A reply is at most this long after its introducer; a longer run of
// parameter bytes is not one, and what follows it is keys again.
constexpr int kLongestReply = 128;

TerminalKey Plain(wint_t ch) {
    return {TerminalKey::Kind::Char, ch};
}
TerminalKey Alt(wint_t ch) {
    return {TerminalKey::Kind::AltChar, ch};
}

bool IsChar(TerminalToken token, wint_t ch) {
    return !token.KeyCode && token.Value == ch;
}

}  // namespace

void TerminalInput::TakeInGround(TerminalToken token, std::vector<TerminalKey>& keys) {
    if (token.KeyCode) {
        keys.push_back({TerminalKey::Kind::KeyCode, token.Value});
    } else if (token.Value == kEsc) {
        State = Step::Esc;
    } else {
        keys.push_back(Plain(token.Value));
    }
}

void TerminalInput::Take(TerminalToken token, std::vector<TerminalKey>& keys) {
    switch (State) {
        case Step::Ground:
            TakeInGround(token, keys);
            return;
        case Step::Esc:
            State = Step::Ground;
            if (IsChar(token, kEsc)) {
                State = Step::EscEsc;
            } else if (IsChar(token, '[')) {
                State = Step::EscBracket;
            } else if (token.KeyCode) {
                // A key curses decoded right after ESC: the key (terminals
                // that send Alt as an ESC prefix are not told apart here).
                TakeInGround(token, keys);
            } else {
                keys.push_back(Alt(token.Value));
            }
            return;
        case Step::EscEsc:
            if (IsChar(token, kEsc) || IsChar(token, '[') || token.KeyCode) {
                // The first ESC stands alone: a reply or a key sequence
                // begins with the second.
                keys.push_back(Plain(kEsc));
                State = Step::Esc;
                Take(token, keys);
            } else {
                keys.push_back(Alt(kEsc));
                State = Step::Ground;
                TakeInGround(token, keys);
            }
            return;
        case Step::EscBracket:
            if (IsChar(token, '?')) {
                State = Step::Reply;
                ReplyLength = 0;
            } else {
                keys.push_back(Alt('['));
                State = Step::Ground;
                TakeInGround(token, keys);
            }
            return;
        case Step::Reply:
            // Parameters 30h-3Fh and intermediates 20h-2Fh go on; a final
            // byte 40h-7Eh ends it.  Anything else is a key that broke it.
            if (!token.KeyCode && token.Value >= 0x20 && token.Value <= 0x3F) {
                if (++ReplyLength > kLongestReply) State = Step::Ground;
            } else if (!token.KeyCode && token.Value >= 0x40 && token.Value <= 0x7E) {
                State = Step::Ground;
            } else {
                State = Step::Ground;
                TakeInGround(token, keys);
            }
            return;
    }
}

void TerminalInput::RunDry(std::vector<TerminalKey>& keys) {
    switch (State) {
        case Step::Esc:
            keys.push_back(Plain(kEsc));
            break;
        case Step::EscEsc:
            keys.push_back(Alt(kEsc));
            break;
        case Step::EscBracket:
            keys.push_back(Alt('['));
            break;
        case Step::Ground:
        case Step::Reply:
            return;
    }
    State = Step::Ground;
}

}  // namespace host
