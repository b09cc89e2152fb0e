// Whether a terminal type can show the program at all.  Asked before
// curses starts, so that a terminal that cannot place the cursor is
// refused with a reason instead of getting a garbled screen.
//
// Told: the terminal type (TERM).  Returns: yes, or no with the reason.
// Loads the type's description only to look, and drops it again.
#pragma once

#include <string>

namespace host {

// Whether the terminal type `term` can show a full screen: it must place
// the cursor anywhere (TERM=dumb, a printing terminal or a generic type
// cannot).  False with the reason in `error`.
bool FullScreenCapable(const char* term, std::string& error);

}  // namespace host
