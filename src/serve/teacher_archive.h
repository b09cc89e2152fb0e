// The class's files as one zip archive: a folder per session (named by
// ArchiveFolderName), holding the files the session's page lists.  Made on
// the disk worker, never on the network thread: each file is opened only
// while it is being written into the archive, through OpenBeneath (no
// symlink, nothing outside its session's directory), so a class of any
// size holds a few descriptors at a time.  Pictures and PDFs are stored as
// they are (they are compressed already), the rest deflated.
#pragma once

#include <string>
#include <vector>

namespace serve {

struct ArchiveFolder {
    std::string Folder;     // its name in the archive
    std::string Directory;  // the session's directory under the data directory
};

// Writes the archive of `folders` (directories below `dataFd`) to `path`.
// A directory that is gone is left out; false with the reason in `error`
// when the archive cannot be written.
bool WriteArchive(int dataFd, const std::vector<ArchiveFolder>& folders, const std::string& path,
                  std::string& error);

}  // namespace serve
