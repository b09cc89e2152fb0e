// The printer channel of the dumps: every byte goes to LPT1 through the BIOS
// printer service, and the keyboard is polled between pixels so that Esc
// can stop a dump.
#pragma once

#include <cstdint>

namespace printdump {

// Sends the low 8 bits of `byte`, untranslated, to LPT1 (INT 17h 00h, or DOS
// 21h 05h while `ExternalOutput` is set).  0 when the byte was handed over;
// nonzero (the time-out and error bits of the printer status) when it was
// not delivered.
int16_t PrintByte(int16_t byte);

// No key waiting: -1, `key` unchanged.  Otherwise the key is taken: a
// character code other than 0 goes into `key` (result 1 for Ctrl-C, 3, else
// 0); a character code 0 puts the scan code into `key`, or 3 when that is 0
// too (Ctrl-Break), and the result is 1.
int16_t PollDumpKey(int16_t& key);

// The key code that stops a dump.
constexpr int16_t kEscapeKey = 27;

}  // namespace printdump
