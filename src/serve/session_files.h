// The files of a session's directory as the server touches them: opened
// through the kernel's own confinement (openat2 with RESOLVE_BENEATH and no
// symlinks at all), so that a name or a link planted in the directory can
// never make the server read or write anything outside it.
#pragma once

#include <string>
#include <vector>

namespace serve {

// A name the page lists and may ask for: one path component of at most 255
// bytes of valid UTF-8 without control characters (so that it fits on one
// line of the page's list), not hidden (no leading dot).  The page
// percent-encodes it in a URL and shows it as text, never as HTML, so
// "\"><b>x.out" or "run#1.out" is listed and served as it is.  A hidden
// name is a file still being written: the program writes a picture under a
// hidden name beside it and renames it into place, and the program makes
// no hidden file of its own (its report name is cut at the first dot).
// Listed, it would show a half-written file, and a picture twice.  (Only a
// filter for what is listed; the opening itself is confined by the kernel
// whatever the name.)
bool IsListedName(const std::string& name);

// Opens `name` below the directory `dirFd` for reading; a symlink anywhere,
// "..", an absolute name or anything that is not a regular file fails.
// -1 with errno set.
int OpenBeneath(int dirFd, const std::string& name);

// OpenBeneath, then closes `dirFd` (taken over; -1 fails with errno as
// it was).
int OpenBeneathOnce(int dirFd, const std::string& name);

// Opens `name` in the session directory `directory` (one plain name) of
// the data directory `dataFd`, as OpenBeneath does.  -1 with errno.
int OpenSessionFile(int dataFd, const std::string& directory, const std::string& name);

// The listed names (IsListedName) of the regular files at the top of the
// session directory `directory` of `dataFd`, sorted; at most `most` of
// them.  False when the directory cannot be read (gone, not a directory).
bool ListSessionFiles(int dataFd, const std::string& directory, size_t most,
                      std::vector<std::string>& names);

// 128 random bits from the kernel as 32 lower-case hex digits.
std::string NewSessionId();
// A session id as NewSessionId writes them.
bool IsSessionId(const std::string& text);

// The media type a session file is served as.
const char* MediaTypeOf(const std::string& name);

}  // namespace serve
