// The classroom server: the sessions of a class, and what keeps their
// number within bounds, behind one port.  One thread runs everything.
//
// Its parts: the Listener takes connections and gives each a place (per
// client and in total); an HttpConnection reads requests and writes the
// Router's answers; a PageConnection shows one session on one page.  This
// class is the Router's Classroom: it starts, finds and forgets sessions,
// and ends them by its rules, checked every --check-seconds:
// - unclaimed: no page ever connected within --unclaimed-seconds (a
//   request that never comes back holds no place);
// - gone: its page left --gone-minutes ago and none came back (a reload
//   within that time takes the session up again);
// - idle: no key for --idle-minutes.
// A place of --max-sessions is held by a session whose page is connected,
// or that has just started and is not yet claimed: a closed tab holds none.
// So that the processes stay as few, a new session that finds every
// process in use ends the session whose page has been gone longest.
// An ended session's files stay; the session is remembered in memory
// until ten classes' worth have ended, then the oldest go; the class store
// (class.sqlite in the data directory) keeps every trainee and session,
// so that a trainee's files are found after that and after a restart.
//
// Lifetime: Start() once; Shutdown() ends every session as SIGTERM ends
// korvelan and calls back when they have gone.  The io_context must
// outlive it.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "serve/design_api.h"
#include "serve/listener.h"
#include "serve/router.h"
#include "serve/session.h"
#include "serve/store_writer.h"
#include "serve/teacher_pages.h"
#include "store/class_store.h"

namespace serve {

// The URLs of a server listening on `listening`:`port`: that address, or,
// when it is 0.0.0.0 or ::, each of `interfaces` (IPv4 ones only for
// 0.0.0.0), loopback last, and http://127.0.0.1:PORT/ when none is known.
std::vector<std::string> ListenUrls(const boost::asio::ip::address& listening, unsigned short port,
                                    const std::vector<boost::asio::ip::address>& interfaces);

struct ServerOptions {
    std::string ListenAddress = "127.0.0.1";
    unsigned short Port = 8080;
    std::string DataDir = "korvelan-sessions";
    uint64_t DataLimitBytes = SessionLimits{}.DataBytes;  // under DataDir, all together
    int SessionFiles = SessionLimits{}.QuotaFiles;        // in one session's directory
    int MaxSessions = 64;
    int IdleMinutes = 30;
    int GoneMinutes = 5;
    int UnclaimedSeconds = 30;
    int CheckSeconds = 10;
    int ConnectionsPerAddress = 32;
    int TokenTries = 10;             // wrong tokens a minute from one address
    int KeepHours = 12;              // how long a browser keeps its trainee
    std::vector<std::string> Hosts;  // --host names, for a proxy
    std::string Token;               // empty: none asked
    std::string TeacherKey;          // empty: a new one at each start
    std::string WebDir;              // index.html, korvelan.js, korvelan.css
    std::string DesignProgram;       // korvelan-batch for /design; empty: no designer
    DesignLimits Design;             // its computations (Workers 0: no designer)
};

class WebServer : private Classroom, private TeacherClass {
  public:
    WebServer(boost::asio::io_context& io, ServerOptions options, SessionSettings settings);
    ~WebServer();

    // Reads the page's files, makes the data directory, opens the class
    // store and starts listening.  False with the reason in `error`.
    bool Start(std::string& error);
    // The port listened on (the one asked for, or the kernel's choice for 0).
    unsigned short Port() const;
    // The addresses a browser can use to reach the server, as URLs: each
    // of the machine's addresses when it listens on all of them.
    std::vector<std::string> Urls() const override;
    // The teacher's address beside each of Urls(), with the key.
    std::vector<std::string> TeacherUrls() const;

    // Ends every session as SIGTERM ends korvelan, waits for them (a few
    // seconds at most, then SIGKILL) and calls `done`.
    void Shutdown(std::function<void()> done);

    // The class store (open once Start has succeeded).
    store::ClassStore& Store() override { return *KeptStore; }
    // Closes the class store once the server has stopped, its last writes
    // made (its log folded into the file, so that a copy of class.sqlite
    // alone is whole).
    void CloseStore() { KeptStore.reset(); }

  private:
    // Classroom
    std::shared_ptr<Session> Find(const std::string& id) const override;
    std::shared_ptr<Session> Current(const std::string& traineeId) const override;
    bool HasPlace() const override;
    std::shared_ptr<Session> Begin(const store::Trainee& trainee, bool known, StartFailure& failure,
                                   std::string& detail) override;
    void Leave(const std::string& traineeId) override;
    bool Stopping() const override { return IsStopping; }
    // TeacherClass
    std::vector<LiveSession> TeacherSessions() const override;
    store::ClassStore* Store() const override { return KeptStore.get(); }
    void SetDefaultsFile(const std::string& path) override { Settings.DefaultsFile = path; }
    int DataDirectory() const override { return DataFd; }

    // Whether `session` holds a place of the class now.
    static bool HoldsPlace(const Session& session);
    // Stored ends of sessions; a failed write is logged.
    bool Recorded(bool ok, const std::string& what);

    bool ReadPageFiles(RouterSetup& setup, std::string& error) const;
    // The Host names the server answers as.
    std::vector<HostName> OwnHosts() const;
    // The whole data directory holds as much as --data-limit lets it (the
    // disk worker's last measure).
    bool DataSpaceExhausted() const { return Settings.Disk && Settings.Disk->DataFull(); }
    void CheckSessions();
    void Reap();
    // Sessions that hold a place (HoldsPlace), and processes not asked
    // to stop.
    int PlacesTaken() const;
    int LiveProcesses() const;
    // Ends the shutdown once every session has ended.
    void CheckShutdown();
    void ForgetOldSessions();
    // Every run a session finished, with its exact costs, once: the place
    // where the class keeps it (the session keeps its own until forgotten).
    void KeepRun(const store::RunRecord& run);
    // The end of session `id` (`why`, as the class store words it).
    void EndRecord(const std::string& id, const std::string& why);

    boost::asio::io_context& Io;
    ServerOptions Options;
    SessionSettings Settings;
    ChildReaper Reaper;
    Listener Door;
    std::unique_ptr<StoreWriter> KeptStore;
    std::unique_ptr<DesignDesk> Design;
    std::unique_ptr<Router> Routes;
    std::unique_ptr<TeacherPages> Teacher;
    boost::asio::steady_timer CheckTimer;
    boost::asio::signal_set ChildSignals;
    int DataFd = -1;
    bool IsStopping = false;
    bool Finishing = false;
    std::map<std::string, std::shared_ptr<Session>> Sessions;
    std::function<void()> ShutdownDone;
    std::shared_ptr<boost::asio::steady_timer> ShutdownTimer;
};

}  // namespace serve
