// DOS standard output as a Linux terminal wants it: the C run-time's CR LF
// goes back to LF, and code page 437 bytes become UTF-8.
//
// What it is told: the program's console bytes, one at a time.  What it
// returns: the translated text, appended to the caller's string.
// Lifetime: one per session; it holds back a CR until it sees whether LF
// follows, so Flush() at the end.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace host {

class ConsoleText {
  public:
    // Appends the translation of `byte` to `out`.
    void Put(uint8_t byte, std::string& out) {
        if (PendingCr) {
            PendingCr = false;
            if (byte != '\n') out += '\r';
        }
        if (byte == '\r') {
            PendingCr = true;
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else {
            platform::AppendUtf8(out, platform::Cp437ToUnicode(byte));
        }
    }
    // A CR still held back to see whether LF follows.
    void Flush(std::string& out) {
        if (PendingCr) out += '\r';
        PendingCr = false;
    }

  private:
    bool PendingCr = false;
};

}  // namespace host
