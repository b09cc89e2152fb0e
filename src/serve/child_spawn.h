// The processes a session starts (korvelan, and korvelan-print for its
// printed pages), all started one way: from the server with vfork, in a
// directory of their own, without a terminal or any descriptor of the
// server's, under the session's limits; what they write on their standard
// output and error goes to the server's log, escaped.
#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace serve {

// The limits of every session process and its directory.
struct SessionLimits {
    uint64_t QuotaBytes = 64ull << 20;      // the directory's bytes, its whole tree
    int QuotaFiles = 400;                   // entries in the directory's whole tree
    uint64_t AddressSpace = 2048ull << 20;  // 0: none (sanitizer builds)
    unsigned CpuSeconds = 600;              // processor time of one process
    unsigned OpenFiles = 64;
    // Every session's directory and the PDFs being made, all together;
    // past it no session starts and nothing more is printed.
    uint64_t DataBytes = 8ull << 30;
};

struct ChildSpec {
    std::string Program;
    std::vector<std::string> Args;  // argv, the program's name first
    int WorkDir = -1;               // the working directory
    int Input = -1;                 // standard input; -1: one that is at its end
    int Channel = -1;               // given as descriptor 3 when not -1
    int Error = -1;                 // standard error; -1: the output's pipe
    int Niceness = 0;               // the child's nice value; 0: the server's
};

struct SpawnedChild {
    pid_t Pid = -1;
    int Output = -1;  // the read end of the child's standard output and error
};

// Starts `spec` as described above: its own session (setsid: no
// controlling terminal, its own process group), descriptors 0 to 2 (and 3)
// alone, every signal at its default, the limits set, no new privileges,
// SIGHUP when the server dies.  False with errno when no process could be
// made; a program that cannot run ends with status 127.
bool SpawnConfined(const ChildSpec& spec, const SessionLimits& limits, SpawnedChild& child);

// Reads what a child writes on its output and puts it in the server's log,
// a line at a time, control bytes escaped, under `label`; past a few
// kilobytes it stops listening (the child's writes fail from then on).
class ChildLog : public std::enable_shared_from_this<ChildLog> {
  public:
    static std::shared_ptr<ChildLog> Start(boost::asio::io_context& io, int fd, std::string label);
    void Close();

  private:
    ChildLog(boost::asio::io_context& io, std::string label);
    void Read();
    void Emit(std::string_view line);

    boost::asio::posix::stream_descriptor Pipe;
    std::string Label;
    std::string Line;
    size_t Logged = 0;
    std::unique_ptr<char[]> Buffer;
};

}  // namespace serve
