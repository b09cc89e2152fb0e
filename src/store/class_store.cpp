// The class store in SQLite: one file, opened once by one server.
//
// Durability: every write is its own transaction, and the journal is a
// write-ahead log with synchronous=FULL, so a write that returned true is
// on the disk whatever happens next (kill -9, a power cut).  WAL for its
// cost: one fsync a commit where a rollback journal needs several, so that
// a class's writes never hold up the network thread for long.  The
// database is held in exclusive locking mode: a second server started on
// the same data directory fails at once instead of mixing two classes'
// sessions (and WAL then needs no shared-memory file).
#include "store/class_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace store {
namespace {

// "KorV": marks a file as a class store, so that another program's SQLite
// database in its place is refused rather than taken over.
constexpr int kApplicationId = 0x4b6f7256;

// The schema, one step per version: step i brings version i to i + 1.
// A step is never changed once released; a change of schema is a new step.
constexpr const char* kMigrations[] = {
    // 0 -> 1: trainees, their sessions, the runs those finished.
    "CREATE TABLE trainees ("
    "  id TEXT PRIMARY KEY NOT NULL,"
    "  name TEXT NOT NULL,"
    "  first_seen INTEGER NOT NULL);"
    "CREATE TABLE sessions ("
    "  id TEXT PRIMARY KEY NOT NULL,"
    "  trainee TEXT NOT NULL REFERENCES trainees(id),"
    "  directory TEXT NOT NULL,"
    "  started INTEGER NOT NULL,"
    "  ended INTEGER,"
    "  ended_why TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX sessions_of_trainee ON sessions(trainee, started);"
    "CREATE TABLE runs ("
    "  id INTEGER PRIMARY KEY,"
    "  session TEXT NOT NULL REFERENCES sessions(id),"
    "  finished INTEGER NOT NULL,"
    "  lot_size INTEGER NOT NULL, pmin REAL NOT NULL, pmax REAL NOT NULL,"
    "  cycle INTEGER NOT NULL, k1 REAL NOT NULL, k2 REAL NOT NULL,"
    "  sample_size INTEGER NOT NULL, accept_number INTEGER NOT NULL,"
    "  lots INTEGER NOT NULL, seed INTEGER NOT NULL,"
    "  observed_sorting TEXT NOT NULL, expected_sorting TEXT NOT NULL, exact_sorting REAL NOT NULL,"
    "  observed_zero TEXT NOT NULL, expected_zero TEXT NOT NULL, exact_zero REAL NOT NULL,"
    "  observed_sampling TEXT NOT NULL, expected_sampling TEXT NOT NULL,"
    "  exact_sampling REAL NOT NULL);"
    "CREATE INDEX runs_of_session ON runs(session);",
};
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));

constexpr const char* kSessionColumns = "id, trainee, directory, started, ended, ended_why";
constexpr const char* kRunColumns =
    "id, session, finished, lot_size, pmin, pmax, cycle, k1, k2, sample_size, accept_number, "
    "lots, seed, observed_sorting, expected_sorting, exact_sorting, observed_zero, "
    "expected_zero, exact_zero, observed_sampling, expected_sampling, exact_sampling";

// One prepared statement, reset and cleared for each use.
class Statement {
  public:
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &Handle, nullptr) !=
            SQLITE_OK)
            Handle = nullptr;
    }
    ~Statement() { sqlite3_finalize(Handle); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return Handle != nullptr; }
    // Ready for new values (the last ones and results let go).
    Statement& Reset() {
        sqlite3_reset(Handle);
        sqlite3_clear_bindings(Handle);
        Next = 1;
        return *this;
    }
    Statement& Bind(const std::string& text) {
        sqlite3_bind_text(Handle, Next++, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int64_t value) {
        sqlite3_bind_int64(Handle, Next++, value);
        return *this;
    }
    Statement& Bind(int value) { return Bind(static_cast<int64_t>(value)); }
    Statement& Bind(double value) {
        sqlite3_bind_double(Handle, Next++, value);
        return *this;
    }
    Statement& Bind(const std::optional<int64_t>& value) {
        if (value) return Bind(*value);
        sqlite3_bind_null(Handle, Next++);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return sqlite3_step(Handle); }

    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(Handle, column);
        return text == nullptr
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(text),
                                 static_cast<size_t>(sqlite3_column_bytes(Handle, column)));
    }
    int64_t Int(int column) const { return sqlite3_column_int64(Handle, column); }
    double Real(int column) const { return sqlite3_column_double(Handle, column); }
    bool Null(int column) const { return sqlite3_column_type(Handle, column) == SQLITE_NULL; }

  private:
    sqlite3_stmt* Handle = nullptr;
    int Next = 1;
};

SessionRecord SessionFrom(const Statement& row) {
    SessionRecord session;
    session.Id = row.Text(0);
    session.TraineeId = row.Text(1);
    session.Directory = row.Text(2);
    session.Started = row.Int(3);
    if (!row.Null(4)) session.Ended = row.Int(4);
    session.EndedWhy = row.Text(5);
    return session;
}

RunRecord RunFrom(const Statement& row) {
    RunRecord run;
    int c = 0;
    run.Id = row.Int(c++);
    run.SessionId = row.Text(c++);
    run.Finished = row.Int(c++);
    RunScenario& s = run.Scenario;
    s.LotSize = static_cast<int>(row.Int(c++));
    s.Pmin = row.Real(c++);
    s.Pmax = row.Real(c++);
    s.Cycle = static_cast<int>(row.Int(c++));
    s.K1 = row.Real(c++);
    s.K2 = row.Real(c++);
    s.SampleSize = static_cast<int>(row.Int(c++));
    s.AcceptNumber = static_cast<int>(row.Int(c++));
    s.Lots = static_cast<int>(row.Int(c++));
    s.Seed = static_cast<int>(row.Int(c++));
    for (StrategyCosts* costs : {&run.Sorting, &run.Zero, &run.Sampling}) {
        costs->Observed = row.Text(c++);
        costs->Expected = row.Text(c++);
        costs->Exact = row.Real(c++);
    }
    return run;
}

class SqliteStore final : public ClassStore {
  public:
    explicit SqliteStore(sqlite3* db)
        : Db(db),
          FindTraineeQuery(db, "SELECT id, name, first_seen FROM trainees WHERE id = ?"),
          AddTraineeQuery(db, "INSERT INTO trainees (id, name, first_seen) VALUES (?, ?, ?)"),
          RenameQuery(db, "UPDATE trainees SET name = ? WHERE id = ?"),
          AddSessionQuery(db, std::string("INSERT INTO sessions (") + kSessionColumns +
                                  ") VALUES (?, ?, ?, ?, ?, ?)"),
          EndSessionQuery(db,
                          "UPDATE sessions SET ended = ?, ended_why = ? WHERE id = ? AND ended IS "
                          "NULL"),
          EndUnfinishedQuery(db,
                             "UPDATE sessions SET ended = ?, ended_why = ? WHERE ended IS NULL"),
          FindSessionQuery(
              db, std::string("SELECT ") + kSessionColumns + " FROM sessions WHERE id = ?"),
          SessionsOfQuery(db, std::string("SELECT ") + kSessionColumns +
                                  " FROM sessions WHERE trainee = ? ORDER BY started DESC, "
                                  "rowid DESC"),
          AllSessionsQuery(db, std::string("SELECT ") + kSessionColumns +
                                   " FROM sessions ORDER BY started, rowid"),
          AddRunQuery(db, std::string("INSERT INTO runs (") + kRunColumns +
                              ") VALUES (NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                              "?, ?, ?, ?, ?)"),
          RunsOfQuery(db, std::string("SELECT ") + kRunColumns +
                              " FROM runs WHERE session = ? ORDER BY id"),
          AllRunsQuery(db, std::string("SELECT ") + kRunColumns + " FROM runs ORDER BY id") {}

    ~SqliteStore() override {
        // The statements are finalized before the connection closes (they
        // are members, destroyed after this body): close_v2 waits for them.
        sqlite3_close_v2(Db);
    }

    // Whether every statement compiled (false: the schema is not ours).
    bool Ready(std::string& error) const {
        for (const Statement* s :
             {&FindTraineeQuery, &AddTraineeQuery, &RenameQuery, &AddSessionQuery, &EndSessionQuery,
              &EndUnfinishedQuery, &FindSessionQuery, &SessionsOfQuery, &AllSessionsQuery,
              &AddRunQuery, &RunsOfQuery, &AllRunsQuery})
            if (!s->Ok()) {
                error = sqlite3_errmsg(Db);
                return false;
            }
        return true;
    }

    std::optional<Trainee> FindTrainee(const std::string& id) override {
        return One<Trainee>(FindTraineeQuery.Reset().Bind(id), [](const Statement& q) {
            return Trainee{q.Text(0), q.Text(1), q.Int(2)};
        });
    }

    bool AddTrainee(const Trainee& trainee) override {
        return Write(
            AddTraineeQuery.Reset().Bind(trainee.Id).Bind(trainee.Name).Bind(trainee.FirstSeen));
    }

    bool RenameTrainee(const std::string& id, const std::string& name) override {
        return Write(RenameQuery.Reset().Bind(name).Bind(id)) && Changed();
    }

    bool AddSession(const SessionRecord& s) override {
        return Write(AddSessionQuery.Reset()
                         .Bind(s.Id)
                         .Bind(s.TraineeId)
                         .Bind(s.Directory)
                         .Bind(s.Started)
                         .Bind(s.Ended)
                         .Bind(s.EndedWhy));
    }

    bool EndSession(const std::string& id, int64_t ended, const std::string& why) override {
        return Write(EndSessionQuery.Reset().Bind(ended).Bind(why).Bind(id)) && Changed();
    }

    bool EndUnfinishedSessions(int64_t ended, const std::string& why) override {
        return Write(EndUnfinishedQuery.Reset().Bind(ended).Bind(why));
    }

    std::optional<SessionRecord> FindSession(const std::string& id) override {
        return One<SessionRecord>(FindSessionQuery.Reset().Bind(id), SessionFrom);
    }

    std::vector<SessionRecord> SessionsOf(const std::string& traineeId) override {
        return Rows<SessionRecord>(SessionsOfQuery.Reset().Bind(traineeId), SessionFrom);
    }

    std::vector<SessionRecord> AllSessions() override {
        return Rows<SessionRecord>(AllSessionsQuery.Reset(), SessionFrom);
    }

    bool AddRun(RunRecord& run) override {
        Statement& q = AddRunQuery.Reset();
        const RunScenario& s = run.Scenario;
        q.Bind(run.SessionId).Bind(run.Finished);
        q.Bind(s.LotSize).Bind(s.Pmin).Bind(s.Pmax).Bind(s.Cycle).Bind(s.K1).Bind(s.K2);
        q.Bind(s.SampleSize).Bind(s.AcceptNumber).Bind(s.Lots).Bind(s.Seed);
        for (const StrategyCosts* costs : {&run.Sorting, &run.Zero, &run.Sampling})
            q.Bind(costs->Observed).Bind(costs->Expected).Bind(costs->Exact);
        if (!Write(q)) return false;
        run.Id = sqlite3_last_insert_rowid(Db);
        return true;
    }

    std::vector<RunRecord> RunsOf(const std::string& sessionId) override {
        return Rows<RunRecord>(RunsOfQuery.Reset().Bind(sessionId), RunFrom);
    }

    std::vector<RunRecord> AllRuns() override {
        return Rows<RunRecord>(AllRunsQuery.Reset(), RunFrom);
    }

    std::string LastError() const override { return Error; }

  private:
    void Failed() { Error = sqlite3_errmsg(Db); }

    // Runs a statement that writes (its own transaction: autocommit).
    bool Write(Statement& q) {
        const int rc = q.Step();
        const bool ok = rc == SQLITE_DONE;
        if (!ok) Failed();
        q.Reset();
        return ok;
    }

    // An update that found no row is a failed call.
    bool Changed() {
        if (sqlite3_changes(Db) > 0) return true;
        Error = "no such record (or it has already ended)";
        return false;
    }

    // The first row, if any; the statement is reset at once, so that no
    // read stays open (its read transaction held) until its next use.
    template <class Record, class From>
    std::optional<Record> One(Statement& q, From from) {
        std::optional<Record> row;
        const int rc = q.Step();
        if (rc == SQLITE_ROW)
            row = from(q);
        else if (rc != SQLITE_DONE)
            Failed();
        q.Reset();
        return row;
    }

    template <class Record, class From>
    std::vector<Record> Rows(Statement& q, From from) {
        std::vector<Record> rows;
        int rc;
        while ((rc = q.Step()) == SQLITE_ROW) rows.push_back(from(q));
        if (rc != SQLITE_DONE) Failed();
        q.Reset();
        return rows;
    }

    sqlite3* Db;
    std::string Error;
    Statement FindTraineeQuery, AddTraineeQuery, RenameQuery, AddSessionQuery, EndSessionQuery,
        EndUnfinishedQuery, FindSessionQuery, SessionsOfQuery, AllSessionsQuery, AddRunQuery,
        RunsOfQuery, AllRunsQuery;
};

// Runs `sql` (no values); false with SQLite's words in `error`.
bool Exec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// The one integer a PRAGMA or a count gives; false on failure.
bool QueryInt(sqlite3* db, const char* sql, int64_t& value, std::string& error) {
    Statement q(db, sql);
    if (!q.Ok() || q.Step() != SQLITE_ROW) {
        error = sqlite3_errmsg(db);
        return false;
    }
    value = q.Int(0);
    return true;
}

// quick_check's verdict: "ok", or the first fault it names.
bool QuickCheck(sqlite3* db, std::string& error) {
    Statement q(db, "PRAGMA quick_check(1)");
    if (!q.Ok()) {
        error = sqlite3_errmsg(db);
        return false;
    }
    const int rc = q.Step();
    if (rc != SQLITE_ROW) {
        error = sqlite3_errmsg(db);
        return false;
    }
    const std::string verdict = q.Text(0);
    if (verdict == "ok") return true;
    error = "damaged (" + verdict + ")";
    return false;
}

// Brings the schema from `version` to kSchemaVersion, each step and its
// new version in one transaction: a step that fails leaves the file as it
// was.
bool Migrate(sqlite3* db, int64_t version, std::string& error) {
    for (int64_t step = version; step < kSchemaVersion; ++step) {
        std::string sql = std::string("BEGIN IMMEDIATE;") + kMigrations[step] +
                          "PRAGMA user_version = " + std::to_string(step + 1) + ";";
        if (step == 0) sql += "PRAGMA application_id = " + std::to_string(kApplicationId) + ";";
        sql += "COMMIT;";
        if (!Exec(db, sql.c_str(), error)) {
            std::string ignored;
            Exec(db, "ROLLBACK", ignored);
            error = "cannot bring its schema to version " + std::to_string(step + 1) + ": " + error;
            return false;
        }
    }
    return true;
}

// Opens and checks the file; the reason in `error` otherwise.
sqlite3* OpenChecked(const std::string& path, std::string& error) {
    struct stat info {};
    const bool existed = stat(path.c_str(), &info) == 0;
    if (existed && !S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? "it is a directory" : "it is not a regular file";
        return nullptr;
    }
    // SQLite takes an empty file for a new database; a store is never
    // empty once made, so an empty one has lost its contents.
    if (existed && info.st_size == 0) {
        error = "it is empty (truncated?)";
        return nullptr;
    }
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                      SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        error = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return nullptr;
    }
    auto fail = [&](std::string why) -> sqlite3* {
        // Its lock is held by the other server's open store.
        error = (sqlite3_errcode(db) & 0xff) == SQLITE_BUSY ? "another korvelan-serve is using it"
                                                            : std::move(why);
        sqlite3_close_v2(db);
        return nullptr;
    };
    // A read-only file opens read-only without a word: the first write
    // would fail in the middle of a class.
    if (sqlite3_db_readonly(db, "main") == 1) return fail("it cannot be written");
    sqlite3_extended_result_codes(db, 1);
    int64_t id = 0, version = 0, tables = 0;
    std::string why;
    // The first read reads the header: a file that is not SQLite fails here.
    if (!QueryInt(db, "PRAGMA application_id", id, why)) return fail(why);
    if (!QueryInt(db, "PRAGMA user_version", version, why)) return fail(why);
    if (!QueryInt(db, "SELECT count(*) FROM sqlite_schema", tables, why)) return fail(why);
    if (id != kApplicationId && !(id == 0 && version == 0 && tables == 0))
        return fail("it is a database of another program, not a class store");
    if (version > kSchemaVersion)
        return fail("its schema is version " + std::to_string(version) +
                    ", newer than this program knows (" + std::to_string(kSchemaVersion) +
                    "): a newer korvelan-serve made it");
    if (!QuickCheck(db, why)) return fail(why);
    // One server at a time: the lock is taken by the first write below and
    // kept until the store closes.
    if (!Exec(db, "PRAGMA locking_mode = EXCLUSIVE", why)) return fail(why);
    {
        Statement journal(db, "PRAGMA journal_mode = WAL");
        if (!journal.Ok() || journal.Step() != SQLITE_ROW || journal.Text(0) != "wal")
            return fail("cannot use a write-ahead log: " + std::string(sqlite3_errmsg(db)));
    }
    if (!Exec(db, "PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON", why)) return fail(why);
    if (!Migrate(db, version, why)) return fail(why);
    // The lock, also when there was nothing to migrate.
    if (!Exec(db, "BEGIN EXCLUSIVE; COMMIT", why)) return fail(why);
    return db;
}

}  // namespace

std::unique_ptr<ClassStore> OpenClassStore(const std::string& path, std::string& error) {
    std::string why;
    sqlite3* db = OpenChecked(path, why);
    if (db == nullptr) {
        error = "the class store '" + path + "' cannot be opened: " + why;
        return nullptr;
    }
    auto store = std::make_unique<SqliteStore>(db);
    if (!store->Ready(why)) {
        error = "the class store '" + path + "' is not as this program made it: " + why;
        return nullptr;
    }
    return store;
}

int KnownSchemaVersion() {
    return kSchemaVersion;
}

}  // namespace store
