#include "serve/session.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/write.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "host/web/web_wire.h"
#include "serve/session_files.h"

namespace serve {
namespace {

namespace asio = boost::asio;
using host::wire::Kind;

constexpr int kChildFd = 3;
constexpr size_t kMaxKeyBacklog = 2 * 256;
constexpr auto kKillGrace = std::chrono::seconds(5);
constexpr auto kQuotaInterval = std::chrono::seconds(1);

// fork() with every signal held until the child has put back the default
// actions: a SIGTERM for the server that lands between fork and exec would
// otherwise run the server's handler in the child and be lost there, and
// the session would not end with the others.
pid_t ForkQuietly() {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    const pid_t pid = fork();
    if (pid == 0) {
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
        return 0;  // LimitChild unblocks them
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return pid;
}

void SetLimit(int resource, rlim_t value) {
    rlimit limit{value, value};
    setrlimit(resource, &limit);
}

// In a forked child: the limits every process a session starts has.
void LimitChild(const SessionLimits& limits) {
    SetLimit(RLIMIT_CORE, 0);
    SetLimit(RLIMIT_NOFILE, limits.OpenFiles);
    SetLimit(RLIMIT_FSIZE, limits.QuotaBytes);
    if (limits.AddressSpace != 0) SetLimit(RLIMIT_AS, limits.AddressSpace);
    rlimit cpu{limits.CpuSeconds, limits.CpuSeconds + 5};
    setrlimit(RLIMIT_CPU, &cpu);
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    // The server killed outright: the session ends as on a hang-up.
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The environment of a child: nothing of the server's but what the
// program needs to run as `korvelan` runs.
std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    for (const char* name : {"TZ", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
#if defined(__SANITIZE_ADDRESS__)
    // The leak check at exit reads /proc, which a confined session lacks.
    asan += asan.empty() ? "detect_leaks=0" : ":detect_leaks=0";
#endif
    if (!asan.empty()) env.push_back("ASAN_OPTIONS=" + asan);
    return env;
}

[[noreturn]] void Exec(const std::string& path, std::vector<std::string> args) {
    std::vector<std::string> env = ChildEnvironment();
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
}

// Starts korvelan for a session: its directory as working directory, the
// connection on kChildFd, nothing else of the server's descriptors, the
// limits on.  The child shares the server's memory until it runs the
// program (vfork: no copy of a server holding hundreds of sessions, which
// held up every other session for as long as the copy took), so it only
// makes system calls on what the caller prepared; `argv` and `envp` are
// made before.  -1 with errno when no process could be made.
pid_t SpawnSession(const SessionSettings& settings, int dirFd, int childEnd, char* const* argv,
                   char* const* envp) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    const pid_t pid = vfork();
    if (pid == 0) {
        // As ForkQuietly: the default actions before any signal may land.
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
        // Descriptors first: the server may hold more than a session may.
        if (fchdir(dirFd) != 0) _exit(126);
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0) _exit(126);
        if (dup2(childEnd, kChildFd) < 0) _exit(126);
        close_range(kChildFd + 1, ~0u, 0);
        LimitChild(settings.Limits);
        execve(settings.Korvelan.c_str(), argv, envp);
        _exit(127);
    }
    const int saved = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return pid;
}

std::string EndReason(int status) {
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) return "The program has ended.";
        return "The program ended with status " + std::to_string(WEXITSTATUS(status)) + ".";
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        if (sig == SIGXCPU) return "The session used up its processor time and was stopped.";
        if (sig == SIGTERM || sig == SIGHUP) return "The session was stopped.";
        return "The session ended unexpectedly (signal " + std::to_string(sig) + ", " +
               strsignal(sig) + ").";
    }
    return "The session ended.";
}

}  // namespace

void ChildReaper::Watch(pid_t pid, std::function<void(int)> onExit) {
    Watching.emplace_back(pid, std::move(onExit));
}

void ChildReaper::ReapAll() {
    for (;;) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0) return;
        for (size_t i = 0; i < Watching.size(); ++i)
            if (Watching[i].first == pid) {
                auto onExit = std::move(Watching[i].second);
                Watching.erase(Watching.begin() + static_cast<std::ptrdiff_t>(i));
                if (onExit) onExit(status);
                break;
            }
    }
}

Session::Session(asio::io_context& io, ChildReaper& reaper, const SessionSettings& settings,
                 std::string id, int dirFd)
    : Io(io),
      Reaper(reaper),
      Settings(settings),
      SessionId(std::move(id)),
      DirectoryFd(dirFd),
      Pipe(io),
      KillTimer(io),
      LastKeyTime(std::chrono::steady_clock::now()) {}

Session::~Session() {
    if (Pid > 0) kill(Pid, SIGKILL);
    if (DirectoryFd >= 0) close(DirectoryFd);
}

bool Session::Start(std::string& error) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        error = std::string("cannot make the session's connection: ") + std::strerror(errno);
        return false;
    }
    std::vector<std::string> args = {"korvelan", "--web-fd", std::to_string(kChildFd), "--lpt1",
                                     "lpt1.prn"};
    std::vector<std::string> env = ChildEnvironment();
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = SpawnSession(Settings, DirectoryFd, fds[1], argv.data(), envp.data());
    if (pid < 0) {
        error = std::string("cannot start the session: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    close(fds[1]);
    Pid = pid;
    boost::system::error_code ec;
    Pipe.assign(fds[0], ec);
    if (ec) {
        close(fds[0]);
        kill(pid, SIGKILL);
        Reaper.Watch(pid, nullptr);
        error = "cannot watch the session's connection: " + ec.message();
        return false;
    }
    std::weak_ptr<Session> self = weak_from_this();
    Reaper.Watch(pid, [self](int status) {
        if (auto s = self.lock()) s->Exited(status);
    });
    ReadRecords();
    return true;
}

void Session::ReadRecords() {
    auto self = shared_from_this();
    Pipe.async_read_some(asio::buffer(ReadBuffer), [self](boost::system::error_code ec, size_t n) {
        if (ec) {
            self->AtEof = true;
            self->MaybeEnded();
            return;
        }
        self->Inbox.append(self->ReadBuffer, n);
        self->TakeRecords();
        if (!self->AtEof) self->ReadRecords();
    });
}

void Session::TakeRecords() {
    namespace wire = host::wire;
    bool changed = false;
    size_t at = 0;
    for (;;) {
        const wire::Frame frame = wire::NextFrame(std::string_view(Inbox).substr(at));
        if (frame.State == wire::Frame::Status::Partial) break;
        auto decoded = frame.State == wire::Frame::Status::Whole
                           ? wire::Decode(frame.Type, frame.Payload)
                           : wire::Decoded<wire::AnyRecord>{{}, "a record of 1 byte to 1 MiB"};
        if (!decoded) {
            std::fprintf(stderr,
                         "korvelan-serve: session %.8s sent a malformed record (expected %s)\n",
                         SessionId.c_str(), decoded.Expected);
            Stop("The session sent something it should not and was stopped.");
            Inbox.clear();
            AtEof = true;
            boost::system::error_code ignored;
            Pipe.close(ignored);
            MaybeEnded();
            return;
        }
        at += frame.Size;
        std::visit(
            [&](auto&& record) {
                using Record = std::decay_t<decltype(record)>;
                if constexpr (std::is_same_v<Record, wire::FilesRecord>) {
                    CheckQuota(true);
                } else if constexpr (std::is_same_v<Record, wire::PrintJobRecord>) {
                    Print(record);
                    CheckQuota(true);
                } else if constexpr (std::is_same_v<Record, wire::EndedRecord>) {
                    LastConsoleText = std::move(record.Console);
                } else if constexpr (std::is_same_v<Record, wire::StartFailedRecord>) {
                    StartFailure = wire::DescribeStartFailure(record.Error, record.ErrorNumber);
                } else {
                    DisplayState.Apply(std::move(record));
                    changed = true;
                    CheckQuota(false);
                }
            },
            std::move(*decoded.Value));
    }
    Inbox.erase(0, at);
    if (changed) Changed();
}

void Session::Changed() {
    if (Listener) Listener();
}

void Session::CheckQuota(bool now) {
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - LastQuotaCheck < kQuotaInterval) return;
    LastQuotaCheck = time;
    DirectoryUse use;
    if (!MeasureDirectory(DirectoryFd, use)) return;
    const uint64_t before = DisplayState.FilesVersion;
    DisplayState.SetFiles(use.Files);
    if (use.Bytes > Settings.Limits.QuotaBytes || use.Entries > Settings.Limits.QuotaFiles)
        Stop("The session filled its space (" + std::to_string(Settings.Limits.QuotaBytes >> 20) +
             " MB or " + std::to_string(Settings.Limits.QuotaFiles) + " files) and was stopped.");
    if (DisplayState.FilesVersion != before) Changed();
}

void Session::Print(const host::wire::PrintJobRecord& record) {
    const uint64_t start = record.First, end = record.End;
    if (Settings.KorvelanPrint.empty() || end <= start || end - start > (256ull << 20)) return;
    const char* name = host::wire::FamilyName(record.Printer);
    const int number = ++PrintJobs;
    const std::string work =
        Settings.PrintWorkDir + "/" + SessionId + "-print-" + std::to_string(number) + ".pdf";
    const int in = OpenBeneath(DirectoryFd, "lpt1.prn");
    if (in < 0) return;
    const pid_t pid = ForkQuietly();
    if (pid < 0) {
        close(in);
        return;
    }
    if (pid == 0) {
        // The job's bytes alone on standard input.
        const int job = memfd_create("print-job", MFD_CLOEXEC);
        if (job < 0 || lseek(in, static_cast<off_t>(start), SEEK_SET) < 0) _exit(126);
        char buffer[65536];
        uint64_t left = end - start;
        while (left > 0) {
            const ssize_t n = read(in, buffer, std::min<uint64_t>(left, sizeof buffer));
            if (n <= 0 || write(job, buffer, static_cast<size_t>(n)) != n) break;
            left -= static_cast<uint64_t>(n);
        }
        if (lseek(job, 0, SEEK_SET) != 0 || dup2(job, 0) < 0) _exit(126);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        close_range(3, ~0u, 0);
        LimitChild(Settings.Limits);
        Exec(Settings.KorvelanPrint, {"korvelan-print", "--printer", name, "--output", work, "-"});
    }
    close(in);
    std::weak_ptr<Session> self = weak_from_this();
    const std::string workDir = Settings.PrintWorkDir;
    const std::string source = SessionId + "-print-" + std::to_string(number) + ".pdf";
    Reaper.Watch(pid, [self, workDir, source, number](int status) {
        auto s = self.lock();
        const std::string from = workDir + "/" + source;
        if (!s || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            unlink(from.c_str());
            return;
        }
        // rename never follows a link planted under the new name.
        const std::string to = "print-" + std::to_string(number) + ".pdf";
        if (renameat(AT_FDCWD, from.c_str(), s->DirectoryFd, to.c_str()) != 0) unlink(from.c_str());
        s->CheckQuota(true);
    });
}

void Session::TypeKeys(const std::string& words) {
    // A session being stopped takes no more keys.
    if (Pid <= 0 || !StopReason.empty() || words.size() % 2 != 0) return;
    LastKeyTime = std::chrono::steady_clock::now();
    if (KeysOut.size() + words.size() > kMaxKeyBacklog) return;
    KeysOut += words;
    WriteKeys();
}

void Session::WriteKeys() {
    if (Writing || KeysOut.empty() || !Pipe.is_open()) return;
    Writing = true;
    auto self = shared_from_this();
    auto data = std::make_shared<std::string>(std::move(KeysOut));
    KeysOut.clear();
    asio::async_write(Pipe, asio::buffer(*data),
                      [self, data](boost::system::error_code ec, size_t) {
                          self->Writing = false;
                          if (!ec) self->WriteKeys();
                      });
}

void Session::Stop(const std::string& reason) {
    if (Pid <= 0) return;
    if (StopReason.empty()) StopReason = reason;
    kill(Pid, SIGTERM);
    std::weak_ptr<Session> self = weak_from_this();
    KillTimer.expires_after(kKillGrace);
    KillTimer.async_wait([self](boost::system::error_code ec) {
        auto s = self.lock();
        if (!ec && s && s->Pid > 0) kill(s->Pid, SIGKILL);
    });
}

void Session::Exited(int status) {
    Pid = -1;
    HasExited = true;
    ExitStatus = status;
    KillTimer.cancel();
    MaybeEnded();
}

void Session::MaybeEnded() {
    if (!HasExited || !AtEof || !DisplayState.Ended.empty()) return;
    boost::system::error_code ignored;
    if (Pipe.is_open()) Pipe.close(ignored);
    // A stop of ours says why; otherwise the way the process ended.
    std::string text = !StopReason.empty() ? StopReason : EndReason(ExitStatus);
    // A session that could not start says why in place of its console.
    if (!StartFailure.empty()) text = StartFailure;
    // The instructor's log: which session ended how (the id's first
    // digits only, the id being the session's key).
    std::fprintf(stderr, "korvelan-serve: session %.8s ended: %s\n", SessionId.c_str(),
                 text.substr(0, text.find('\n')).c_str());
    if (!LastConsoleText.empty()) text += "\n" + LastConsoleText;
    DisplayState.Ended = text;
    CheckQuota(true);
    Changed();
}

}  // namespace serve
