// Reading a file a program was named on its command line (a scenario, a
// prior, a key script), with one wording for every way it can fail.
#pragma once

#include <cstddef>
#include <string>

namespace cli {

// Reads the whole regular file `path`, of at most `limit` bytes, into
// `text`; the open never blocks, so a FIFO without a writer cannot hang the
// program, and a device cannot fill the memory.  False with "cannot read the
// <what> '<path>': <why>" in `error`, where <why> is the system's reason,
// "it is a directory", "it is not a regular file" or "it is larger than 64
// KiB" (the limit in KiB or MiB when it is a whole number of them).
bool ReadInputFile(const std::string& what, const std::string& path, size_t limit,
                   std::string& text, std::string& error);

// "64 KiB", "16 MiB" or "1000 bytes".
std::string SizeText(size_t bytes);

}  // namespace cli
