// The plan designer's computations: each a korvelan-batch command run as a
// child process, never in the server.  korvelan-batch keeps program-wide
// engine state, so runs inside one process would race each other and a
// second run could differ from the first; a child starts clean every time.
//
// At most `Workers` children run at once; up to `Queue` more requests wait
// for one, and past that Submit refuses.  Each child has `TimeLimit` of
// wall time (and a processor-time limit beside it): then its process group
// is killed and the outcome says the time ran out.  What it writes is
// read on the server's thread without blocking it, up to `OutputBytes`.
//
// Lifetime: owned by the server; the io_context and the reaper outlive
// it.  Destroying it kills the children still running.
#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "serve/child_spawn.h"
#include "serve/session.h"

namespace serve {

struct DesignLimits {
    int Workers = 4;
    int Queue = 32;
    int PerClient = 4;  // requests of one client address computing or waiting
    std::chrono::milliseconds TimeLimit{2000};
    size_t OutputBytes = 8u << 20;
    size_t ErrorBytes = 8u << 10;
};

struct DesignOutcome {
    enum class Kind {
        Exited,    // Status is the exit status
        TimedOut,  // killed at the time limit (or its processor time ran out)
        TooLarge,  // wrote more than OutputBytes
        Failed,    // could not be started, or ended by a signal
    };
    Kind How = Kind::Failed;
    int Status = -1;
    std::string Out, Err;
};

class DesignPool {
  public:
    using Done = std::function<void(DesignOutcome)>;

    DesignPool(boost::asio::io_context& io, ChildReaper& reaper, std::string program,
               DesignLimits limits);
    ~DesignPool();
    DesignPool(const DesignPool&) = delete;
    DesignPool& operator=(const DesignPool&) = delete;

    // Runs korvelan-batch with `args` (the command first, no program
    // name); `done` is called on the server's thread with the outcome.
    // False when the queue is full (then `done` is never called).
    bool Submit(std::vector<std::string> args, Done done);

    const DesignLimits& Limits() const { return Caps; }
    int Running() const { return Busy; }
    size_t Waiting() const { return Queued.size(); }

  private:
    struct Job;
    struct Pending {
        std::vector<std::string> Args;
        Done Finish;
    };
    // Starts waiting requests while a worker is free.
    void Pump();
    void Start(Pending pending);
    void Ended(const std::shared_ptr<Job>& job);

    boost::asio::io_context& Io;
    ChildReaper& Reaper;
    std::string Program;
    DesignLimits Caps;
    int RootFd = -1;
    int Busy = 0;
    std::deque<Pending> Queued;
    std::set<pid_t> Children;
};

}  // namespace serve
