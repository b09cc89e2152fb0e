// The class store as the server uses it: the calls it waits for (finding a
// trainee, recording a new session, the teacher's reads) made on the
// network thread as before, and the writes nothing waits for (a finished
// run, the end of a session) made on a thread of their own, in the order
// they were asked for.  Each write waits for the disk (the store syncs it):
// a millisecond or so on a quiet disk and far longer on a busy one, which
// on the network thread would hold up every page of the class at once, as
// when a whole class finishes its runs together.
//
// The store is one connection: every call takes the lock, so a read that
// meets a write waits for that write.  A write that fails is logged, as
// the network thread's own failures are.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "store/class_store.h"

namespace serve {

class StoreWriter final : public store::ClassStore {
  public:
    explicit StoreWriter(std::unique_ptr<store::ClassStore> kept);
    // Makes every write asked for, then closes the store.
    ~StoreWriter() override;
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // Makes `write` on the writer's thread, after every write asked for
    // before it; `what` names it in the log should it fail.
    void Later(std::function<bool(store::ClassStore&)> write, std::string what);
    // Waits until every write asked for so far has been made (tests).
    void Settle();

    std::optional<store::Trainee> FindTrainee(const std::string& id) override;
    bool AddTrainee(const store::Trainee& trainee) override;
    bool RenameTrainee(const std::string& id, const std::string& name) override;
    bool AddSession(const store::SessionRecord& session) override;
    bool EndSession(const std::string& id, int64_t ended, const std::string& why) override;
    bool EndUnfinishedSessions(int64_t ended, const std::string& why) override;
    std::optional<store::SessionRecord> FindSession(const std::string& id) override;
    std::vector<store::SessionRecord> SessionsOf(const std::string& traineeId) override;
    std::vector<store::SessionRecord> AllSessions() override;
    bool AddRun(store::RunRecord& run) override;
    std::vector<store::RunRecord> RunsOf(const std::string& sessionId) override;
    std::vector<store::RunRecord> AllRuns() override;
    // The reason of the last failed call made directly (not through Later).
    std::string LastError() const override;

  private:
    // `call` on the store under the lock; its failure's reason kept.
    template <typename Call>
    auto Locked(Call call) {
        std::lock_guard<std::mutex> guard(StoreLock);
        auto result = call(*Kept);
        Failure = Kept->LastError();
        return result;
    }
    void Loop();

    std::unique_ptr<store::ClassStore> Kept;
    std::mutex StoreLock;
    std::string Failure;  // the direct callers' (the network thread's)

    std::mutex QueueLock;
    std::condition_variable Wake, Drained;
    std::deque<std::pair<std::function<bool(store::ClassStore&)>, std::string>> Writes;
    bool Writing = false;
    bool Stopping = false;
    std::thread Worker;
};

}  // namespace serve
