#include "serve/session_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace serve {

bool IsListedName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name[0] == '.') return false;
    size_t i = 0;
    while (i < name.size()) {
        const auto lead = static_cast<unsigned char>(name[i]);
        if (lead < 0x20 || lead == 0x7F || lead == '/') return false;
        // The length of the sequence and the lowest code point it may hold.
        size_t length = 1;
        uint32_t code = lead, lowest = 0;
        if (lead >= 0xF5 || (lead >= 0x80 && lead < 0xC2)) return false;
        if (lead >= 0xF0) {
            length = 4;
            code = lead & 0x07;
            lowest = 0x10000;
        } else if (lead >= 0xE0) {
            length = 3;
            code = lead & 0x0F;
            lowest = 0x800;
        } else if (lead >= 0xC2) {
            length = 2;
            code = lead & 0x1F;
            lowest = 0x80;
        }
        if (i + length > name.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(name[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        // C1 controls are controls too.
        if (code >= 0x80 && code < 0xA0) return false;
        i += length;
    }
    return true;
}

int OpenBeneath(int dirFd, const std::string& name) {
    open_how how{};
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
