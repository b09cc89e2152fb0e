// Asking the terminal about itself at start, and telling its replies from
// keys while we wait for them.  The replies come on the same input as the
// keys, at any time: keys typed while we wait must not be lost, and a
// reply that comes after we stopped waiting is dropped later by the key
// decoder (terminal_input.h).
//
// What it is told: the terminal's input and output, raw, and how long to
// wait.  What it returns: what the terminal said (TerminalAnswers), and
// what came that was no reply, for the keyboard.  No state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// What the terminal said to QueryTerminal.
struct TerminalAnswers {
    bool Answered = false;  // its device attributes came back
    bool Sixel = false;     // and attribute 4, sixel graphics, was among them
    // The largest sixel picture it takes (XTSMGRAPHICS); 0 when not said.
    int MaxSixelWidth = 0;
    int MaxSixelHeight = 0;
    // What came in that was no reply, in order: keys typed meanwhile, and
    // at the end the start of a reply the time ran out on (for the key
    // decoder, which drops it with its rest).
    std::string Typed;
};

// How the bytes at the start of `bytes` stand against a terminal reply,
// the only kind we ask for: ESC [ ? parameters, intermediates, one final
// byte (a device attributes reply ESC[?62;22c, a graphics attributes reply
// ESC[?2;0;800;480S).  Complete sets `length` to the reply's length.
enum class ReplyMatch { NotReply, Partial, Complete };
ReplyMatch MatchReply(std::string_view bytes, size_t& length);

// Asks the terminal for the largest sixel picture it takes (XTSMGRAPHICS,
// ESC[?2;1;0S) and for its primary device attributes (ESC[c), which every
// terminal answers, last; reads the replies for at most `timeoutMs`, and
// nothing after the device attributes.  `in` must be in raw mode.
TerminalAnswers QueryTerminal(int in, int out, int timeoutMs);

}  // namespace host
