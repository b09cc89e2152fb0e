// One trainee's session: korvelan running in its own directory as a child
// process, with the limits a room of strangers needs, and the latest state
// of its display.  A session that crashes, spins or fills its space ends
// alone; its files stay.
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

#include "serve/display_model.h"

namespace serve {

class PageConnection;

// The limits of every session process and its directory.
struct SessionLimits {
    uint64_t QuotaBytes = 64ull << 20;      // the directory's bytes, all files together
    int QuotaFiles = 400;                   // entries in the directory
    uint64_t AddressSpace = 2048ull << 20;  // 0: none (sanitizer builds)
    unsigned CpuSeconds = 600;              // processor time of one session
    unsigned OpenFiles = 64;
};

// Where the programs are and what every session gets.
struct SessionSettings {
    std::string Korvelan;       // the korvelan executable
    std::string KorvelanPrint;  // korvelan-print; empty: printer output stays raw
    std::string PrintWorkDir;   // the server's own directory for PDFs being made
    SessionLimits Limits;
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
    Session(boost::asio::io_context& io, ChildReaper& reaper, const SessionSettings& settings,
            std::string id, int dirFd);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Starts korvelan.  False with the reason in `error`.
    bool Start(std::string& error);
    const std::string& Id() const { return SessionId; }
    int DirFd() const { return DirectoryFd; }
    bool Running() const { return Pid > 0; }
    // Ended and everything it said has been read.
    bool Ended() const { return !DisplayState.Ended.empty(); }
    const DisplayModel& Model() const { return DisplayState; }

    // Key words from the page (two bytes each); a backlog of more than a
    // few hundred keys is dropped, as a full keyboard buffer drops them.
    void TypeKeys(const std::string& words);
    std::chrono::steady_clock::time_point LastKey() const { return LastKeyTime; }
    // A page has connected to the session at least once.  Until then the
    // session holds a place of the class for a request that may never
    // come back (a link preview, a prefetch, a scanner).
    void Claim() { Claimed = true; }
    bool IsClaimed() const { return Claimed; }
    std::chrono::steady_clock::time_point Started() const { return StartTime; }

    // Ends the process as SIGTERM ends korvelan (report flushed), with
    // `reason` shown on the page; SIGKILL follows after a few seconds.
    void Stop(const std::string& reason);

    // Called whenever the model changed.
    void OnChange(std::function<void()> listener) { Listener = std::move(listener); }

    // The server's link to the page showing the session (at most one at a
    // time) and when the last one went away; kept here so that it ends
    // with the session.
    struct PageLink {
        std::weak_ptr<PageConnection> Page;
        std::chrono::steady_clock::time_point Left = std::chrono::steady_clock::now();
    };
    PageLink& Link() { return ShownOn; }

  private:
    void ReadRecords();
    void TakeRecords();
    void Exited(int status);
    void MaybeEnded();
    void CheckQuota(bool now);
    void Print(uint8_t family, uint64_t start, uint64_t end);
    void WriteKeys();
    void Changed();

    boost::asio::io_context& Io;
    ChildReaper& Reaper;
    const SessionSettings& Settings;
    std::string SessionId;
    int DirectoryFd;
    pid_t Pid = -1;
    boost::asio::posix::stream_descriptor Pipe;
    boost::asio::steady_timer KillTimer;
    std::string Inbox;
    char ReadBuffer[65536];
    bool AtEof = false;
    bool HasExited = false;
    int ExitStatus = 0;
    std::string StopReason;
    std::string LastConsoleText;
    std::string KeysOut;
    bool Writing = false;
    int PrintJobs = 0;
    std::chrono::steady_clock::time_point LastKeyTime;
    std::chrono::steady_clock::time_point StartTime = std::chrono::steady_clock::now();
    bool Claimed = false;
    std::chrono::steady_clock::time_point LastQuotaCheck{};
    DisplayModel DisplayState;
    std::function<void()> Listener;
    PageLink ShownOn;
};

}  // namespace serve
