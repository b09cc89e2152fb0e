// One trainee's session: korvelan running in its own directory as a child
// process, with the limits a room of strangers needs, and the latest state
// of its display.  A session that crashes, spins or fills its space ends
// alone; its files stay.  The child is not trusted: its records are
// decoded whole or end it, read at a bounded rate, and what it asks for
// (a print job, a look at its files) costs the server a bounded amount.
#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/web/web_wire.h"
#include "serve/child_spawn.h"
#include "serve/disk_worker.h"
#include "serve/display_model.h"
#include "store/class_store.h"

namespace serve {

class PageConnection;

// The name (without ".pdf") and title of a session's `copy`th print of
// chart 1..3 on `printer`: "chart1-laser", "chart2-ibm", "chart3-epson",
// then "chart1-laser-2" for the second of the same.
std::string PrintTitle(int chart, host::wire::Family printer, int copy);

// Where the programs are and what every session gets.
struct SessionSettings {
    std::string Korvelan;       // the korvelan executable
    std::string KorvelanPrint;  // korvelan-print; empty: printer output stays raw
    std::string PrintWorkDir;   // the server's own directory for PDFs being made
    SessionLimits Limits;
    // The file work off the network thread and the data directory's
    // overall use; made by the server when it has its data directory.
    std::shared_ptr<DiskWorker> Disk;
    // The teacher's assignment: the scenario file a new session starts
    // with (empty: the program's own defaults).
    std::string DefaultsFile;
};

// Starts and reaps the processes of all sessions: one SIGCHLD handler that
// hands each exit to whoever started that process.
class ChildReaper {
  public:
    void Watch(pid_t pid, std::function<void(int status)> onExit);
    // Reaps every child that has ended.
    void ReapAll();
    size_t Watched() const { return Watching.size(); }

  private:
    std::vector<std::pair<pid_t, std::function<void(int)>>> Watching;
};

class Session : public std::enable_shared_from_this<Session> {
  public:
    // `dirFd`: the session's directory below the data directory (taken
    // over; closed when the session has ended).
    Session(boost::asio::io_context& io, ChildReaper& reaper, const SessionSettings& settings,
            std::string id, int dirFd);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Whose session it is (before Start, so that the log names them).
    void SetTrainee(std::string id, std::string name) {
        TraineeKey = std::move(id);
        Name = std::move(name);
    }
    const std::string& TraineeId() const { return TraineeKey; }
    // As typed (checked by CheckName): escape it wherever it is shown.
    const std::string& TraineeName() const { return Name; }
    // "session 1a2b3c4d (\"Anna\")": the session in the log (the id's first
    // digits only, the id being a key of the session).
    std::string LogName() const;

    // Starts korvelan.  False with the reason in `error`.
    bool Start(std::string& error);
    const std::string& Id() const { return SessionId; }
    // Opens a file of the session's directory for reading (OpenBeneath),
    // whether or not the session still runs.  -1 with errno.
    int OpenFile(const std::string& name) const;
    bool Running() const { return Pid > 0; }
    // Ended and everything it said has been read.
    bool Ended() const { return !DisplayState.Ended.empty(); }
    const DisplayModel& Model() const { return DisplayState; }

    // Key words from the page (two bytes each).  What does not fit in the
    // backlog (host::wire::kMaxKeyBytes) is dropped, as a full keyboard
    // buffer drops keys.
    void TypeKeys(const std::string& words);
    std::chrono::steady_clock::time_point LastKey() const { return LastKeyTime; }
    // A page has connected to the session at least once.  Until then the
    // session holds a place of the class for a request that may never
    // come back (a link preview, a prefetch, a scanner).
    void Claim() { Claimed = true; }
    bool IsClaimed() const { return Claimed; }
    std::chrono::steady_clock::time_point Started() const { return StartTime; }
    // A page shows the session now.
    bool PageConnected() const { return !ShownOn.Page.expired(); }

    // Ends the process as SIGTERM ends korvelan (report flushed), with
    // `reason` shown on the page; SIGKILL follows after a few seconds.
    // `why`: the end in a word for the class store ("gone", "idle",
    // "left", "teacher", ...).
    void Stop(const std::string& reason, const std::string& why = "stopped");
    // Stop has been asked (the process may still be going).
    bool Stopping() const { return !StopWhy.empty(); }

    // Called whenever the model changed.
    void OnChange(std::function<void()> listener) { Listener = std::move(listener); }
    // Called once when the session has ended, with its end in a word: the
    // `why` of Stop, or "exit N", "signal N", "no start".
    void OnEnd(std::function<void(const std::string& why)> listener) {
        EndListener = std::move(listener);
    }

    // The simulations the program finished, oldest first, with their exact
    // costs; kept after the session has ended.  At most kMaxRuns; a child
    // that reports runs faster than a person can make them has the rest
    // dropped (said in the log).
    static constexpr size_t kMaxRuns = 1000;
    const std::vector<store::RunRecord>& Runs() const { return FinishedRuns; }
    size_t RunCount() const { return FinishedRuns.size(); }
    // Called with each run as it is kept (Id still 0: for the store to set),
    // also when the session itself has been forgotten meanwhile.
    void OnRun(std::function<void(const store::RunRecord&)> listener) {
        RunListener = std::move(listener);
    }

    // The server's link to the page showing the session (at most one at a
    // time) and when the last one went away; kept here so that it ends
    // with the session.
    struct PageLink {
        std::weak_ptr<PageConnection> Page;
        std::chrono::steady_clock::time_point Left = std::chrono::steady_clock::now();
    };
    PageLink& Link() { return ShownOn; }

  private:
    struct PrintWork;

    void ReadRecords();
    void TakeRecords();
    void Malformed(const char* expected);
    void Exited(int status);
    void MaybeEnded();
    void Release();
    // The directory's use, measured on the disk worker: at once when
    // `wanted` (the child said its files changed), otherwise every few
    // seconds; never more than one at a time.
    void Measure();
    void Tick();
    void Measured(const TreeUse& use, bool ok);
    void TakeRun(const host::wire::RunFinishedRecord& run);
    void Print(const host::wire::PrintJobRecord& job);
    void NextPrint();
    void StartPrint(const std::shared_ptr<PrintWork>& work);
    void PrintEnded(const std::shared_ptr<PrintWork>& work, int status);
    // A copy of the directory's descriptor (opened again once the session
    // has let go of its own); -1 with errno.
    int DirectoryCopy() const;
    void WriteKeys();
    void Changed();

    boost::asio::io_context& Io;
    ChildReaper& Reaper;
    const SessionSettings& Settings;
    std::string SessionId;
    std::string TraineeKey, Name;
    int DirectoryFd;
    pid_t Pid = -1;
    pid_t Group = -1;  // the child's process group (its pid), kept after it ends
    boost::asio::posix::stream_descriptor Pipe;
    boost::asio::steady_timer KillTimer;
    boost::asio::steady_timer ReadTimer;
    boost::asio::steady_timer MeasureTimer;
    std::shared_ptr<ChildLog> Log;
    std::string Inbox;
    std::unique_ptr<char[]> ReadBuffer;
    // The records and bytes taken in the current window of the rate limit.
    std::chrono::steady_clock::time_point WindowStart{};
    size_t WindowRecords = 0, WindowBytes = 0;
    bool AtEof = false;
    bool HasExited = false;
    int ExitStatus = 0;
    std::string StopReason;
    std::string StopWhy;
    std::string LastConsoleText;
    std::string StartFailure;  // the server's words for why it could not start
    std::string KeysOut;
    size_t KeysInFlight = 0;
    bool Writing = false;
    std::deque<host::wire::PrintJobRecord> PrintQueue;
    bool Printing = false;
    int PrintJobs = 0;
    // Prints made of each chart on each printer: (chart - 1) * 3 + family - 1.
    int PrintsOf[9] = {};
    bool Measuring = false;
    bool MeasureWanted = false;
    std::chrono::steady_clock::time_point LastMeasure{};
    std::chrono::steady_clock::time_point LastKeyTime;
    std::chrono::steady_clock::time_point StartTime = std::chrono::steady_clock::now();
    bool Claimed = false;
    DisplayModel DisplayState;
    std::function<void()> Listener;
    std::function<void(const std::string&)> EndListener;
    std::vector<store::RunRecord> FinishedRuns;
    std::function<void(const store::RunRecord&)> RunListener;
    // Runs a child may still report at once: a few, then one more each
    // RunInterval (what a person at the keys can do and more).
    double RunAllowance = 0.0;
    std::chrono::steady_clock::time_point RunAllowanceTime{};
    size_t RunsPending = 0;  // on the disk worker for their exact costs
    bool RunsDropped = false;
    PageLink ShownOn;
};

}  // namespace serve
