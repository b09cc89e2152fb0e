// Keyboard input: key words (scan code high byte, character low byte) from
// the BIOS keyboard service, and edited line input inside a window.
#pragma once

#include <cstdint>

#include "textwin/windows.h"

namespace textwin {

// Waits for a keystroke and removes it from the keyboard buffer.
uint16_t ReadKey();
// 1 when a keystroke is waiting (it stays for ReadKey), 0 otherwise.
int16_t KeyPeek();
// The run-time library's keyboard-hit test (DOS standard input status):
// 1 when a keystroke is waiting, 0 otherwise.
int16_t KeyHit();

// Line input modes.
enum ReadLineMode : int16_t {
    kAnyPrintable = 1,
    kSignedDigits = 2,
    kSignedDecimal = 3,
    kLetters = 4,
    kUpperLetters = 5,
    kAllowedSet = 6,
};

// Reads an edited line into `buffer` (room for maxLength characters and the
// terminating zero) inside `window`, echoing accepted characters.  Ends at
// Enter or Esc (both keep the text) or as soon as maxLength characters are
// in.  Returns a pointer to the terminating zero.
char* ReadLine(TextWindow* window, char* buffer, int16_t mode, const char* allowed,
               int16_t maxLength);

}  // namespace textwin
