// Writing to the terminal past curses, and what it says about its cells.
//
// What it is told: a descriptor (a terminal, or any file).  What it
// returns: whether all was written; the cell's pixel size.  No state.
#pragma once

#include <string_view>

namespace host {

// Writes all of `bytes` to `fd`, through interruptions, waiting while a
// non-blocking descriptor is full.  False on error (errno set); part of
// the bytes may have gone out then.
bool WriteAll(int fd, std::string_view bytes);

// Pixel size of a terminal cell from TIOCGWINSZ; 8 x 16 when the
// terminal does not say.
void CellPixelSize(int fd, int termColumns, int termRows, int& width, int& height);

}  // namespace host
