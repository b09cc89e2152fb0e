// How the host process ends, whatever ends it.  Signal handlers here only
// set flags and wake the host's input loop through a pipe; the loops call
// CheckTermination() and the orderly path runs outside signal context.  The
// one exception are the crash signals (and SIGQUIT), whose handler restores
// the terminal with async-signal-safe calls only (write, tcsetattr,
// sigaction, raise) and then dies by the same signal.
#pragma once

#include <termios.h>

#include <functional>
#include <string>

namespace host::lifecycle {

// Installs the handlers for SIGTERM, SIGHUP, SIGQUIT, SIGWINCH and the crash
// signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), keeping SIGTERM,
// SIGHUP and SIGQUIT ignored when they were ignored on entry.  Must run
// before curses starts, so that curses leaves them alone.  Idempotent.
void InstallSignalHandlers();

// Readable whenever a signal has arrived since the last DrainWake().
int WakeDescriptor();
void DrainWake();

// SIGTERM or SIGHUP when one has arrived, else 0.
int TerminationSignal();
// True once after each SIGWINCH.
bool TakeResize();

// What the crash handler writes to `fd` (terminal reset sequences) and the
// terminal modes it puts back.  Copied into static storage; `modes` may be
// null.  ClearCrashRestore() disarms it once full-screen mode has ended.
void SetCrashRestore(const std::string& bytes, int fd, const termios* modes);
void ClearCrashRestore();

// The host's own clean-up (end full-screen mode, write the screen text),
// run once on every way out: EndProcess, std::exit from anywhere, or main
// returning after calling it itself.  Must tolerate being called twice.
void SetFinisher(std::function<void()> finisher);
void RunFinisher();

// Ends the process: the program's shutdown hooks when `runShutdownHooks`
// (the program did not get to close its files), the finisher, std::exit.
[[noreturn]] void EndProcess(int status, bool runShutdownHooks);

// When SIGTERM or SIGHUP has arrived: EndProcess(128 + signal, true).
void CheckTermination();

// Says so on stderr, then sleeps until SIGTERM or SIGHUP and ends as
// CheckTermination does.
[[noreturn]] void HoldUntilTermination();

}  // namespace host::lifecycle
