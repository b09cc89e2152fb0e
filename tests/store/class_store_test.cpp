// The class store in SQLite: what is written comes back, survives the
// writer being killed, and a file that is not a sound store of ours is
// refused with a reason and left exactly as it was.
#include "store/class_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

// mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer. Each
// successful call makes a new directory, which keeps one test's store out of another's; if that
// fails, the shared temporary directory is returned.
std::string Scratch() {
    std::string pattern = ::testing::TempDir() + "korvelan_store_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return ::testing::TempDir();
    return pattern;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, so it is flushed and closed before the function returns and the next
// reader sees the whole content. Existing content is replaced, and empty bytes still create a file
// of length zero.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs SQL on a file with SQLite itself (to make foreign or newer files).
void RawSql(const std::string& path, const std::string& sql) {
    // SQLite creates the file if it is absent, which is how the database of another program gets
    // made below. A failed ASSERT leaves only this helper; the calling test goes on.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message != nullptr ? message : "");
    // The message is SQLite's allocation and must go back through sqlite3_free, which accepts null
    // when there was no error.
    sqlite3_free(message);
    sqlite3_close(db);
}

// The quotes, angle brackets, apostrophe and semicolon would break a statement built by pasting
// text together, so the name comes back unchanged only if the store treats it purely as data. Each
// call gives equal values, so tests compare against a fresh Anna().
store::Trainee Anna() {
    return {"0123456789abcdef0123456789abcdef", "Anna \"<b>\" O'Neil; DROP TABLE x", 1700000000};
}

// Ended and EndedWhy are left at their defaults: the session counts as unfinished until EndSession
// or EndUnfinishedSessions gives it an end.
store::SessionRecord SessionOf(const std::string& id, const std::string& trainee, int64_t started) {
    store::SessionRecord s;
    s.Id = id;
    s.TraineeId = trainee;
    s.Directory = id;
    s.Started = started;
    return s;
}

// Id is not set here, as the store assigns it in AddRun. The session must already be stored, or
// AddRun refuses the run.
store::RunRecord ARun(const std::string& session) {
    store::RunRecord run;
    run.SessionId = session;
    run.Finished = 1700000100;
    run.Scenario = {500, 0.01, 0.1, 50, 1.5, 20.0, 32, 1, 100, 12345};
    run.Sorting = {"750.00", "749.12", 750.0};
    // The exact cost has far more digits than the two texts beside it, so a store that kept only
    // the rounded text would be found out.
    run.Zero = {"1210.31", "1200.00", 1203.587412345};
    // Both texts would change if they passed through a number or were evaluated: "-0.00" could
    // lose its sign and "=1+1" could turn into 2.
    run.Sampling = {"-0.00", "=1+1", 980.25};
    return run;
}

TEST(ClassStore, WhatIsWrittenComesBackAfterReopening) {
    const std::string path = Scratch() + "/class.sqlite";
    std::string error;
    {
        // This store lives only in the inner block. It has to close before the second open, both
        // because one store may be open at a time and so that the checks below read what is in the
        // file.
        auto db = store::OpenClassStore(path, error);
        ASSERT_TRUE(db) << error;
        ASSERT_TRUE(db->AddTrainee(Anna())) << db->LastError();
        EXPECT_FALSE(db->AddTrainee(Anna())) << "one record per trainee";
        EXPECT_FALSE(db->AddSession(SessionOf("s-unknown", "nobody", 1)))
            << "a session belongs to a known trainee";
        // The start times 100 and 200 fix the order checked later: SessionsOf puts s2 first,
        // AllSessions puts s1 first.
        ASSERT_TRUE(db->AddSession(SessionOf("s1", Anna().Id, 100)));
        ASSERT_TRUE(db->AddSession(SessionOf("s2", Anna().Id, 200)));
        ASSERT_TRUE(db->EndSession("s1", 150, "left"));
        EXPECT_FALSE(db->EndSession("s1", 160, "idle")) << "an end is written once";
        EXPECT_FALSE(db->EndSession("s-none", 160, "idle"));
        // A named variable, because AddRun puts the new row's id into the record it is given.
        store::RunRecord run = ARun("s1");
        ASSERT_TRUE(db->AddRun(run));
        EXPECT_GT(run.Id, 0);
        store::RunRecord orphan = ARun("s-none");
        EXPECT_FALSE(db->AddRun(orphan)) << "a run belongs to a known session";
        EXPECT_FALSE(db->LastError().empty());
    }
    auto db = store::OpenClassStore(path, error);
    ASSERT_TRUE(db) << error;
    const auto trainee = db->FindTrainee(Anna().Id);
    ASSERT_TRUE(trainee);
    EXPECT_EQ(trainee->Name, Anna().Name);
    EXPECT_EQ(trainee->FirstSeen, Anna().FirstSeen);
    EXPECT_FALSE(db->FindTrainee("ffffffffffffffffffffffffffffffff"));
    ASSERT_TRUE(db->RenameTrainee(Anna().Id, "Anna B."));
    EXPECT_EQ(db->FindTrainee(Anna().Id)->Name, "Anna B.");
    EXPECT_FALSE(db->RenameTrainee("nobody", "x"));

    const auto mine = db->SessionsOf(Anna().Id);
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].Id, "s2") << "newest first";
    EXPECT_FALSE(mine[0].Ended);
    // value_or makes a missing end fail as 0 against 150 instead of reading an empty optional. 150
    // also shows that the refused second end, 160, changed nothing.
    EXPECT_EQ(mine[1].Ended.value_or(0), 150);
    EXPECT_EQ(mine[1].EndedWhy, "left");
    EXPECT_EQ(db->AllSessions().front().Id, "s1") << "oldest first";
    EXPECT_EQ(db->FindSession("s2")->Directory, "s2");

    // Only s2 is still without an end here, so it alone takes the new time and reason.
    ASSERT_TRUE(db->EndUnfinishedSessions(300, "server killed"));
    EXPECT_EQ(db->FindSession("s2")->EndedWhy, "server killed");
    EXPECT_EQ(db->FindSession("s1")->EndedWhy, "left") << "an ended session keeps its end";

    const auto runs = db->AllRuns();
    ASSERT_EQ(runs.size(), 1u);
    const store::RunRecord want = ARun("s1");
    EXPECT_EQ(runs[0].Scenario.LotSize, want.Scenario.LotSize);
    EXPECT_EQ(runs[0].Scenario.Pmax, want.Scenario.Pmax);
    EXPECT_EQ(runs[0].Scenario.Seed, want.Scenario.Seed);
    // EXPECT_EQ on doubles allows no tolerance, unlike EXPECT_DOUBLE_EQ, so a value rounded on its
    // way through the file fails.
    EXPECT_EQ(runs[0].Zero.Exact, want.Zero.Exact) << "exact costs to the last bit";
    EXPECT_EQ(runs[0].Sampling.Observed, "-0.00") << "the report's text, not a number";
    EXPECT_EQ(runs[0].Sampling.Expected, "=1+1");
    EXPECT_EQ(db->RunsOf("s1").size(), 1u);
    EXPECT_TRUE(db->RunsOf("s2").empty());
}

// Each write is on the disk when it returns: a writer killed outright
// loses nothing it was told was written.
TEST(ClassStore, AWriterKilledOutrightLosesNothingWritten) {
    const std::string path = Scratch() + "/class.sqlite";
    // The child must never return into the test runner, or the remaining tests would run twice. It
    // ends either in _exit(1) or by the signal.
    const pid_t writer = fork();
    if (writer == 0) {
        std::string error;
        auto db = store::OpenClassStore(path, error);
        // Reads between the writes, as the server makes them: a read left
        // open would keep the writes after it from being committed.
        if (!db || !db->AddTrainee(Anna()) || !db->FindTrainee(Anna().Id) ||
            !db->AddSession(SessionOf("s1", Anna().Id, 1)) || !db->FindSession("s1") ||
            !db->EndSession("s1", 2, "left"))
            _exit(1);
        // SIGKILL cannot be caught, so no destructor runs and the store is never closed. Whatever
        // the parent finds was committed by the calls themselves.
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    // A failed write ends the child through _exit(1), which is a normal exit, so this tells a
    // broken writer from one killed at the intended point.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed before it was killed";
    std::string error;
    // The writer never closed its store, so this open also shows that its hold on the file ended
    // with the process.
    auto db = store::OpenClassStore(path, error);
    ASSERT_TRUE(db) << error;
    EXPECT_TRUE(db->FindTrainee(Anna().Id));
    ASSERT_TRUE(db->FindSession("s1"));
    EXPECT_EQ(db->FindSession("s1")->EndedWhy, "left");
}

TEST(ClassStore, ANewStoreHasTheKnownSchemaAndAnEmptySqliteFileIsMigrated) {
    const std::string root = Scratch();
    std::string error;
    // The returned store is a temporary that closes at the end of this statement, so the file is
    // free when SQLite opens it directly below.
    ASSERT_TRUE(store::OpenClassStore(root + "/fresh.sqlite", error)) << error;
    // A database SQLite made with no tables yet: version 0, taken up.
    RawSql(root + "/blank.sqlite", "PRAGMA user_version = 0; VACUUM;");
    ASSERT_TRUE(store::OpenClassStore(root + "/blank.sqlite", error)) << error;
    for (const char* name : {"/fresh.sqlite", "/blank.sqlite"}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(std::string(root + name).c_str(), &db), SQLITE_OK);
        sqlite3_stmt* q = nullptr;
        // The version is read through SQLite rather than the store, so the check does not depend
        // on the code under test. The -1 means the SQL runs to its terminating zero.
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &q, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(q, 0), store::KnownSchemaVersion()) << name;
        // The statement has to be finalized first: sqlite3_close refuses to close a connection
        // that still has one.
        sqlite3_finalize(q);
        sqlite3_close(db);
    }
}

// Opens `path` as the unprivileged user when the test runs as root (whom
// no file mode keeps from writing); the store's error, or "" when it opened.
std::string OpenAsUser(const std::string& path) {
    // The open happens in a child because giving up root cannot be undone in the process that does
    // it. The reason travels back through the pipe, and a successful open sends no bytes.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            // The group is changed first; after setuid the process would no longer have the right
            // to change it.
            if (nobody == nullptr || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
                _exit(2);
        }
        std::string error;
        const bool opened = store::OpenClassStore(path, error) != nullptr;
        // The prefix keeps a refusal distinct from success even if the store gave an empty reason.
        const std::string said = opened ? "" : "refused: " + error;
        if (write(pipeFds[1], said.data(), said.size()) < 0) _exit(3);
        _exit(0);
    }
    // The parent must drop its own write end, or read would never report the end of the data and
    // the loop below would hang.
    close(pipeFds[1]);
    std::string said;
    char buffer[512];
    // The pipe is drained before waitpid, so a child with more to say than the pipe holds cannot
    // block while the parent waits for it.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child that could not change user or write its answer yields a text without "refused: ", so
    // the caller's check fails instead of passing by accident.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "the child failed";
}

// Gives `path` (and what is below it) to the user OpenAsUser becomes.
void GiveAway(const std::string& path) {
    const passwd* nobody = getpwnam("nobody");
    // Without root the child in OpenAsUser stays the same user, who already owns the files.
    if (geteuid() != 0 || nobody == nullptr) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
        EXPECT_EQ(chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // The iterator visits only what is below the directory, so the directory itself is handed over
    // separately. Ownership changes but the modes stay, so the 0400 and 0500 set by the cases now
    // bind the new owner.
    EXPECT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
}

TEST(ClassStore, AStoreThatIsNotSoundIsRefusedAndLeftAsItWas) {
    const struct {
        const char* Name;
        // Makes the bad store in `dir`; the file to open is dir + "/class.sqlite".
        std::function<void(const std::string& dir)> Make;
        const char* Said;  // part of the reason
    } cases[] = {
        {"a directory", [](const std::string& d) { mkdir((d + "/class.sqlite").c_str(), 0700); },
         "directory"},
        {"an empty file", [](const std::string& d) { WriteAll(d + "/class.sqlite", ""); }, "empty"},
        {"not SQLite at all",
         [](const std::string& d) { WriteAll(d + "/class.sqlite", std::string(8192, 'x')); },
         "not a database"},
        {"cut short",
         [](const std::string& d) {
             // Half the file keeps SQLite's header, so it is still recognised as a database and
             // the loss shows only in the pages that are gone.
             const std::string bytes = ReadAll(d + "/good.sqlite");
             WriteAll(d + "/class.sqlite", bytes.substr(0, bytes.size() / 2));
         },
         "malformed"},
        {"its pages overwritten",
         [](const std::string& d) {
             std::string bytes = ReadAll(d + "/good.sqlite");
             // Starting at byte 4196 spares the header at the front of the file; from there every
             // seventh byte is overwritten. The file still looks like SQLite, so the damage lies
             // in its content.
             for (size_t i = 4096 + 100; i < bytes.size(); i += 7) bytes[i] = '\x5a';
             WriteAll(d + "/class.sqlite", bytes);
         },
         "damaged"},
        {"a newer schema",
         [](const std::string& d) {
             std::filesystem::copy_file(d + "/good.sqlite", d + "/class.sqlite");
             RawSql(d + "/class.sqlite", "PRAGMA user_version = 99");
         },
         "newer"},
        {"another program's database",
         [](const std::string& d) {
             // Its user_version is 0, as in the blank database that is taken up, but it holds a
             // table. Version 0 alone must not be enough to start a migration.
             RawSql(d + "/class.sqlite", "CREATE TABLE accounts (id INTEGER, owner TEXT)");
         },
         "another program"},
        {"a read-only file",
         [](const std::string& d) {
             std::filesystem::copy_file(d + "/good.sqlite", d + "/class.sqlite");
             chmod((d + "/class.sqlite").c_str(), 0400);
         },
         "cannot be written"},
        {"in a read-only directory",
         [](const std::string& d) {
             std::filesystem::copy_file(d + "/good.sqlite", d + "/class.sqlite");
             // The file itself stays writable, but SQLite cannot create its journal files beside
             // it.
             chmod(d.c_str(), 0500);
         },
         "class.sqlite"},
        {"a new store in a read-only directory",
         [](const std::string& d) { chmod(d.c_str(), 0500); }, "class.sqlite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string dir = Scratch();
        {
            // A sound store with a session in it, as the bad ones start from.
            std::string error;
            // The block closes this store before Make runs, so the cases copy a finished file.
            auto db = store::OpenClassStore(dir + "/good.sqlite", error);
            ASSERT_TRUE(db) << error;
            ASSERT_TRUE(db->AddTrainee(Anna()));
            // Enough rows to spread the file over several pages, which the cut and overwritten
            // cases need.
            for (int i = 0; i < 200; ++i)
                ASSERT_TRUE(db->AddSession(SessionOf("s" + std::to_string(i), Anna().Id, i)));
        }
        std::error_code ignored;
        // With an error_code the call does not throw when the file is already gone, as it usually
        // is after a clean close.
        std::filesystem::remove(dir + "/good.sqlite-wal", ignored);
        c.Make(dir);
        // This comes after Make so that the bad file changes hands as well.
        GiveAway(dir);
        const std::string path = dir + "/class.sqlite";
        struct stat info {};
        // The directory case and the case with no file have no bytes to compare, so they skip the
        // check that the content is unchanged.
        const bool isFile = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        const std::string before = isFile ? ReadAll(path) : "";
        const std::string said = OpenAsUser(path);
        EXPECT_NE(said.find("refused: "), std::string::npos) << said;
        EXPECT_NE(said.find(c.Said), std::string::npos) << said;
        EXPECT_NE(said.find(path), std::string::npos) << "the message names the file: " << said;
        if (isFile) {
            EXPECT_EQ(ReadAll(path), before) << "the bad file is left as it was";
        }
        // Gives the owner write access back, so the directory can be cleaned up.
        chmod(dir.c_str(), 0700);
    }
}

TEST(ClassStore, OneServerAtATime) {
    const std::string path = Scratch() + "/class.sqlite";
    std::string error;
    auto first = store::OpenClassStore(path, error);
    ASSERT_TRUE(first) << error;
    // The rival open runs in another process, as a second server would. The child leaves by _exit,
    // which skips destructors, so its inherited copy of `first` is not closed there.
    const pid_t child = fork();
    if (child == 0) {
        std::string why;
        const bool opened = store::OpenClassStore(path, why) != nullptr;
        // Exit code 0 needs both the refusal and the right reason; being refused for something
        // else counts as a failure.
        _exit(!opened && why.find("another korvelan-serve") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a second open is refused";
    first.reset();
    EXPECT_TRUE(store::OpenClassStore(path, error)) << "and opens once the first has closed";
}

}  // namespace
