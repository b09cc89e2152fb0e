#include "host/lifecycle.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/shutdown.h"

namespace host::lifecycle {
namespace {

// Signals whose default action ends the process and that code does not
// cause by faulting: they end the session in order.  The real-time signals
// join them at run time (SIGRTMIN is not a constant).
constexpr int kOrderlySignals[] = {
    SIGTERM,   SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int kImmediateSignals[] = {SIGSEGV, SIGBUS, SIGFPE,  SIGILL,
                                     SIGABRT, SIGSYS, SIGTRAP, SIGQUIT};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// Everything a handler touches is plain static data written before the
// handlers can run or of type sig_atomic_t.
volatile sig_atomic_t gTermination = 0;
volatile sig_atomic_t gResize = 0;
int gWakePipe[2] = {-1, -1};
struct sigaction gPrevious[NSIG];

volatile sig_atomic_t gRestoreArmed = 0;
char gRestoreBytes[512];
size_t gRestoreLength = 0;
int gRestoreFd = -1;
termios gRestoreModes;
bool gRestoreHaveModes = false;

bool gInstalled = false;
bool gEnding = false;
std::function<void()> gFinisher;
bool gFinisherRan = false;

std::vector<int> OrderlySignals() {
    std::vector<int> signals(std::begin(kOrderlySignals), std::end(kOrderlySignals));
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
    return signals;
}

void AddOrderlySignals(sigset_t& set) {
    for (int sig : OrderlySignals()) sigaddset(&set, sig);
}

void Wake() {
    const int saved = errno;
    if (gWakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t ignored = write(gWakePipe[1], &byte, 1);
    }
    errno = saved;
}

void OnTermination(int sig) {
    if (gTermination == 0) gTermination = sig;
    Wake();
}

void OnResize(int) {
    gResize = 1;
    Wake();
}

// Async-signal-safe: write(2) and tcsetattr(3) only.
void RestoreTerminalFromSignal() {
    if (!gRestoreArmed) return;
    gRestoreArmed = 0;
    size_t done = 0;
    while (done < gRestoreLength) {
        const ssize_t n = write(gRestoreFd, gRestoreBytes + done, gRestoreLength - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (gRestoreHaveModes) tcsetattr(gRestoreFd, TCSAFLUSH, &gRestoreModes);
}

void OnImmediate(int sig, siginfo_t* info, void*) {
    RestoreTerminalFromSignal();
    struct sigaction previous = gPrevious[sig];
    if (previous.sa_handler == SIG_IGN) previous.sa_handler = SIG_DFL;
    sigaction(sig, &previous, nullptr);
    // A real fault returns and faults again under the previous handler (the
    // sanitizer's report, or the default core dump); a signal that was sent
    // is sent again, and arrives once this handler has returned.
    const bool sent = info == nullptr || info->si_code <= 0;
    if (sent || sig == SIGABRT || sig == SIGQUIT) raise(sig);
}

void Install(int sig, void (*handler)(int), bool keepIgnored) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    sigaction(sig, nullptr, &gPrevious[sig]);
    if (keepIgnored && gPrevious[sig].sa_handler == SIG_IGN) return;
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking wait returns EINTR
    sigaction(sig, &action, nullptr);
}

void RunFinisherAtExit() {
    RunFinisher();
}

void RunEnding(bool runShutdownHooks) {
    if (gEnding) return;
    gEnding = true;
    if (runShutdownHooks) platform::RunShutdownHooks();
    RunFinisher();
}

}  // namespace

void InstallSignalHandlers() {
    if (gInstalled) return;
    gInstalled = true;
    if (pipe(gWakePipe) == 0) {
        for (int fd : gWakePipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    for (int sig : OrderlySignals()) Install(sig, OnTermination, true);
    Install(SIGWINCH, OnResize, false);
    for (int sig : kIgnoredSignals) Install(sig, SIG_IGN, false);
    for (int sig : kImmediateSignals) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        sigaction(sig, nullptr, &gPrevious[sig]);
        if (sig == SIGQUIT && gPrevious[sig].sa_handler == SIG_IGN) continue;
        action.sa_sigaction = OnImmediate;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO;
        sigaction(sig, &action, nullptr);
    }
    // Whoever started us may have left these blocked; the wait loops rely
    // on them getting through.
    sigset_t set;
    sigemptyset(&set);
    AddOrderlySignals(set);
    sigaddset(&set, SIGWINCH);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::atexit(RunFinisherAtExit);
}

int WakeDescriptor() {
    return gWakePipe[0];
}

void DrainWake() {
    char buffer[64];
    if (gWakePipe[0] < 0) return;
    while (read(gWakePipe[0], buffer, sizeof buffer) > 0) {
    }
}

int TerminationSignal() {
    return gTermination;
}

bool TakeResize() {
    if (!gResize) return false;
    gResize = 0;
    return true;
}

void SetCrashRestore(const std::string& bytes, int fd, const termios* modes) {
    gRestoreArmed = 0;
    gRestoreLength = std::min(bytes.size(), sizeof gRestoreBytes);
    std::memcpy(gRestoreBytes, bytes.data(), gRestoreLength);
    gRestoreFd = fd;
    gRestoreHaveModes = modes != nullptr;
    if (modes != nullptr) gRestoreModes = *modes;
    gRestoreArmed = 1;
}

void ClearCrashRestore() {
    gRestoreArmed = 0;
}

void SetFinisher(std::function<void()> finisher) {
    gFinisher = std::move(finisher);
    gFinisherRan = false;
}

void RunFinisher() {
    if (gFinisherRan || !gFinisher) return;
    gFinisherRan = true;
    gFinisher();
}

void EndProcess(int status, bool runShutdownHooks) {
    RunEnding(runShutdownHooks);
    std::fflush(nullptr);
    std::exit(status);
}

void EndBySignal(int sig) {
    RunEnding(true);
    std::fflush(nullptr);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    // Not reached for the signals handled here, whose default ends us.
    _exit(128 + sig);
}

void CheckTermination() {
    const int sig = gTermination;
    if (sig != 0) EndBySignal(sig);
}

void HoldUntilTermination() {
    std::fputs("korvelan: {Hold}: waiting for SIGTERM or SIGHUP\n", stderr);
    std::fflush(stderr);
    sigset_t block, previous;
    sigemptyset(&block);
    AddOrderlySignals(block);
    sigprocmask(SIG_BLOCK, &block, &previous);
    sigset_t waiting = previous;
    for (int sig : OrderlySignals()) sigdelset(&waiting, sig);
    while (gTermination == 0) sigsuspend(&waiting);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    CheckTermination();
    std::abort();  // not reached: CheckTermination ends the process
}

}  // namespace host::lifecycle
