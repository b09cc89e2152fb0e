// The class store's writes that nothing waits for, on the writer's own
// thread: asked for without waiting for the disk, made in order, and all
// of them made before the store closes (the server's last act).
#include "serve/store_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "serve_client.h"

namespace {

// Ids of 32 characters. The session's id stands both as the record's own id and as its third field
// below.
const std::string kTrainee(32, 't'), kSession(32, 's');

// The lot count is the run's mark: it goes into Scenario.Lots and moves Finished on by as many
// seconds, so lots 20 finishes at 1767225620. The other figures are the same in each run, and the
// order of the runs can be read back from Lots alone.
store::RunRecord RunWithLots(int lots) {
    store::RunRecord run;
    run.SessionId = kSession;
    run.Finished = 1767225600 + lots;
    run.Scenario = {20, 0.1, 0.4, 25, 2.0, 8.0, 5, 1, lots, 7};
    run.Sorting = {"40.00", "40.00", 40.0};
    run.Zero = {"31.20", "32.00", 32.0};
    run.Sampling = {"35.61", "35.55", 35.55};
    return run;
}

TEST(StoreWriter, WritesAreMadeInOrderAndAllBeforeTheStoreCloses) {
    const std::string path = serve_client::Scratch() + "/class.sqlite";
    std::string error;
    {
        auto opened = store::OpenClassStore(path, error);
        ASSERT_TRUE(opened) << error;
        // The writer takes the store over, so the end of this scope destroys both and closes the
        // file before it is opened again below.
        serve::StoreWriter writer(std::move(opened));
        // The trainee and the session are added with calls that answer at once, so the runs queued
        // next have a session to belong to.
        ASSERT_TRUE(writer.AddTrainee({kTrainee, "Anna", 1}));
        ASSERT_TRUE(writer.AddSession({kSession, kTrainee, kSession, 1767225600, {}, ""}));
        // Each closure owns its own copy of the record, which outlives the loop's turn. It must be
        // mutable because AddRun takes the record by a non-const reference.
        for (int lots = 1; lots <= 20; ++lots)
            writer.Later(
                [run = RunWithLots(lots)](store::ClassStore& s) mutable { return s.AddRun(run); },
                "a finished run");
        // Asked for last, one hour after the session's start (1767229200 - 1767225600 = 3600), so
        // it has 20 runs ahead of it.
        writer.Later(
            [](store::ClassStore& s) { return s.EndSession(kSession, 1767229200, "left"); },
            "the end of a session");
        // Closed at once, the writes still waiting.
    }
    auto reopened = store::OpenClassStore(path, error);
    ASSERT_TRUE(reopened) << error;
    const auto runs = reopened->RunsOf(kSession);
    ASSERT_EQ(runs.size(), 20u);
    // The run asked for first comes back first: index 0 has 1 lot, index 19 has 20.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)].Scenario.Lots, i + 1);
    const auto session = reopened->FindSession(kSession);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->Ended, 1767229200);
    EXPECT_EQ(session->EndedWhy, "left");
}

// A store whose run writes wait for the test: the disk's sync, slow.
class SlowStore final : public store::ClassStore {
  public:
    explicit SlowStore(std::shared_future<void> gate) : Gate(std::move(gate)) {}
    std::optional<store::Trainee> FindTrainee(const std::string&) override { return {}; }
    bool AddTrainee(const store::Trainee&) override { return true; }
    bool RenameTrainee(const std::string&, const std::string&) override { return true; }
    bool AddSession(const store::SessionRecord&) override { return true; }
    // The one write that fails, to bring out the message with LastError in it.
    bool EndSession(const std::string&, int64_t, const std::string&) override { return false; }
    bool EndUnfinishedSessions(int64_t, const std::string&) override { return true; }
    std::optional<store::SessionRecord> FindSession(const std::string&) override { return {}; }
    std::vector<store::SessionRecord> SessionsOf(const std::string&) override { return {}; }
    std::vector<store::SessionRecord> AllSessions() override { return {}; }
    bool AddRun(store::RunRecord&) override {
        // The limit keeps the test from hanging should a write run on the asking thread: it would
        // then break the one-second check instead. Once the gate is open the wait returns at once.
        Gate.wait_for(std::chrono::seconds(5));
        ++Runs;
        return true;
    }
    std::vector<store::RunRecord> RunsOf(const std::string&) override { return {}; }
    std::vector<store::RunRecord> AllRuns() override { return {}; }
    std::string LastError() const override { return "the disk is full"; }
    int Runs = 0;

  private:
    std::shared_future<void> Gate;
};

TEST(StoreWriter, AWriteThatWaitsForTheDiskHoldsUpNoOneWhoAsksForIt) {
    std::promise<void> open;
    auto slow = std::make_unique<SlowStore>(open.get_future().share());
    // Taken before the pointer is moved away; it stays good as long as the writer keeps the store.
    SlowStore& store = *slow;
    serve::StoreWriter writer(std::move(slow));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        writer.Later(
            [](store::ClassStore& s) {
                store::RunRecord run;
                return s.AddRun(run);
            },
            "a finished run");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // A failed write is logged with the store's reason.
    writer.Later([](store::ClassStore& s) { return s.EndSession(kSession, 1, "left"); },
                 "the end of a session");
    // The first run still waits at the gate, so the failing write behind it cannot have logged
    // yet.
    testing::internal::CaptureStderr();
    open.set_value();
    // The count and the log line are made on the writer's thread, so both are read after the queue
    // has drained.
    writer.Settle();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(store.Runs, 3);
    EXPECT_NE(log.find("the class store: the end of a session: the disk is full"),
              std::string::npos)
        << log;
}

}  // namespace
