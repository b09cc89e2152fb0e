// Runs the korvelan executable in a pseudo-terminal, as a person at a
// terminal would: keys are bytes written to the master side, the screen is
// what a terminal emulator (libvterm) makes of the program's output.  The
// program runs under /bin/sh, which records `stty -g` before and after it
// and the exit status as a shell sees it (128 + signal when killed).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace pty_session {

struct Settings {
    int rows = 25;
    int columns = 80;
    const char* term = "xterm-256color";  // null: TERM unset
    std::vector<std::string> args;
    std::string directory;  // the working directory; the shell's records go here too
    std::vector<std::pair<std::string, std::string>> environment;  // set on top
    // The terminal answers what the program asks of it (its device
    // attributes, at the start), as a terminal does; off, a query waits
    // out its time.
    bool answers = true;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class PtySession {
  public:
    explicit PtySession(Settings settings) : settings_(std::move(settings)) {
        vt_ = vterm_new(settings_.rows, settings_.columns);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
        if (settings_.answers) vterm_output_set_callback(vt_, &PtySession::Answer, this);

        winsize size{};
        size.ws_row = static_cast<unsigned short>(settings_.rows);
        size.ws_col = static_cast<unsigned short>(settings_.columns);
        std::vector<std::string> words = {"/bin/sh", "-c",
                                          "stty -g > stty.before; \"$0\" \"$@\"; echo $? > status; "
                                          "stty -g > stty.after",
                                          KORVELAN_BINARY};
        words.insert(words.end(), settings_.args.begin(), settings_.args.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const char* term = settings_.term;
        const std::string directory = settings_.directory;
        const auto environment = settings_.environment;

        shell_ = forkpty(&master_, nullptr, nullptr, &size);
        if (shell_ == 0) {
            if (chdir(directory.c_str()) != 0) _exit(126);
            if (term != nullptr)
                setenv("TERM", term, 1);
            else
                unsetenv("TERM");
            setenv("LANG", "C.UTF-8", 1);
            unsetenv("LC_ALL");
            unsetenv("LC_CTYPE");
            for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
            // A crash the test causes leaves no core file; under the
            // sanitizers a sent SIGSEGV ends the program as it would without.
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            std::string asan = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
            if (const char* old = std::getenv("ASAN_OPTIONS")) asan = std::string(old) + ":" + asan;
            setenv("ASAN_OPTIONS", asan.c_str(), 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (master_ >= 0) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }

    ~PtySession() {
        if (shell_ > 0 && !exited_) {
            const pid_t program = ProgramPid();
            if (program > 0) kill(program, SIGKILL);
            kill(shell_, SIGKILL);
            waitpid(shell_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        vterm_free(vt_);
    }

    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    bool Started() const { return shell_ > 0 && master_ >= 0; }

    void Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = write(master_, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<size_t>(n));
            } else {
                Pump(10);
            }
        }
    }

    // Reads what the program has written, for at most `ms`; false once the
    // terminal has no writer left.
    bool Pump(int ms) {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, ms) <= 0) return true;
        char buffer[8192];
        for (;;) {
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0) {
                output_.append(buffer, static_cast<size_t>(n));
                vterm_input_write(vt_, buffer, static_cast<size_t>(n));
                continue;
            }
            return !(n == 0 || (n < 0 && errno == EIO));
        }
    }

    // The terminal's screen, rows joined by newlines.
    std::string Screen() const {
        std::string text;
        int rows = 0, columns = 0;
        vterm_get_size(vt_, &rows, &columns);
        for (int row = 0; row < rows; ++row) {
            char line[1024];
            VTermRect rect{row, row + 1, 0, columns};
            const size_t n = vterm_screen_get_text(screen_, line, sizeof line, rect);
            text.append(line, n);
            text += '\n';
        }
        return text;
    }

    const std::string& Output() const { return output_; }

    // Waits until the screen shows `text`; false after `seconds`.
    bool WaitForScreen(std::string_view text, double seconds = 10) {
        const auto end = Deadline(seconds);
        for (;;) {
            if (Screen().find(text) != std::string::npos) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            if (!Pump(20)) return Screen().find(text) != std::string::npos;
        }
    }

    // Reads output for a while, so that whatever the program does with the
    // last input has been drawn.
    void Settle(int ms = 150) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
            if (!Pump(10)) return;
    }

    void Resize(int rows, int columns) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
        vterm_set_size(vt_, rows, columns);
    }

    // The program's process (the shell's child), 0 while there is none.
    pid_t ProgramPid() const {
        std::ifstream children("/proc/" + std::to_string(shell_) + "/task/" +
                               std::to_string(shell_) + "/children");
        pid_t pid = 0;
        if (children >> pid) return pid;
        return 0;
    }

    pid_t WaitForProgramPid(double seconds = 10) {
        const auto end = Deadline(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (const pid_t pid = ProgramPid()) return pid;
            Pump(5);
        }
        return 0;
    }

    bool Signal(int sig) {
        const pid_t pid = ProgramPid();
        return pid > 0 && kill(pid, sig) == 0;
    }

    // Waits for the shell to end; the program's exit status as the shell
    // saw it, -1 on a time-out.
    int WaitForExit(double seconds = 10) {
        const auto end = Deadline(seconds);
        for (;;) {
            int status = 0;
            const pid_t done = waitpid(shell_, &status, WNOHANG);
            if (done == shell_) {
                exited_ = true;
                while (Pump(0) && PendingOutput()) {
                }
                break;
            }
            if (std::chrono::steady_clock::now() > end) return -1;
            Pump(20);
        }
        const std::string text = ReadWholeFile(settings_.directory + "/status");
        return text.empty() ? -1 : std::atoi(text.c_str());
    }

    std::string SttyBefore() const { return ReadWholeFile(settings_.directory + "/stty.before"); }
    std::string SttyAfter() const { return ReadWholeFile(settings_.directory + "/stty.after"); }

  private:
    static std::chrono::steady_clock::time_point Deadline(double seconds) {
        return std::chrono::steady_clock::now() +
               std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    }

    // What the terminal says back to the program goes in as typed bytes.
    static void Answer(const char* bytes, size_t length, void* self) {
        const int master = static_cast<PtySession*>(self)->master_;
        while (length > 0) {
            const ssize_t n = write(master, bytes, length);
            if (n <= 0) return;
            bytes += n;
            length -= static_cast<size_t>(n);
        }
    }

    bool PendingOutput() const {
        pollfd fd{master_, POLLIN, 0};
        return poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;
    }

    Settings settings_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int master_ = -1;
    pid_t shell_ = -1;
    bool exited_ = false;
    std::string output_;
};

}  // namespace pty_session
