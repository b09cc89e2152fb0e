// Kept apart from terminal_host.cpp: <term.h> defines macros named after every
// terminfo capability (lines, columns, ...).
#include "host/terminal/terminal_type.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <string>

namespace host {

bool FullScreenCapable(const char* term, std::string& error) {
    int status = 0;
    // Loaded just to look and dropped again; newterm loads its own.
    if (setupterm(term, STDOUT_FILENO, &status) != OK) {
        error = std::string("cannot use the terminal type '") + term + "'";
        return false;
    }
    const char* cup = tigetstr("cup");
    const bool capable = cup != nullptr && cup != reinterpret_cast<const char*>(-1) &&
                         tigetflag("hc") <= 0 && tigetflag("gn") <= 0;
    del_curterm(cur_term);
    if (!capable)
        error = std::string("the terminal type '") + term +
                "' cannot place the cursor (a full screen is needed; or use --headless)";
    return capable;
}

}  // namespace host
