/*
 * Connects one session's program to its server over a single descriptor: display, print job and
 * console records go out, key words come in. Send only queues records in Outbox, and Flush writes
 * them, so each path that must be seen ends with Flush. WaitForKey blocks until the machine has a
 * key, while Poll takes what is there and returns. A failed write sets SendFailed, after which
 * nothing more is queued; the end of the input ends the process through SIGHUP.
 */
#include "host/web_presenter.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "frontend/charts.h"
#include "host/lifecycle.h"
#include "picture/chart_title.h"
#include "picture/screen_picture.h"
#include "platform/rom_fonts.h"

namespace host {
namespace {

// Least time between two unforced publishes: at most about 62 screens a second.
constexpr auto kFrameInterval = std::chrono::milliseconds(16);
constexpr auto kBusyLookInterval = std::chrono::milliseconds(5);

bool WriteWhole(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The /proc map files take their content in one write, so a short write counts as failure and
    // is not continued.
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && ok;
}

// Every capability of every set gone, so that the new root cannot be left
// by a second chroot.
bool DropCapabilities() {
    __user_cap_header_struct header{};
    // Version 3 splits the 64 capability bits over two 32-bit structs, hence data[2]; left zero,
    // they clear the effective, permitted and inheritable sets.
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[2]{};
    // The bounding set goes first, because dropping from it needs CAP_SETPCAP, which the capset
    // below takes away. EINVAL is how the kernel answers for numbers past its last capability.
    for (int cap = 0; cap <= 63; ++cap)
        if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EINVAL && errno != EPERM)
            return false;
    return syscall(SYS_capset, &header, data) == 0;
}

// The printer a dump key on a chart starts a job for.
bool DumpFamily(uint16_t key, wire::Family& family) {
    const std::optional<frontend::ChartDump> dump = frontend::ChartDumpForKey(key);
    if (!dump) return false;
    family = *dump == frontend::ChartDump::HpPcl         ? wire::Family::Pcl
             : *dump == frontend::ChartDump::IbmGraphics ? wire::Family::Ibm
                                                         : wire::Family::Epson;
    return true;
}

}  // namespace

// Call it before any thread starts, as a user namespace can only be made by a single-threaded
// process. On false the process may already be in new namespaces, so the caller cannot carry on as
// if nothing had happened.
bool ConfineToCurrentDirectory(std::string& error) {
    // The time zone is read now, while /etc is still there.
    tzset();
    // Both ids are read before unshare; in the new namespace they show as the overflow id until
    // the maps are written.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        // An unprivileged process may write gid_map only after setgroups is denied. For uid 1000
        // the map reads "0 1000 1": one id, seen as 0 inside.
        if (!WriteWhole("/proc/self/setgroups", "deny") ||
            !WriteWhole("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteWhole("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            error = std::string("cannot map the user into its namespace: ") + std::strerror(errno);
            return false;
        }
    } else if (errno != EPERM && errno != EINVAL && errno != ENOSPC && errno != EUSERS) {
        error = std::string("cannot make a user namespace: ") + std::strerror(errno);
        return false;
    }
    // Without a namespace this works only where the process may chroot
    // anyway (root); otherwise it fails and the session does not start.
    if (chroot(".") != 0) {
        error = std::string(
                    "cannot confine the session to its directory (the kernel allows "
                    "neither a user namespace nor a chroot here): ") +
                std::strerror(errno);
        return false;
    }
    // Capabilities go only after chroot, which needs one of them. PR_SET_NO_NEW_PRIVS then keeps a
    // later execve from gaining rights through set-uid files.
    if (chdir("/") != 0 || !DropCapabilities() || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        error = std::string("cannot give up the rights to leave the directory: ") +
                std::strerror(errno);
        return false;
    }
    return true;
}

// Needs no WebHost, so it can report a failure from before one exists. A 10-byte reason has length
// 11 and takes 15 bytes on the pipe.
void SendWebFailure(int fd, const std::string& why) {
    std::string record;
    wire::PutU32(record, static_cast<uint32_t>(why.size() + 1));
    record += static_cast<char>(wire::Kind::Ended);
    record += why;
    (void)!write(fd, record.data(), record.size());
}

WebHost::WebHost(platform::Machine& machine, int fd, std::string lpt1)
    : Presenter(machine), Fd(fd), Lpt1(std::move(lpt1)) {}

void WebHost::Send(wire::Kind kind, const std::string& payload) {
    if (SendFailed) return;
    wire::PutU32(Outbox, static_cast<uint32_t>(payload.size() + 1));
    Outbox += static_cast<char>(kind);
    Outbox += payload;
}

// Repeats write until the pipe has taken everything, as one call may accept only part. Outbox is
// emptied after a failure too.
void WebHost::Flush() {
    size_t done = 0;
    while (!SendFailed && done < Outbox.size()) {
        const ssize_t n = write(Fd, Outbox.data() + done, Outbox.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            SendFailed = true;
            break;
        }
        done += static_cast<size_t>(n);
    }
    Outbox.clear();
}

// Hello must be the first record, so it is sent before any display is looked at. A failed write
// does not show in the result, only in SendFailed.
bool WebHost::Start(std::string& /*error*/) {
    const platform::RomFont& font = platform::RomFont8x16();
    std::string payload(256 * 16, '\0');
    // Without a font of the right height the glyph bytes stay zero, which keeps the palette at
    // offset 4096.
    if (font.Glyphs != nullptr && font.Height == 16)
        std::memcpy(payload.data(), font.Glyphs, payload.size());
    for (const platform::Rgb& c : picture::TextPalette()) {
        payload += static_cast<char>(c.R);
        payload += static_cast<char>(c.G);
        payload += static_cast<char>(c.B);
    }
    Send(wire::Kind::Hello, payload);
    Flush();
    return true;
}

void WebHost::PublishText(const platform::DisplayView& display) {
    const int rows = std::min(display.Rows(), 50), columns = std::min(display.Columns(), 132);
    int cursorRow = 0, cursorColumn = 0;
    display.CursorPosition(display.ActivePage(), cursorRow, cursorColumn);
    const platform::CursorLines shape = display.CursorShape();
    std::string payload;
    payload += static_cast<char>(columns);
    payload += static_cast<char>(rows);
    payload += static_cast<char>(cursorRow);
    payload += static_cast<char>(cursorColumn);
    payload += static_cast<char>(display.CursorVisible() ? 1 : 0);
    payload += static_cast<char>(shape.Start);
    payload += static_cast<char>(shape.End);
    // Cells go row by row: an 80x25 screen gives 4000 bytes after the 7 header bytes.
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            payload += static_cast<char>(display.CellChar(row, column));
            payload += static_cast<char>(display.CellAttr(row, column));
        }
    payload += display.ScreenText();
    Send(wire::Kind::Text, payload);
}

void WebHost::PublishGraphics(const platform::DisplayView& display) {
    platform::GraphicsFrame frame;
    // Publish has already cleared Changed, so a frame skipped here is tried again only after
    // another change or not at all.
    if (!display.ReadFrame(frame) || frame.Width <= 0 || frame.Height <= 0 || frame.Width > 1024 ||
        frame.Height > 768)
        return;
    std::string payload;
    wire::PutU16(payload, static_cast<uint16_t>(frame.Width));
    wire::PutU16(payload, static_cast<uint16_t>(frame.Height));
    for (const platform::Rgb& c : frame.Palette) {
        payload += static_cast<char>(c.R);
        payload += static_cast<char>(c.G);
        payload += static_cast<char>(c.B);
    }
    const std::string title = picture::ReadChartTitle(frame);
    std::string packed;
    wire::PackPixels(frame.Pixels.data(), frame.Pixels.size(), packed);
    // The size tells the reader where the runs stop; the title has no length and fills the rest.
    wire::PutU32(payload, static_cast<uint32_t>(packed.size()));
    payload += packed;
    payload += title;
    Send(wire::Kind::Graphics, payload);
}

void WebHost::Publish(bool now) {
    // Changed remembers a change the throttle holds back. With a publish at 0 ms and a change seen
    // at 10 ms, the first call from 16 ms on sends it.
    if (DisplayChanged()) Changed = true;
    if (!Changed) return;
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - LastPublish < kFrameInterval) return;
    Changed = false;
    LastPublish = time;
    const platform::DisplayView display = Display();
    if (display.IsTextMode())
        PublishText(display);
    else
        PublishGraphics(display);
}

void WebHost::Type(uint16_t key) {
    wire::Family family;
    // Kept until EndPrintJob, which runs later and can no longer see the key. In text mode the
    // same key leaves JobFamily alone.
    if (!Display().IsTextMode() && DumpFamily(key, family)) JobFamily = family;
    // A full keyboard buffer loses the key, as on the PC; F12 saves a
    // screenshot among the session's files.
    if (TakeKey(key) == KeyTaken::Screenshot) {
        Send(wire::Kind::Files, {});
        Flush();
    }
}

// Without wait it does at most one successful read and returns; with wait it returns only once a
// key typed here is waiting in the machine.
void WebHost::ReadKeys(bool wait) {
    for (;;) {
        pollfd fds[2] = {{Fd, POLLIN, 0}, {lifecycle::WakeDescriptor(), POLLIN, 0}};
        const int ready = poll(fds, 2, wait ? -1 : 0);
        if (ready < 0 && errno == EINTR) {
            lifecycle::CheckTermination();
            continue;
        }
        if (fds[1].revents != 0) {
            lifecycle::DrainWake();
            lifecycle::CheckTermination();
        }
        if (ready <= 0 || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            // Only the wake descriptor stirred, so there is no key yet.
            if (wait) continue;
            return;
        }
        uint8_t buffer[512];
        const ssize_t n = read(Fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // The server has gone: end as a hang-up ends the program.
        if (n <= 0) lifecycle::EndBySignal(SIGHUP);
        bool typed = false;
        for (ssize_t i = 0; i < n; ++i) {
            if (!HavePendingByte) {
                // A read may end in the middle of a key, so the low byte is a member and survives
                // to the next call. Bytes 0x00 then 0x3B give key 0x3B00.
                PendingByte = buffer[i];
                HavePendingByte = true;
                continue;
            }
            HavePendingByte = false;
            // A stop from the server wins over the keys still queued.
            lifecycle::CheckTermination();
            Type(static_cast<uint16_t>(PendingByte | (buffer[i] << 8)));
            typed = true;
        }
        // An F12 alone: the program still waits, on the same screen.
        if (!wait || (typed && Pc().KeyWaiting())) return;
    }
}

// JobStart is where the last reported job ended. If the file grows from 0 to 5000 and then 7000
// bytes, the records say 0 to 5000 and 5000 to 7000. No growth sends nothing.
void WebHost::EndPrintJob() {
    // The PC has handed the printer's bytes on before it waits for a key:
    // the file's size is where the job ends.
    struct stat info {};
    if (stat(Lpt1.c_str(), &info) != 0) return;
    const uint64_t end = static_cast<uint64_t>(info.st_size);
    if (end <= JobStart) return;
    std::string payload;
    payload += static_cast<char>(JobFamily);
    wire::PutU64(payload, JobStart);
    wire::PutU64(payload, end);
    Send(wire::Kind::PrintJob, payload);
    JobStart = end;
}

void WebHost::WaitForKey() {
    lifecycle::CheckTermination();
    ReadKeys(false);
    // A key already queued is served without announcing a wait.
    if (Pc().KeyWaiting()) return;
    AtKeyWait();
    EndPrintJob();
    // The Waiting record speaks of the display as last sent, so the screen must be queued before
    // it, past the throttle.
    Publish(true);
    std::string count;
    wire::PutU32(count, ++Waits);
    Send(wire::Kind::Waiting, count);
    Flush();
    while (!Pc().KeyWaiting()) {
        ReadKeys(true);
        Publish(true);
        Flush();
    }
    // The first change the key brings goes out at once, not at the next
    // frame tick: the throttle is for a program that keeps drawing.
    LastPublish = {};
}

void WebHost::Poll() {
    lifecycle::CheckTermination();
    ReadKeys(false);
    Publish(false);
    Flush();
}

// For calls from busy code: the clock check skips the system calls of Poll unless 5 ms have
// passed.
void WebHost::PollWhileBusy() {
    const auto now = std::chrono::steady_clock::now();
    if (now - LastLook < kBusyLookInterval) return;
    LastLook = now;
    Poll();
}

// Ended goes last, behind the final job and screen. Finished makes a second call harmless, so
// Ended is not sent twice.
void WebHost::Finish() {
    if (Finished) return;
    Finished = true;
    EndPrintJob();
    Publish(true);
    std::string console = TakeConsoleText();
    if (console.size() > 65536) console.resize(65536);
    Send(wire::Kind::Ended, console);
    Flush();
    // The console text did not get through; EPIPE stands for whatever error the write met.
    if (SendFailed) ConsoleFailed(EPIPE);
}

}  // namespace host
