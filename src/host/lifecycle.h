// How the host process ends, whatever ends it.  Signals come in three
// kinds:
// - Orderly: every signal that ends a process by default and is sent from
//   outside (SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGXCPU, the real-time
//   signals, ...).  The handler only sets a flag and wakes the host's input
//   loop through a pipe; the loops call CheckTermination(), which runs the
//   shutdown hooks and the finisher outside signal context and then ends
//   the process by the same signal.
// - Immediate: faults of the running code (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
//   SIGABRT, SIGSYS, SIGTRAP) and SIGQUIT.  The handler restores the
//   terminal with async-signal-safe calls only (write, tcsetattr,
//   sigaction, raise) and dies by the same signal.
// - Ignored: SIGPIPE and SIGXFSZ, so that the write that meets a closed
//   pipe or a file size limit fails and the writer says so.
#pragma once

#include <termios.h>

#include <functional>
#include <string>

namespace host::lifecycle {

// Installs the handlers above and for SIGWINCH and SIGCONT, keeping an orderly signal
// (and SIGQUIT) ignored when it was ignored on entry (nohup).  Must run
// before curses starts, so that curses leaves them alone.  Idempotent.
void InstallSignalHandlers();

// Readable whenever a signal has arrived since the last DrainWake().
int WakeDescriptor();
void DrainWake();

// The first orderly signal that has arrived, else 0.
int TerminationSignal();
// True once after each SIGWINCH.
bool TakeResize();
// True once after each SIGCONT: the process was stopped and goes on, and
// whatever it drew past curses (a picture) may be gone from the terminal.
bool TakeResume();

// What the immediate handler writes to `fd` (terminal reset sequences) and
// the terminal modes it puts back.  Copied into static storage; `modes` may
// be null.  ClearCrashRestore() disarms it once full-screen mode has ended.
void SetCrashRestore(const std::string& bytes, int fd, const termios* modes);
void ClearCrashRestore();

// The host's own clean-up (end full-screen mode, write the screen text),
// run once on every way out: EndProcess, EndBySignal, std::exit from
// anywhere, or main returning after calling it itself.  Must tolerate being
// called twice.
void SetFinisher(std::function<void()> finisher);
void RunFinisher();

// Ends the process: the program's shutdown hooks when `runShutdownHooks`
// (the program did not get to close its files), the finisher, std::exit.
[[noreturn]] void EndProcess(int status, bool runShutdownHooks);

// Runs the shutdown hooks and the finisher, then dies by `sig` with its
// default action, so that whoever waits for us sees that signal.
[[noreturn]] void EndBySignal(int sig);

// When an orderly signal has arrived: EndBySignal(that signal).
void CheckTermination();

// Says so on stderr, then sleeps until an orderly signal arrives and ends
// as CheckTermination does.
[[noreturn]] void HoldUntilTermination();

}  // namespace host::lifecycle
