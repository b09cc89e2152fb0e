// Turning what a terminal or a key script delivers into PC key words: the
// scan code of a US keyboard in the high byte and the character code in the
// low byte, exactly as INT 16h 00h returns them.  Terminals send characters,
// not key positions, so the positions come from one table of the US layout.
//
// What it is told: a character, a key name or a curses key code.  What it
// returns: the PC key word, or none where the PC has no such key.  Both
// the terminal host and key scripts use it; no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// Key word of a character as a terminal delivers it without modifiers:
// printable ASCII with or without Shift, control characters as Ctrl with
// their letter (08h is Ctrl-H; 7Fh is Backspace, 09h Tab, 0Dh Enter, 1Bh
// Esc).
// Bytes 80h-FFh are code page 437 characters typed without a key position,
// so they come with scan code 0 (as Alt plus the keypad digits gives them).
uint16_t KeyWordForChar(uint8_t ch);

// Key word of a character a terminal delivers: as KeyWordForChar, except
// that 08h is Backspace when `backspaceSendsCtrlH` (the terminal's own
// description says its Backspace key sends 08h).
uint16_t KeyWordForTerminalChar(uint8_t ch, bool backspaceSendsCtrlH);

// Key word of a character typed with Alt held (a terminal sends ESC before
// it): character 0 and the key's scan code, the top row giving 78h-83h.
// Characters Alt does not change give their plain key word.
uint16_t KeyWordForAltChar(uint8_t ch);

// Key word of a key name as written in key scripts, without the braces:
// "Enter", "Esc", "Bksp", "Tab", "Space", "F1".."F12", "Up", "Down", "Left",
// "Right", "Home", "End", "Ins", "Del", "PgUp", "PgDn", "Ctrl-Break", and
// "Shift-", "Ctrl-", "Alt-" forms such as "Ctrl-C", "Alt-X", "Shift-Tab",
// "Alt-F4".  Case does not matter.  Empty result: not a key name.
std::optional<uint16_t> KeyWordForName(std::string_view name);

// Key word of an ncurses function-key code (KEY_UP, KEY_F(1), ...); empty
// when the code has no PC equivalent.
std::optional<uint16_t> KeyWordForCursesKey(int key);

// `text` with A-Z made a-z; other bytes unchanged.
std::string AsciiLower(std::string_view text);

// The code page 437 byte that shows `codePoint`; empty when there is none.
// ASCII maps to itself.
std::optional<uint8_t> Cp437ForUnicode(char32_t codePoint);

}  // namespace host
