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
volatile sig_atomic_t PendingTermination = 0;
volatile sig_atomic_t PendingResize = 0;
volatile sig_atomic_t PendingResume = 0;
int WakePipe[2] = {-1, -1};
struct sigaction PreviousActions[NSIG];

volatile sig_atomic_t RestoreArmed = 0;
char RestoreBytes[512];
size_t RestoreLength = 0;
int RestoreFd = -1;
termios RestoreModes;
bool RestoreHaveModes = false;

bool Installed = false;
bool Ending = false;
std::function<void()> Finisher;
bool FinisherRan = false;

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
    if (WakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t ignored = write(WakePipe[1], &byte, 1);
    }
    errno = saved;
}

void OnTermination(int sig) {
    if (PendingTermination == 0) PendingTermination = sig;
    Wake();
}

void OnResize(int) {
    PendingResize = 1;
    Wake();
}

void OnResume(int) {
    PendingResume = 1;
    Wake();
}

// Async-signal-safe: write(2) and tcsetattr(3) only.
void RestoreTerminalFromSignal() {
    if (!RestoreArmed) return;
    RestoreArmed = 0;
    size_t done = 0;
    while (done < RestoreLength) {
        const ssize_t n = write(RestoreFd, RestoreBytes + done, RestoreLength - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (RestoreHaveModes) tcsetattr(RestoreFd, TCSAFLUSH, &RestoreModes);
}

void OnImmediate(int sig, siginfo_t* info, void*) {
    RestoreTerminalFromSignal();
    struct sigaction previous = PreviousActions[sig];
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
    sigaction(sig, nullptr, &PreviousActions[sig]);
    if (keepIgnored && PreviousActions[sig].sa_handler == SIG_IGN) return;
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking wait returns EINTR
    sigaction(sig, &action, nullptr);
}

void RunFinisherAtExit() {
    RunFinisher();
}

void RunEnding(bool runShutdownHooks) {
    if (Ending) return;
    Ending = true;
    if (runShutdownHooks) platform::RunShutdownHooks();
    RunFinisher();
}

}  // namespace

void InstallSignalHandlers() {
    if (Installed) return;
    Installed = true;
    if (pipe(WakePipe) == 0) {
        for (int fd : WakePipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    for (int sig : OrderlySignals()) Install(sig, OnTermination, true);
    Install(SIGWINCH, OnResize, false);
    Install(SIGCONT, OnResume, false);
    for (int sig : kIgnoredSignals) Install(sig, SIG_IGN, false);
    for (int sig : kImmediateSignals) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        sigaction(sig, nullptr, &PreviousActions[sig]);
        if (sig == SIGQUIT && PreviousActions[sig].sa_handler == SIG_IGN) continue;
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
    sigaddset(&set, SIGCONT);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::atexit(RunFinisherAtExit);
}

int WakeDescriptor() {
    return WakePipe[0];
}

void DrainWake() {
    char buffer[64];
    if (WakePipe[0] < 0) return;
    while (read(WakePipe[0], buffer, sizeof buffer) > 0) {
    }
}

int TerminationSignal() {
    return PendingTermination;
}

bool TakeResize() {
    if (!PendingResize) return false;
    PendingResize = 0;
    return true;
}

bool TakeResume() {
    if (!PendingResume) return false;
    PendingResume = 0;
    return true;
}

void SetCrashRestore(const std::string& bytes, int fd, const termios* modes) {
    RestoreArmed = 0;
    RestoreLength = std::min(bytes.size(), sizeof RestoreBytes);
    std::memcpy(RestoreBytes, bytes.data(), RestoreLength);
    RestoreFd = fd;
    RestoreHaveModes = modes != nullptr;
    if (modes != nullptr) RestoreModes = *modes;
    RestoreArmed = 1;
}

void ClearCrashRestore() {
    RestoreArmed = 0;
}

void SetFinisher(std::function<void()> finisher) {
    Finisher = std::move(finisher);
    FinisherRan = false;
}

void RunFinisher() {
    if (FinisherRan || !Finisher) return;
    FinisherRan = true;
    Finisher();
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
    const int sig = PendingTermination;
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
    while (PendingTermination == 0) sigsuspend(&waiting);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    CheckTermination();
    std::abort();  // not reached: CheckTermination ends the process
}

}  // namespace host::lifecycle
