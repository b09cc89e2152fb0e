#include "serve/child_spawn.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "cli/printable.h"

namespace serve {
namespace {

constexpr int kChannelFd = 3;
// What one child may put in the log before the server stops listening.
constexpr size_t kLogBytes = 16 << 10;
constexpr size_t kLineBytes = 300;
constexpr size_t kReadBytes = 4096;

void SetLimit(int resource, rlim_t soft, rlim_t hard) {
    rlimit limit{soft, hard};
    setrlimit(resource, &limit);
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

// A copy of `fd` numbered above the descriptors the child is given, so
// that putting one in place never overwrites another still to be placed.
int Above(int fd) {
    return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 10);
}

void CloseAll(std::initializer_list<int> fds) {
    const int saved = errno;
    for (int fd : fds)
        if (fd >= 0) close(fd);
    errno = saved;
}

// What the child is given, all made before it exists.
struct Placed {
    int Input, Output, Error, Channel, WorkDir;
    const char* Program;
    char* const* Argv;
    char* const* Envp;
};

// The child shares the server's memory until it runs the program (vfork:
// no copy of a server holding hundreds of sessions, which held up every
// other session for as long as the copy took), so it only makes system
// calls on what the caller prepared.
pid_t ForkAndRun(const Placed& placed, const SessionLimits& limits) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    const pid_t pid = vfork();
    if (pid == 0) {
        // The default actions before any signal may land: a SIGTERM for the
        // server would otherwise run the server's handler in the child.
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
        if (fchdir(placed.WorkDir) != 0) _exit(126);
        if (dup2(placed.Input, 0) < 0 || dup2(placed.Output, 1) < 0 || dup2(placed.Error, 2) < 0)
            _exit(126);
        if (placed.Channel >= 0 && dup2(placed.Channel, kChannelFd) < 0) _exit(126);
        close_range(placed.Channel >= 0 ? kChannelFd + 1 : 3, ~0u, 0);
        // No controlling terminal to type into, and a process group of its
        // own that a stop reaches whole.
        if (setsid() < 0) _exit(126);
        SetLimit(RLIMIT_CORE, 0, 0);
        SetLimit(RLIMIT_NOFILE, limits.OpenFiles, limits.OpenFiles);
        SetLimit(RLIMIT_FSIZE, limits.QuotaBytes, limits.QuotaBytes);
        if (limits.AddressSpace != 0) SetLimit(RLIMIT_AS, limits.AddressSpace, limits.AddressSpace);
        SetLimit(RLIMIT_CPU, limits.CpuSeconds, limits.CpuSeconds + 5);
        prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
        // The server killed outright: the child ends as on a hang-up.
        prctl(PR_SET_PDEATHSIG, SIGHUP);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(placed.Program, placed.Argv, placed.Envp);
        _exit(127);
    }
    const int saved = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return pid;
}

}  // namespace

bool SpawnConfined(const ChildSpec& spec, const SessionLimits& limits, SpawnedChild& child) {
    // Everything the child touches is made here: between vfork and exec it
    // shares the server's memory and may only make system calls.
    std::vector<std::string> args = spec.Args, env = ChildEnvironment();
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int output[2] = {-1, -1}, empty[2] = {-1, -1};
    if (pipe2(output, O_CLOEXEC) != 0) return false;
    // Without an input of its own: a pipe without a writer, whose reads
    // find its end at once.
    const int input = spec.Input >= 0                ? Above(spec.Input)
                      : pipe2(empty, O_CLOEXEC) == 0 ? Above(empty[0])
                                                     : -1;
    const int writeEnd = Above(output[1]);
    const int errorEnd = spec.Error >= 0 ? Above(spec.Error) : writeEnd;
    const int channel = Above(spec.Channel);
    const int workDir = Above(spec.WorkDir);
    // Its own copy only: the output's is closed once below.
    const int ownError = spec.Error >= 0 ? errorEnd : -1;
    CloseAll({output[1], empty[0], empty[1]});
    if (input < 0 || writeEnd < 0 || errorEnd < 0 || workDir < 0 ||
        (spec.Channel >= 0 && channel < 0)) {
        CloseAll({output[0], input, writeEnd, ownError, channel, workDir});
        return false;
    }
    const Placed placed{input,       writeEnd,   errorEnd, channel, workDir, spec.Program.c_str(),
                        argv.data(), envp.data()};
    const pid_t pid = ForkAndRun(placed, limits);
    const int saved = errno;
    CloseAll({input, writeEnd, ownError, channel, workDir});
    if (pid < 0) {
        CloseAll({output[0]});
        errno = saved;
        return false;
    }
    // Set from here, once the child has run its program: a child lowered
    // before its exec would hold up the server, which vfork stops until then.
    if (spec.Niceness != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(pid), spec.Niceness);
    child.Pid = pid;
    child.Output = output[0];
    return true;
}

// ------------------------------------------------------------ the log

ChildLog::ChildLog(boost::asio::io_context& io, std::string label)
    : Pipe(io), Label(std::move(label)), Buffer(new char[kReadBytes]) {}

std::shared_ptr<ChildLog> ChildLog::Start(boost::asio::io_context& io, int fd, std::string label) {
    std::shared_ptr<ChildLog> log(new ChildLog(io, std::move(label)));
    boost::system::error_code ec;
    log->Pipe.assign(fd, ec);
    if (ec) {
        close(fd);
        return log;
    }
    log->Read();
    return log;
}

void ChildLog::Close() {
    boost::system::error_code ignored;
    if (Pipe.is_open()) Pipe.close(ignored);
    Buffer.reset();
    Line.clear();
    Line.shrink_to_fit();
}

void ChildLog::Read() {
    if (!Pipe.is_open() || !Buffer) return;
    auto self = shared_from_this();
    Pipe.async_read_some(boost::asio::buffer(Buffer.get(), kReadBytes),
                         [self](boost::system::error_code ec, size_t n) {
                             if (ec || !self->Buffer) {
                                 if (!self->Line.empty()) self->Emit(self->Line);
                                 self->Close();
                                 return;
                             }
                             for (size_t i = 0; i < n && self->Buffer; ++i) {
                                 const char c = self->Buffer[i];
                                 if (c == '\n' || self->Line.size() >= kLineBytes) {
                                     self->Emit(self->Line);
                                     self->Line.clear();
                                     if (c == '\n') continue;
                                 }
                                 self->Line += c;
                             }
                             self->Read();
                         });
}

void ChildLog::Emit(std::string_view line) {
    Logged += line.size() + 1;
    std::fprintf(stderr, "korvelan-serve: %s: %s\n", Label.c_str(), cli::Printable(line).c_str());
    if (Logged >= kLogBytes) {
        std::fprintf(stderr, "korvelan-serve: %s: more output not logged\n", Label.c_str());
        Close();
    }
}

}  // namespace serve
