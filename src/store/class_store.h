// What a class keeps between runs of the server: who the trainees are,
// which sessions each had, and every simulation those sessions finished.
// The server talks to a ClassStore only; OpenClassStore gives the SQLite
// one (a file in the data directory).  Another implementation could keep
// a shared database for several servers behind one proxy.
//
// Times are seconds since the epoch (UTC).  A run's costs are kept as the
// report printed them (its text, its decimals), so that what the teacher
// sees and exports is what the trainee's report says; the exact costs are
// numbers.  Secrets (the teacher key, the class token) are never stored.
//
// One caller at a time (the server's StoreWriter takes a lock around each
// call, made on the network thread or, for the writes nothing waits for,
// on a thread of its own): a failed write is reported (false, and
// LastError()), never thrown.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store {

struct Trainee {
    std::string Id;    // 32 hex digits: the korvelan-trainee cookie's value
    std::string Name;  // as typed, 1..40 printable characters
    int64_t FirstSeen = 0;
};

struct SessionRecord {
    std::string Id;         // 32 hex digits
    std::string TraineeId;  // whose session it is
    std::string Directory;  // its directory's name under the data directory
    int64_t Started = 0;
    std::optional<int64_t> Ended;  // none while it runs
    // How it ended, in a word: "left" (Finish and leave), "gone" (its page
    // was gone too long, or its place was needed), "idle", "unclaimed",
    // "replaced" (a new session of the trainee), "teacher", "shutdown",
    // "server stopped" (the server was killed while it ran), "full" (its
    // space), "malformed", "no start", "stopped"; or as the program ended:
    // "exit N", "signal N".
    std::string EndedWhy;
};

// The scenario of a run as the program ran it.
struct RunScenario {
    int LotSize = 0;    // N
    double Pmin = 0.0;  // as the report prints it (%4.2lf)
    double Pmax = 0.0;
    int Cycle = 0;  // lots per sinusoidal cycle, as the report prints it
    double K1 = 0.0;
    double K2 = 0.0;
    int SampleSize = 0;    // n
    int AcceptNumber = 0;  // c
    int Lots = 0;          // replications performed
    int Seed = 0;          // the report's equivalent start-up seed
};

// One strategy's costs of one run.
struct StrategyCosts {
    std::string Observed;  // the report's Average Observed Cost, its text ("  123.45" trimmed)
    std::string Expected;  // the report's Average Expected Cost, its text
    double Exact = 0.0;    // the cost model's exact expected cost per lot
};

struct RunRecord {
    int64_t Id = 0;  // given by the store
    std::string SessionId;
    int64_t Finished = 0;
    RunScenario Scenario;
    StrategyCosts Sorting, Zero, Sampling;
};

class ClassStore {
  public:
    virtual ~ClassStore() = default;

    // A trainee's record, or none.
    virtual std::optional<Trainee> FindTrainee(const std::string& id) = 0;
    virtual bool AddTrainee(const Trainee& trainee) = 0;
    // A new name for a trainee already known.
    virtual bool RenameTrainee(const std::string& id, const std::string& name) = 0;

    virtual bool AddSession(const SessionRecord& session) = 0;
    // False also when the session is not known or has already ended.
    virtual bool EndSession(const std::string& id, int64_t ended, const std::string& why) = 0;
    // Ends every session the store still has running: at start, those of a
    // server that was killed outright.
    virtual bool EndUnfinishedSessions(int64_t ended, const std::string& why) = 0;
    virtual std::optional<SessionRecord> FindSession(const std::string& id) = 0;
    // A trainee's sessions, newest first.
    virtual std::vector<SessionRecord> SessionsOf(const std::string& traineeId) = 0;
    // Every session, oldest first.
    virtual std::vector<SessionRecord> AllSessions() = 0;

    // Adds a run; its Id is set.
    virtual bool AddRun(RunRecord& run) = 0;
    // A session's runs, oldest first.
    virtual std::vector<RunRecord> RunsOf(const std::string& sessionId) = 0;
    // Every run, oldest first.
    virtual std::vector<RunRecord> AllRuns() = 0;

    // The reason of the last failed call, for the log.
    virtual std::string LastError() const = 0;
};

// Opens (or creates, on first start) the store at `path` and brings its
// schema up to this version.  Null with a message in `error` when the file
// cannot be opened or created, is not a store, is damaged, or has a newer
// schema than this program knows: never a silent fresh store in its place.
// One server at a time: a second open of the same file fails while the
// first is open.
std::unique_ptr<ClassStore> OpenClassStore(const std::string& path, std::string& error);

// The schema version this program writes (the store's PRAGMA user_version).
int KnownSchemaVersion();

}  // namespace store
