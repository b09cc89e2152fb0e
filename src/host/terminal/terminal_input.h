// Tells keys from terminal replies in what the terminal sends.  Curses
// decodes the keys it knows from the terminal's description (cursor and
// function keys); everything else comes as characters, and among them are
// the terminal's replies to the start-up query (ESC [ ? parameters final,
// see terminal_query.h), which must never become keys, and Alt+key, which
// terminals send as ESC before the key.
//
// What it is told: each thing curses delivers (a character or a key code)
// in order, and each time the input runs dry (curses waited its escape
// delay and nothing more came).  What it returns: the keys, in order, as
// soon as they are settled; a reply is dropped whole.  A reply is known by
// its introducer ESC [ ?, whatever came before it (a lone Esc before it
// stays an Esc), and once begun it is dropped however slowly the rest of
// it arrives; only a byte that cannot be part of one ends it early.
//
// Lifetime: one per terminal, for the whole session: a reply may begin
// in one read of the input and end in the next.
#pragma once

#include <cwchar>
#include <vector>

namespace host {

// How long curses waits for the rest of a key sequence after ESC.  Input
// that pauses longer than this runs dry between its pieces.
inline constexpr int kEscapeDelayMs = 15;

// One thing curses delivered: a character, or the code of a key it knew.
struct TerminalToken {
    bool KeyCode = false;  // Value is a curses key code (KEY_UP ...)
    wint_t Value = 0;

    bool operator==(const TerminalToken&) const = default;
};

// A key the person typed.
struct TerminalKey {
    enum class Kind {
        Char,     // Value typed plainly
        AltChar,  // Value typed with Alt (ESC came before it)
        KeyCode,  // a key curses decoded (Alt is not told apart there)
    };
    Kind Type = Kind::Char;
    wint_t Value = 0;

    bool operator==(const TerminalKey&) const = default;
};

class TerminalInput {
  public:
    // Takes the next token; keys it settles are appended to `keys`.
    void Take(TerminalToken token, std::vector<TerminalKey>& keys);
    // The input ran dry: an ESC still open is a key (Esc, Alt+Esc or
    // Alt+[); a reply still open stays open.
    void RunDry(std::vector<TerminalKey>& keys);
    // A reply has begun and not ended yet.
    bool InReply() const { return State == Step::Reply; }

  private:
    enum class Step {
        Ground,      // between keys
        Esc,         // ESC
        EscEsc,      // ESC ESC: Alt+Esc, or Esc before a reply
        EscBracket,  // ESC [: Alt+[, or a reply
        Reply,       // ESC [ ?, dropped up to its final byte
    };
    void TakeInGround(TerminalToken token, std::vector<TerminalKey>& keys);

    Step State = Step::Ground;
    int ReplyLength = 0;
};

}  // namespace host
