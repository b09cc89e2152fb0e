// BIOS video service (INT 10h) for the text modes.  A graphics adapter
// installs its own service in front of this one and passes on what it
// leaves to the text BIOS.
#pragma once

#include <cstdint>

namespace platform {

class Machine;

constexpr int kTextPageBytes = 4096;

// AH 00h set mode (BIOS data area for every mode; text memory blanked for
// modes 0-3 and 7 unless bit 7 of AL is set), 01h cursor shape, 02h/03h
// cursor position, 05h page, 06h/07h scroll, 08h read cell, 09h/0Ah write
// cells, 0Eh teletype (text modes), 0Fh mode.  Other functions change nothing.
// The display status port belongs to the adapter (vga.h).
void InstallTextBios(Machine& machine);

bool IsTextModeNumber(uint8_t mode);

// What the teletype (AH 0Eh) does with a character besides painting it, in
// text and graphics modes alike, on a screen `width` columns wide: BEL moves
// nothing; BS steps left (from a cursor past the last column, onto the last
// column first), LF down, CR to column 0.  kPrintable leaves the cursor to
// the caller.
enum class TeletypeAction { kPrintable, kBell, kMoved };
TeletypeAction TeletypeControl(uint8_t ch, int width, int& row, int& column);

}  // namespace platform
