#include "host/printer_target.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <utility>

extern char** environ;

namespace host {
namespace {

// How long Close() gives a command to finish its work after its input has
// ended, and how much of what it said is kept.
constexpr int kCommandWaitMs = 5000;
constexpr size_t kMaxCommandOutput = 4096;

}  // namespace

Lpt1Target::Lpt1Target(std::string spec, int stallTimeoutMs) : stallTimeoutMs_(stallTimeoutMs) {
    if (!spec.empty() && spec[0] == '|') {
        isCommand_ = true;
        target_ = spec.substr(1);
    } else {
        target_ = spec.empty() ? kDefaultLpt1 : std::move(spec);
    }
}

Lpt1Target::~Lpt1Target() {
    Close();
}

std::string Lpt1Target::Name() const {
    return isCommand_ ? "the printer command '" + target_ + "'"
                      : "the printer file '" + target_ + "'";
}

void Lpt1Target::Fail(const std::string& what, int error) {
    if (failed_) return;
    failed_ = true;
    failure_ = "LPT1: " + Name() + " " + what;
    if (error != 0) failure_ += std::string(": ") + std::strerror(error);
}

bool Lpt1Target::Open() {
    if (!isCommand_) {
        // Non-blocking: a FIFO without a reader fails here instead of
        // hanging, and a device that stops taking bytes times out.
        fd_ = open(target_.c_str(),
                   O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
        if (fd_ < 0) Fail("cannot be opened", errno);
        return fd_ >= 0;
    }
    // A command that stops reading must give EPIPE here, not end the
    // program.
    std::signal(SIGPIPE, SIG_IGN);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        Fail("cannot be started", errno);
        return false;
    }
    // Our end only: a command that stops reading times out (WriteOut).
    fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
    // Its output is kept aside: the program still has the terminal.
    outputFd_ = memfd_create("korvelan-lpt1", MFD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    if (outputFd_ >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd_, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outputFd_, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // The command gets the signals as a shell would give them, not as the
    // program has set them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP}) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char sh[] = "sh", dashC[] = "-c";
    std::string command = target_;
    char* argv[] = {sh, dashC, command.data(), nullptr};
    const int spawned = posix_spawn(&child_, "/bin/sh", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipeFds[0]);
    if (spawned != 0) {
        child_ = -1;
        close(pipeFds[1]);
        Fail("cannot be started", spawned);
        return false;
    }
    fd_ = pipeFds[1];
    return true;
}

bool Lpt1Target::WriteOut() {
    size_t done = 0;
    while (done < held_) {
        const ssize_t n = write(fd_, buffer_ + done, held_ - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A printer that takes nothing for a while has timed out, as a
            // PC's BIOS would say; the program must not hang on it.
            pollfd ready{fd_, POLLOUT, 0};
            int waited;
            do {
                waited = poll(&ready, 1, stallTimeoutMs_);
            } while (waited < 0 && errno == EINTR);
            if (waited > 0) continue;
            Fail("took nothing for " + std::to_string((stallTimeoutMs_ + 999) / 1000) + " s", 0);
            held_ = 0;
            return false;
        }
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            Fail(isCommand_ ? "stopped taking the bytes" : "cannot be written", error);
            held_ = 0;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    held_ = 0;
    return true;
}

bool Lpt1Target::Deliver(uint8_t byte) {
    if (failed_ || closed_) return false;
    if (fd_ < 0 && !Open()) return false;
    buffer_[held_++] = byte;
    return held_ < kBlock || WriteOut();
}

void Lpt1Target::Flush() {
    if (!failed_ && fd_ >= 0 && held_ > 0) WriteOut();
}

void Lpt1Target::ReapCommand() {
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; waited <= kCommandWaitMs; waited += 10) {
        done = waitpid(child_, &status, WNOHANG);
        if (done != 0 && !(done < 0 && errno == EINTR)) break;
        const timespec tenMs{0, 10'000'000};
        nanosleep(&tenMs, nullptr);
    }
    if (done == child_) {
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            Fail("ended with status " + std::to_string(WEXITSTATUS(status)), 0);
        else if (WIFSIGNALED(status))
            Fail(std::string("was ended by ") + strsignal(WTERMSIG(status)), 0);
    }
    // Still running after the wait: it goes on by itself with what it got.
    child_ = -1;
    if (outputFd_ >= 0) {
        char text[kMaxCommandOutput];
        const ssize_t n = pread(outputFd_, text, sizeof text, 0);
        if (n > 0) commandOutput_.assign(text, static_cast<size_t>(n));
        close(outputFd_);
        outputFd_ = -1;
    }
}

void Lpt1Target::Close() {
    if (closed_) return;
    closed_ = true;
    if (fd_ < 0) return;
    Flush();
    if (close(fd_) != 0 && !isCommand_) Fail("cannot be written", errno);
    fd_ = -1;
    if (child_ > 0) ReapCommand();
}

}  // namespace host
