/*
 * Finds, lists and opens the regular files of a session's directory, and makes and checks session
 * ids. Paths are resolved from directory descriptors: the data directory's leads to one session
 * directory, and names are resolved beneath that without following links. Failed opens give -1
 * with the reason in errno, so cleanup on the way out has to preserve it.
 */
#include "serve/session_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "serve/http_text.h"

namespace serve {

// The loop has no step of its own: it relies on NextUtf8 to move i past each character. The 255
// limit counts bytes, not characters, and a leading dot rules out "." and ".." along with hidden
// files.
bool IsListedName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name[0] == '.') return false;
    for (size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        uint32_t code = 0;
        if (lead < 0x20 || lead == 0x7F || lead == '/' || !NextUtf8(name, i, code)) return false;
        // C1 controls are controls too.
        if (code >= 0x80 && code < 0xA0) return false;
    }
    return true;
}

// The caller keeps dirFd. The kernel applies the resolve rules to each component of the path, so
// neither ".." nor a link can lead out of the directory.
int OpenBeneath(int dirFd, const std::string& name) {
    open_how how{};
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before fstat can turn
    // it down.
    how.flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
    const int fd = static_cast<int>(syscall(SYS_openat2, dirFd, name.c_str(), &how, sizeof how));
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

namespace {

// A session's directory below the data directory: one plain component,
// never a link.
int OpenSessionDirectory(int dataFd, const std::string& directory) {
    if (directory.empty() || directory[0] == '.' || directory.find('/') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    return openat(dataFd, directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

// Takes over dirFd and closes it whether or not the open succeeds. A negative dirFd passes
// straight through, leaving errno as the failed directory open set it.
int OpenBeneathOnce(int dirFd, const std::string& name) {
    if (dirFd < 0) return -1;
    const int fd = OpenBeneath(dirFd, name);
    const int saved = errno;
    close(dirFd);
    errno = saved;
    return fd;
}

int OpenSessionFile(int dataFd, const std::string& directory, const std::string& name) {
    return OpenBeneathOnce(OpenSessionDirectory(dataFd, directory), name);
}

bool ListSessionFiles(int dataFd, const std::string& directory, size_t most,
                      std::vector<std::string>& names) {
    names.clear();
    const int dir = OpenSessionDirectory(dataFd, directory);
    // On success the stream owns dir and closedir closes it; on failure dir is still ours to
    // close.
    DIR* stream = dir >= 0 ? fdopendir(dir) : nullptr;
    if (stream == nullptr) {
        if (dir >= 0) close(dir);
        return false;
    }
    while (const dirent* entry = readdir(stream)) {
        // The cut comes before the sort, so in a fuller directory the names kept depend on
        // readdir's order, not the alphabet.
        if (names.size() >= most) break;
        const std::string name = entry->d_name;
        if (!IsListedName(name)) continue;
        struct stat info {};
        if (fstatat(dirfd(stream), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode))
            names.push_back(name);
    }
    closedir(stream);
    std::sort(names.begin(), names.end());
    return true;
}

// Returns 32 lowercase hex digits from 16 random bytes (0x3f gives "3f"), or an empty string if
// getrandom fails.
std::string NewSessionId() {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        got += static_cast<size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id += kHex[b >> 4];
        id += kHex[b & 15];
    }
    return id;
}

bool IsSessionId(const std::string& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

const char* MediaTypeOf(const std::string& name) {
    struct Type {
        const char* ending;
        const char* media;
    };
    static constexpr Type kTypes[] = {
        {".png", "image/png"},
        {".pdf", "application/pdf"},
        {".out", "text/plain; charset=ibm437"},
        {".txt", "text/plain; charset=ibm437"},
    };
    // Only the name's letters are lowered, so the endings in the table must be lowercase: "A.PDF"
    // matches ".pdf".
    for (const Type& type : kTypes) {
        const std::string ending = type.ending;
        if (name.size() >= ending.size() &&
            std::equal(ending.begin(), ending.end(), name.end() - ending.size(),
                       [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b + 32 : b); }))
            return type.media;
    }
    return "application/octet-stream";
}

}  // namespace serve
