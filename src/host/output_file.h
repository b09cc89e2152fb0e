// Files the host writes at the person's request (the screen text): created
// or truncated like any output file, but a FIFO nobody reads makes the open
// fail at once instead of hanging the program.
#pragma once

#include <cstdio>
#include <string>

namespace host {

// Opens `path` for writing as a stdio stream; nullptr with errno set.
std::FILE* CreateOutputFile(const std::string& path);

// Writes all of `text` to `path` through CreateOutputFile.  0, or the errno
// value of the first failure (the file is then incomplete).
int WriteWholeFile(const std::string& path, const std::string& text);

}  // namespace host
