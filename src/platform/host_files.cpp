#include "platform/host_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::FILE* CreateOutputFile(const std::string& path) {
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    // Once open, writes wait as usual (a FIFO's reader may be slow).
    const int flags = fcntl(fd, F_GETFL);
    std::FILE* file = nullptr;
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) file = fdopen(fd, "w");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

int WriteWholeFile(const std::string& path, const std::string& text) {
    std::FILE* out = CreateOutputFile(path);
    if (out == nullptr) return errno != 0 ? errno : EIO;
    int error = 0;
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size())
        error = errno != 0 ? errno : EIO;
    if (std::fclose(out) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    return error;
}

}  // namespace platform
