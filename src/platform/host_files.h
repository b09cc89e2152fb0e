// Files on the host's disk.  Written ones (the report, the screen text, the
// batch outputs) are created or emptied as "w" does, but a FIFO nobody reads
// makes the open fail at once instead of hanging the program.  Read ones (a
// key script, a scenario file) must be regular files of a bounded size, so
// that neither a FIFO without a writer nor a device can hang or fill memory.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Opens `path` for writing as a stdio stream; nullptr with errno set.
std::FILE* CreateOutputFile(const std::string& path);

// Writes all of `text` to `path` through CreateOutputFile.  0, or the errno
// value of the first failure (the file is then incomplete).
int WriteWholeFile(const std::string& path, const std::string& text);

// Why ReadRegularFile failed.
enum class ReadFailure {
    None,
    Unreadable,  // it could not be opened, examined or read: errno value in Error
    Directory,   // it is a directory
    NotRegular,  // a FIFO, a device, a socket
    TooLarge,    // longer than the limit
};
struct ReadResult {
    ReadFailure Failure = ReadFailure::None;
    int Error = 0;  // with Unreadable
};

// Reads the whole regular file `path`, of at most `limit` bytes, into
// `text`.  The open never blocks.
ReadResult ReadRegularFile(const std::string& path, size_t limit, std::string& text);

}  // namespace platform
