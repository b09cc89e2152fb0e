// Formatted output into the top window: word-wrapped at blanks, scrolled
// when the text runs past the last row, the window's own cursor carried from
// call to call while the screen cursor stays where the caller had it.
#pragma once

#include <cstdint>

#include "textwin/windows.h"

namespace textwin {

// 1: break lines at blanks.  0: cut rows at the window's right edge.
inline uint8_t WordWrap = 0;

// The output buffer of one call; longer text is cut to 449 characters.
constexpr int kPrintfBufferSize = 450;

// mode 0: every byte shown as a character; otherwise line feed, tab and
// backspace act and other control bytes show nothing.  -1 (nothing written)
// when the window is not TopWindow or the buffer cannot be allocated.
int16_t WindowPrintf(TextWindow* window, int16_t mode, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace textwin
