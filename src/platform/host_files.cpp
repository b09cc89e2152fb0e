/*
 * Opens, writes and reads host files so that a FIFO or a device cannot block the open. Writers get
 * a stdio stream that is switched back to blocking once it is open; readers check the type and
 * size on the open descriptor before taking any data. Failures come back as errno values or a
 * ReadFailure, not as exceptions.
 */
#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {

std::FILE* CreateOutputFile(const std::string& path) {
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    // Once open, writes wait as usual (a FIFO's reader may be slow).
    const int flags = fcntl(fd, F_GETFL);
    std::FILE* file = nullptr;
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close below.
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) file = fdopen(fd, "w");
    if (file == nullptr) {
        // close may overwrite errno, and the caller needs the reason the stream could not be made.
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
    // fwrite may only have filled the stdio buffer, so a full disk can show up first at fclose. An
    // earlier write error is kept.
    if (std::fclose(out) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    return error;
}

ReadResult ReadRegularFile(const std::string& path, size_t limit, std::string& text) {
    text.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {ReadFailure::Unreadable, errno};
    ReadResult result;
    struct stat info {};
    if (fstat(fd, &info) != 0)
        result = {ReadFailure::Unreadable, errno};
    else if (S_ISDIR(info.st_mode))
        result.Failure = ReadFailure::Directory;
    else if (!S_ISREG(info.st_mode))
        result.Failure = ReadFailure::NotRegular;
    else if (static_cast<uintmax_t>(info.st_size) > limit)
        result.Failure = ReadFailure::TooLarge;
    // The size may grow while it is read: the limit holds for what is read.
    char buffer[65536];
    while (result.Failure == ReadFailure::None) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came, so it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            result = {ReadFailure::Unreadable, errno};
        else if (n == 0)
            break;
        else if (text.size() + static_cast<size_t>(n) > limit)
            result.Failure = ReadFailure::TooLarge;
        else
            text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    // The caller sees either the whole file or an empty string, not the part read before a
    // failure.
    if (result.Failure != ReadFailure::None) text.clear();
    return result;
}

}  // namespace platform
