// LPT1 of the emulated PC on this system: the printed bytes are appended to
// a file or fed to a command's standard input.  Nothing is opened or
// started until the first byte is printed.  A target that fails stays
// failed: the bytes printed after that are refused (the dumps then end
// with -7, and the BIOS status call answers off line) and the reason is
// kept for the message at exit.
//
// A command runs in a process group of its own.  What it writes on its
// standard output and error is read as it comes and only its last
// kMaxCommandOutput bytes are kept.  At Close() its input ends and it gets
// a grace wait to finish; a command still running after that is ended
// (SIGTERM to its group, SIGKILL a second later), and the exit report says
// so.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/keyboard_bios.h"
#include "platform/printer_port.h"

namespace host {

// The printer target when no --lpt1 is given.
constexpr const char* kDefaultLpt1 = "lpt1.prn";

// True when a key whose character is Esc (the one that stops a dump) waits
// in `keys`; their order is kept.
bool EscWaiting(platform::KeyboardBuffer& keys);

// What ends a stalled write early: while a dump prints, its Esc; while the
// program waits for a key (the flush then), any key.
enum class StallStop { kEsc, kAnyKey };

class Lpt1Target : public platform::PrinterTarget {
  public:
    static constexpr size_t kMaxCommandOutput = 64 * 1024;
    static constexpr int kStallTimeoutMs = 10000;
    static constexpr int kCloseWaitMs = 5000;

    // `spec`: a file name, or "|COMMAND" for a command run with /bin/sh -c.
    // A target that takes no byte for `stallTimeoutMs` has failed; Close()
    // gives a command `closeWaitMs` to finish.
    explicit Lpt1Target(std::string spec = kDefaultLpt1, int stallTimeoutMs = kStallTimeoutMs,
                        int closeWaitMs = kCloseWaitMs);
    ~Lpt1Target() override;
    Lpt1Target(const Lpt1Target&) = delete;
    Lpt1Target& operator=(const Lpt1Target&) = delete;

    bool Deliver(uint8_t byte) override;
    // Hands on what is held.  The program waits for a key here, so a dump
    // that Esc stopped during a stall (see SetStallCheck) is over: the
    // bytes after this one go to the target again.  A key typed while this
    // waits for a stalled target ends the wait; the bytes stay held for the
    // next write.
    void Flush() override;
    bool Failed() const override { return IsFailed; }

    // While a write waits for a stalled target, `check` is called every
    // few tens of milliseconds and whenever `inputFd` (the terminal, or -1)
    // is readable (not from Close); it lets the host take in what was typed
    // and returns true when a key of the kind it is given is waiting: a
    // dump's Esc, or while the program waits for a key, any key.  The stalled bytes, and all that
    // is printed until the program next waits for a key (the rest of that dump, its further copies
    // included), are then dropped and taken as delivered, so that the dump finds its Esc at once
    // and nothing more waits on the stalled target.  A termination signal ends the wait at once
    // whatever is installed.
    void SetStallCheck(int inputFd, std::function<bool(StallStop)> check);

    // Hands on the rest and closes the file, or ends the command's input,
    // waits for it (not when the program is being ended by a signal) and
    // ends it when it is still running.  Once; later calls do nothing.
    void Close();

    // Empty while all went well; otherwise one line saying which target
    // failed and why.
    const std::string& Failure() const { return FailureText; }
    // The last kMaxCommandOutput bytes the command wrote (kept, not shown,
    // while the program has the terminal); complete after Close().
    const std::string& CommandOutput() const { return OutputTail; }
    // All it wrote, the dropped part included.
    uint64_t CommandOutputBytes() const { return OutputTotal; }
    // Close() had to end the command.
    bool CommandWasEnded() const { return EndedAtExit; }

    // What to say on stderr after the program has ended, each line led by
    // "`program`: ": the failure, a command that had to be ended, and what
    // the command said (control bytes shown escaped).  Empty when there is
    // nothing to say.
    std::string ExitReport(std::string_view program) const;

  private:
    enum class Wait { kWritable, kTimedOut, kTerminating, kStopped };

    bool Open();
    bool OpenFile();
    bool StartCommand();
    // `flushing`: from Flush(), where any key ends a stall.
    bool WriteOut(bool flushing);
    Wait WaitUntilWritable(StallStop stop);
    void ReadOutput();
    void Fail(const std::string& what, int error);
    std::string Name() const;
    void ReapCommand();
    // Waits up to `limit` for the command to end (its status then in
    // ExitStatus), and with `wholeGroup` for all that holds its output
    // open, reading what it writes; true when that has happened.  The
    // `grace` wait also ends when a termination signal arrives.
    bool AwaitCommand(std::chrono::milliseconds limit, bool grace, bool wholeGroup);

    int StallTimeoutMs;
    int CloseWaitMs;
    bool IsCommand = false;
    std::string Target;  // the file name or the command
    int Fd = -1;
    int OutputFd = -1;  // our end of the command's output
    pid_t Child = -1;   // the command's shell, also its process group
    bool Reaped = false;
    int ExitStatus = 0;  // once Reaped
    bool IsFailed = false;
    bool Closed = false;
    bool Writing = false;     // inside WriteOut (Close may come from a check)
    bool Discarding = false;  // Esc stopped a stalled dump; until Flush()
    bool EndedAtExit = false;
    std::string FailureText;
    std::string OutputTail;
    uint64_t OutputTotal = 0;
    int StallInputFd = -1;
    std::function<bool(StallStop)> StallCheck;
    static constexpr size_t kBlock = 4096;
    uint8_t Buffer[kBlock];
    size_t Held = 0;
};

}  // namespace host
