// LPT1 of the emulated PC on this system: the printed bytes are appended to
// a file or fed to a command's standard input.  Nothing is opened or
// started until the first byte is printed.  A target that fails stays
// failed: the bytes printed after that are refused (the dumps then end
// with -7) and the reason is kept for the message at exit.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/printer_port.h"

namespace host {

// The printer target when no --lpt1 is given.
constexpr const char* kDefaultLpt1 = "lpt1.prn";

class Lpt1Target : public platform::PrinterTarget {
  public:
    // `spec`: a file name, or "|COMMAND" for a command run with /bin/sh -c.
    // A target that takes no byte for `stallTimeoutMs` has failed.
    explicit Lpt1Target(std::string spec = kDefaultLpt1, int stallTimeoutMs = 10000);
    ~Lpt1Target() override;
    Lpt1Target(const Lpt1Target&) = delete;
    Lpt1Target& operator=(const Lpt1Target&) = delete;

    bool Deliver(uint8_t byte) override;
    void Flush() override;

    // Hands on the rest and closes the file, or closes the command's input
    // and waits a few seconds at most for it to end.  Once; later calls do
    // nothing.
    void Close();

    // Empty while all went well; otherwise one line saying which target
    // failed and why.
    const std::string& Failure() const { return failure_; }
    // What the command wrote on its standard output and error (kept, not
    // shown, while the program has the terminal); complete after Close().
    const std::string& CommandOutput() const { return commandOutput_; }

  private:
    bool Open();
    bool WriteOut();
    void Fail(const std::string& what, int error);
    std::string Name() const;
    void ReapCommand();

    int stallTimeoutMs_;
    bool isCommand_ = false;
    std::string target_;  // the file name or the command
    int fd_ = -1;
    int outputFd_ = -1;  // the command's output
    pid_t child_ = -1;
    bool failed_ = false;
    bool closed_ = false;
    std::string failure_;
    std::string commandOutput_;
    static constexpr size_t kBlock = 4096;
    uint8_t buffer_[kBlock];
    size_t held_ = 0;
};

}  // namespace host
