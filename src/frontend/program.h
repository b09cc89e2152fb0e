// The program's main flow: title, first dialogue, main menu until X.
#pragma once

namespace frontend {

// Runs the whole program on the current emulated machine and returns its
// exit status (0 after X, 1 when the interrupt signal cannot be handled).
int ProgramMain();

}  // namespace frontend
