/*
 * Pushes bytes to a descriptor until none remain, and works out how many pixels a terminal cell
 * covers. The write loop tries again after an interruption or once a full descriptor has room, and
 * gives up on other errors. The size query keeps its preset values when the terminal's answer is
 * missing or unusable.
 */
#include "host/fd_io.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace host {
namespace {
// How long a full non-blocking terminal may keep a write waiting.
constexpr int kFullWaitMs = 5000;
}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // Someone made the terminal non-blocking: wait until it
                // takes more, for a while.
                pollfd ready{fd, POLLOUT, 0};
                const int got = poll(&ready, 1, kFullWaitMs);
                if (got > 0 || (got < 0 && errno == EINTR)) continue;
                // A poll timeout does not set errno, so the cause is stored here for the caller.
                if (got == 0) errno = EAGAIN;
            }
            return false;
        }
        // A write may take only part of the bytes; the 5000 ms limit applies to each wait, not to
        // the whole call.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

void CellPixelSize(int fd, int columns, int rows, int& width, int& height) {
    width = 8;
    height = 16;
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_xpixel == 0 || size.ws_ypixel == 0) return;
    // The caller's counts stand in for a zero count; 1280 pixels over 80 columns give a width of
    // 16.
    const int across = size.ws_col > 0 ? size.ws_col : columns;
    const int down = size.ws_row > 0 ? size.ws_row : rows;
    if (across <= 0 || down <= 0) return;
    const int w = size.ws_xpixel / across, h = size.ws_ypixel / down;
    if (w > 0 && h > 0) {
        width = w;
        height = h;
    }
}

}  // namespace host
