// The DOS services the program uses (INT 21h): console output and the
// keyboard-hit test.  Console output goes to the host as DOS standard output
// and onto the screen through the BIOS teletype, as DOS does.
#pragma once

#include <string>

namespace platform {

class Machine;

// AH 02h write DL (a tab goes on to the next multiple of 8 columns),
// 0Bh AL = FFh when a key is waiting, else 00h.  Others: carry, AX = 1.
void InstallDosServices(Machine& machine);

// Writes text to DOS standard output the way the C run-time does in text
// mode: each "\n" goes out as CR LF, every byte through INT 21h 02h.
void ConsoleWrite(const std::string& text);

}  // namespace platform
