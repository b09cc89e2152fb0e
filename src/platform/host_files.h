// Files written on the host's disk (the report, the screen text, the batch
// outputs): created or emptied as "w" does, but a FIFO nobody reads makes
// the open fail at once instead of hanging the program.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Opens `path` for writing as a stdio stream; nullptr with errno set.
std::FILE* CreateOutputFile(const std::string& path);

// Writes all of `text` to `path` through CreateOutputFile.  0, or the errno
// value of the first failure (the file is then incomplete).
int WriteWholeFile(const std::string& path, const std::string& text);

}  // namespace platform
