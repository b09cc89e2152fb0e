// Code page 437, the character set of the PC's display and keyboard.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Unicode code point of a code page 437 byte as the display shows it (the
// control codes as their symbols).
char32_t Cp437ToUnicode(uint8_t byte);
// UTF-8 encoding of a code point appended to `out`.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace platform
