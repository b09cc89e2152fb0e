#include "host/printer_target.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cli/printable.h"
#include "host/lifecycle.h"

extern char** environ;

namespace host {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a stalled write lets the host look at its keys.
constexpr milliseconds kCheckInterval{20};
// How long an ended command gets between SIGTERM and SIGKILL, and how long
// we wait after SIGKILL before leaving it to the system.
constexpr milliseconds kTermGrace{1000};
constexpr milliseconds kKillWait{1000};

int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1'000'000));
}

}  // namespace

bool EscWaiting(platform::KeyboardBuffer& keys) {
    // The buffer shows only its front: go round it once.
    bool found = false;
    for (size_t n = keys.Size(); n > 0; --n) {
        const uint16_t key = keys.Front();
        keys.Pop();
        found = found || (key & 0xFF) == 0x1B;
        keys.Push(key);
    }
    return found;
}

Lpt1Target::Lpt1Target(std::string spec, int stallTimeoutMs, int closeWaitMs)
    : StallTimeoutMs(stallTimeoutMs), CloseWaitMs(closeWaitMs) {
    if (!spec.empty() && spec[0] == '|') {
        IsCommand = true;
        Target = spec.substr(1);
    } else {
        Target = spec.empty() ? kDefaultLpt1 : std::move(spec);
    }
}

Lpt1Target::~Lpt1Target() {
    Close();
}

void Lpt1Target::SetStallCheck(int inputFd, std::function<bool(StallStop)> check) {
    StallInputFd = inputFd;
    StallCheck = std::move(check);
}

std::string Lpt1Target::Name() const {
    return IsCommand ? "the printer command '" + Target + "'" : "the printer file '" + Target + "'";
}

void Lpt1Target::Fail(const std::string& what, int error) {
    if (IsFailed) return;
    IsFailed = true;
    FailureText = "LPT1: " + Name() + " " + what;
    if (error != 0) FailureText += std::string(": ") + std::strerror(error);
}

bool Lpt1Target::Open() {
    return IsCommand ? StartCommand() : OpenFile();
}

bool Lpt1Target::OpenFile() {
    // Non-blocking: a FIFO without a reader fails here instead of hanging,
    // and a device that stops taking bytes times out.
    Fd = open(Target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK,
              0666);
    if (Fd >= 0) return true;
    const int error = errno;
    struct stat info {};
    if (error == ENXIO && stat(Target.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
        Fail("cannot be opened: nobody is reading the FIFO", 0);
    } else {
        Fail("cannot be opened", error);
    }
    return false;
}

bool Lpt1Target::StartCommand() {
    // A command that stops reading must give EPIPE here, not end the
    // program.
    std::signal(SIGPIPE, SIG_IGN);
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0) {
        Fail("cannot be started", errno);
        return false;
    }
    if (pipe2(output, O_CLOEXEC) != 0) {
        Fail("cannot be started", errno);
        close(input[0]);
        close(input[1]);
        return false;
    }
    // Our ends only: a command that stops reading times out (WriteOut), and
    // its output is read whenever we get to it.
    fcntl(input[1], F_SETFL, O_NONBLOCK);
    fcntl(output[0], F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    // The command gets the signals as a shell would give them, not as the
    // program has set them, and a process group of its own, so that it and
    // whatever it starts can be ended together.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGXFSZ})
        sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    char sh[] = "sh", dashC[] = "-c";
    std::string command = Target;
    char* argv[] = {sh, dashC, command.data(), nullptr};
    const int spawned = posix_spawn(&Child, "/bin/sh", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(input[0]);
    close(output[1]);
    if (spawned != 0) {
        Child = -1;
        close(input[1]);
        close(output[0]);
        Fail("cannot be started", spawned);
        return false;
    }
    Fd = input[1];
    OutputFd = output[0];
    return true;
}

void Lpt1Target::ReadOutput() {
    if (OutputFd < 0) return;
    char chunk[16384];
    for (;;) {
        const ssize_t n = read(OutputFd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The end: every writer has gone.  EAGAIN: nothing more now.
            if (n == 0 || errno != EAGAIN) {
                close(OutputFd);
                OutputFd = -1;
            }
            return;
        }
        OutputTotal += static_cast<uint64_t>(n);
        OutputTail.append(chunk, static_cast<size_t>(n));
        // Trimmed now and then rather than on every read.
        if (OutputTail.size() > 2 * kMaxCommandOutput)
            OutputTail.erase(0, OutputTail.size() - kMaxCommandOutput);
    }
}

Lpt1Target::Wait Lpt1Target::WaitUntilWritable(StallStop stop) {
    // One deadline for the whole wait: a signal that interrupts it (a
    // resize) does not start it again.
    const auto deadline = Clock::now() + milliseconds(StallTimeoutMs);
    auto nextCheck = Clock::now();
    // At Close the host has ended its mode: no more looking at keys.
    const bool checking = StallCheck && !Closed;
    for (;;) {
        if (lifecycle::TerminationSignal() != 0) return Wait::kTerminating;
        const auto now = Clock::now();
        if (checking && now >= nextCheck) {
            if (StallCheck(stop)) return Wait::kStopped;
            nextCheck = Clock::now() + kCheckInterval;
            if (lifecycle::TerminationSignal() != 0) return Wait::kTerminating;
        }
        int timeout = RemainingMs(deadline);
        if (timeout == 0) return Wait::kTimedOut;
        pollfd fds[4];
        nfds_t count = 0;
        fds[count++] = {Fd, POLLOUT, 0};
        const auto watch = [&](int fd) {
            if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
        };
        watch(OutputFd);
        watch(lifecycle::WakeDescriptor());
        if (checking) {
            timeout = std::min(timeout, RemainingMs(nextCheck) + 1);
            // The terminal only when a check is due, so that keys the
            // check leaves unread do not keep waking us.
            if (Clock::now() >= nextCheck) watch(StallInputFd);
        }
        const int ready = poll(fds, count, timeout);
        if (ready < 0 && errno != EINTR) return Wait::kTimedOut;
        if (ready <= 0) continue;
        for (nfds_t i = 1; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == OutputFd) ReadOutput();
            // The signal flags stay set for the host; the pipe only wakes.
            if (fds[i].fd == lifecycle::WakeDescriptor()) lifecycle::DrainWake();
            // Keys: look at once.  A terminal that has hung up is left to
            // the checks' own pace.
            if (fds[i].fd == StallInputFd && (fds[i].revents & POLLHUP) == 0)
                nextCheck = Clock::now();
        }
        if (fds[0].revents != 0) return Wait::kWritable;
    }
}

bool Lpt1Target::WriteOut(bool flushing) {
    Writing = true;
    size_t done = 0;
    bool ok = true;
    while (done < Held) {
        const ssize_t n = write(Fd, Buffer + done, Held - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A printer that takes nothing for a while has timed out, as a
            // PC's BIOS would say; the program must not hang on it.
            const Wait waited = WaitUntilWritable(flushing ? StallStop::kAnyKey : StallStop::kEsc);
            if (waited == Wait::kWritable) continue;
            if (waited == Wait::kStopped && flushing) {
                // The program has its key; the rest waits for the next write.
                std::memmove(Buffer, Buffer + done, Held - done);
                Held -= done;
                Writing = false;
                ReadOutput();
                return true;
            }
            if (waited == Wait::kStopped) {
                // The dump ends at its Esc; what it still sends is dropped.
                Discarding = true;
            } else if (waited == Wait::kTerminating) {
                Fail("still had bytes to take when the program was ended", 0);
                ok = false;
            } else {
                Fail("took nothing for " + std::to_string((StallTimeoutMs + 999) / 1000) + " s", 0);
                ok = false;
            }
            break;
        }
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            Fail(IsCommand ? "stopped taking the bytes" : "cannot be written", error);
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    Held = 0;
    Writing = false;
    // Whatever the command has said meanwhile, so that it never blocks on
    // its own output.
    ReadOutput();
    return ok;
}

bool Lpt1Target::Deliver(uint8_t byte) {
    if (IsFailed || Closed) return false;
    if (Discarding) return true;
    if (Fd < 0 && !Open()) return false;
    Buffer[Held++] = byte;
    return Held < kBlock || WriteOut(false);
}

void Lpt1Target::Flush() {
    if (Discarding) {
        Discarding = false;
        Held = 0;
        return;
    }
    if (!IsFailed && !Writing && Fd >= 0 && Held > 0) WriteOut(true);
}

bool Lpt1Target::AwaitCommand(milliseconds limit, bool grace, bool wholeGroup) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        while (!Reaped) {
            const pid_t done = waitpid(Child, &ExitStatus, WNOHANG);
            if (done == 0) break;
            if (done < 0 && errno == EINTR) continue;
            // Ended, or not ours to wait for.
            Reaped = true;
            if (done < 0) ExitStatus = 0;
        }
        // The group has gone when nothing holds its output open any more.
        if (Reaped && (!wholeGroup || OutputFd < 0)) return true;
        const int left = RemainingMs(deadline);
        if (left == 0) return false;
        // Read what it writes meanwhile; the exit shows as the end of its
        // output or, when something it started holds that open, by the
        // next look.
        pollfd fds[2];
        nfds_t count = 0;
        if (OutputFd >= 0) fds[count++] = {OutputFd, POLLIN, 0};
        const int wake = lifecycle::WakeDescriptor();
        if (wake >= 0) fds[count++] = {wake, POLLIN, 0};
        poll(fds, count, std::min(left, 20));
        ReadOutput();
        // The program is being ended by a signal: no grace for the
        // command.
        if (grace && lifecycle::TerminationSignal() != 0) return false;
    }
}

void Lpt1Target::ReapCommand() {
    const bool terminating = lifecycle::TerminationSignal() != 0;
    if (!AwaitCommand(milliseconds(terminating ? 0 : CloseWaitMs), true, false)) {
        EndedAtExit = true;
    } else if (WIFEXITED(ExitStatus) && WEXITSTATUS(ExitStatus) != 0) {
        Fail("ended with status " + std::to_string(WEXITSTATUS(ExitStatus)), 0);
    } else if (WIFSIGNALED(ExitStatus)) {
        Fail(std::string("was ended by ") + strsignal(WTERMSIG(ExitStatus)), 0);
    }
    // Whatever of its group still runs, the command itself or what it left
    // behind, is ended, politely first.
    if (killpg(Child, SIGTERM) == 0 && !AwaitCommand(kTermGrace, false, true)) {
        killpg(Child, SIGKILL);
        AwaitCommand(kKillWait, false, true);
    }
    Child = -1;
    ReadOutput();
    if (OutputFd >= 0) {
        close(OutputFd);
        OutputFd = -1;
    }
    if (OutputTail.size() > kMaxCommandOutput)
        OutputTail.erase(0, OutputTail.size() - kMaxCommandOutput);
}

void Lpt1Target::Close() {
    if (Closed) return;
    Closed = true;
    if (Fd < 0) return;
    // From a stall check that ends the program, the write in progress is
    // given up.
    if (Writing) Held = 0;
    Flush();
    if (close(Fd) != 0 && !IsCommand) Fail("cannot be written", errno);
    Fd = -1;
    if (Child > 0) ReapCommand();
}

std::string Lpt1Target::ExitReport(std::string_view program) const {
    const std::string lead = std::string(program) + ": ";
    std::string report;
    if (!FailureText.empty()) report += lead + FailureText + "\n";
    if (EndedAtExit) report += lead + "LPT1: " + Name() + " was still running at exit: ended it\n";
    if (!OutputTail.empty()) {
        report += lead + "the printer command said";
        if (OutputTotal > OutputTail.size())
            report += " (its last " + std::to_string(OutputTail.size()) + " of " +
                      std::to_string(OutputTotal) + " bytes)";
        report += ":\n" + cli::Printable(OutputTail, cli::Lines::Keep);
        if (report.back() != '\n') report += '\n';
    }
    return report;
}

}  // namespace host
