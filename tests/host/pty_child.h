// Runs test code in a child process whose terminal is a fresh
// pseudo-terminal, for the terminal host's own tests in this process.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

namespace pty_child {

struct Outcome {
    int status = -1;     // exit status, or 128 + signal
    std::string output;  // all the child wrote to its terminal
};

// `body` runs in the child on a rows x columns terminal (TERM xterm-256color,
// not inside tmux) and gets the master side too, to type into its own
// terminal; its result is the child's exit status.  A child still running
// after 30 s is killed and the test fails.
inline Outcome RunInPty(int rows, int columns, const std::function<int(int master)>& body) {
    Outcome outcome;
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return outcome;
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
        close(slave);
        setenv("TERM", "xterm-256color", 1);
        unsetenv("TMUX");
        _exit(body(master));
    }
    close(slave);
    // The child's drawing is kept, and read as it comes so that it never
    // fills the terminal.
    char buffer[65536];
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the child hangs";
            break;
        }
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 20) > 0) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                outcome.output.append(buffer, static_cast<size_t>(n));
                continue;
            }
        }
        if (waitpid(pid, &status, WNOHANG) == pid) break;
    }
    close(master);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

}  // namespace pty_child
