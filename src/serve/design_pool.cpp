#include "serve/design_pool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace serve {
namespace {

namespace asio = boost::asio;
using boost::system::error_code;

constexpr size_t kReadBytes = 16 << 10;

// A computation's child: no file of its own to write (RLIMIT_FSIZE 0; its
// pipes are not files), few descriptors, bounded memory and processor time.
SessionLimits ChildLimits(const DesignLimits& caps) {
    SessionLimits limits;
    limits.QuotaBytes = 0;
    limits.OpenFiles = 32;
    limits.AddressSpace = 4096ull << 20;  // threads each reserve an arena
#if defined(__SANITIZE_ADDRESS__)
    limits.AddressSpace = 0;  // the sanitizer reserves terabytes
#endif
    // Processor time counts every thread (plan --double uses several), so
    // it is given more than the wall time; the wall clock still decides.
    limits.CpuSeconds =
        static_cast<unsigned>(std::chrono::ceil<std::chrono::seconds>(caps.TimeLimit).count()) * 2;
    return limits;
}

}  // namespace

struct DesignPool::Job : std::enable_shared_from_this<Job> {
    Job(asio::io_context& io, Done done) : Out(io), Err(io), Timer(io), Finish(std::move(done)) {}

    // Reads `pipe` into `into` up to `cap` bytes; past it the child is
    // stopped and its answer is too large.
    void Read(asio::posix::stream_descriptor& pipe, std::string& into, size_t cap, bool& open) {
        auto self = shared_from_this();
        pipe.async_read_some(asio::buffer(Chunk),
                             [self, &pipe, &into, cap, &open](error_code ec, size_t n) {
                                 if (!ec) {
                                     into.append(self->Chunk.data(), n);
                                     if (into.size() <= cap) {
                                         self->Read(pipe, into, cap, open);
                                         return;
                                     }
                                     into.resize(cap);
                                     self->Overflowed = true;
                                     self->Kill();
                                 }
                                 error_code ignored;
                                 pipe.close(ignored);
                                 open = false;
                                 self->Check();
                             });
    }

    void Kill() {
        if (Pid > 0 && !Exited) kill(-Pid, SIGKILL);
    }

    // Done once the child has ended and both pipes are at their end.
    void Check() {
        if (!Exited || OutOpen || ErrOpen || !Finish) return;
        Timer.cancel();
        DesignOutcome outcome;
        outcome.Out = std::move(OutText);
        outcome.Err = std::move(ErrText);
        if (Overflowed) {
            outcome.How = DesignOutcome::Kind::TooLarge;
        } else if (TimedOut || (WIFSIGNALED(Status) && WTERMSIG(Status) == SIGXCPU)) {
            outcome.How = DesignOutcome::Kind::TimedOut;
        } else if (WIFEXITED(Status)) {
            outcome.How = DesignOutcome::Kind::Exited;
            outcome.Status = WEXITSTATUS(Status);
        }
        auto finish = std::move(Finish);
        Finish = nullptr;
        if (OnEnd) OnEnd(shared_from_this());
        finish(std::move(outcome));
    }

    asio::posix::stream_descriptor Out, Err;
    asio::steady_timer Timer;
    Done Finish;
    std::function<void(const std::shared_ptr<Job>&)> OnEnd;
    std::array<char, kReadBytes> Chunk{};
    std::string OutText, ErrText;
    pid_t Pid = -1;
    int Status = 0;
    bool Exited = false, OutOpen = true, ErrOpen = true, TimedOut = false, Overflowed = false;
};

DesignPool::DesignPool(asio::io_context& io, ChildReaper& reaper, std::string program,
                       DesignLimits limits)
    : Io(io), Reaper(reaper), Program(std::move(program)), Caps(limits) {
    // The children's working directory: they are given no file to read or
    // write, so one where nothing of the server's lies.
    RootFd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

DesignPool::~DesignPool() {
    for (pid_t pid : Children) kill(-pid, SIGKILL);
    if (RootFd >= 0) close(RootFd);
}

bool DesignPool::Submit(std::vector<std::string> args, Done done) {
    if (Busy >= Caps.Workers && Queued.size() >= static_cast<size_t>(Caps.Queue)) return false;
    Queued.push_back({std::move(args), std::move(done)});
    Pump();
    return true;
}

void DesignPool::Pump() {
    while (Busy < Caps.Workers && !Queued.empty()) {
        Pending next = std::move(Queued.front());
        Queued.pop_front();
        Start(std::move(next));
    }
}

void DesignPool::Start(Pending pending) {
    auto job = std::make_shared<Job>(Io, std::move(pending.Finish));
    int errPipe[2] = {-1, -1};
    ChildSpec spec;
    spec.Program = Program;
    spec.Args = {"korvelan-batch"};
    spec.Args.insert(spec.Args.end(), pending.Args.begin(), pending.Args.end());
    spec.WorkDir = RootFd;
    // Below the sessions: a class moving sliders must not slow the
    // trainees' keys, and a computation waits a moment more instead.
    spec.Niceness = 19;
    SpawnedChild child;
    bool started = pipe2(errPipe, O_CLOEXEC) == 0;
    if (started) {
        spec.Error = errPipe[1];
        started = SpawnConfined(spec, ChildLimits(Caps), child);
        close(errPipe[1]);
    }
    if (!started) {
        if (errPipe[0] >= 0) close(errPipe[0]);
        // Failed: answered at once, on the thread's next turn, so that the
        // caller's own state is settled first.
        asio::post(Io, [job] {
            if (job->Finish) job->Finish(DesignOutcome{});
        });
        return;
    }
    ++Busy;
    Children.insert(child.Pid);
    job->Pid = child.Pid;
    error_code ec;
    job->Out.assign(child.Output, ec);
    job->Err.assign(errPipe[0], ec);
    job->OnEnd = [this](const std::shared_ptr<Job>& ended) { Ended(ended); };
    job->Read(job->Out, job->OutText, Caps.OutputBytes, job->OutOpen);
    job->Read(job->Err, job->ErrText, Caps.ErrorBytes, job->ErrOpen);
    job->Timer.expires_after(Caps.TimeLimit);
    job->Timer.async_wait([job](error_code timerEc) {
        if (timerEc || job->Exited) return;
        job->TimedOut = true;
        job->Kill();
    });
    Reaper.Watch(child.Pid, [job](int status) {
        job->Status = status;
        job->Exited = true;
        job->Check();
    });
}

void DesignPool::Ended(const std::shared_ptr<Job>& job) {
    Children.erase(job->Pid);
    --Busy;
    job->OnEnd = nullptr;
    Pump();
}

}  // namespace serve
