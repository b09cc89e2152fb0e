/*
 * Callers use the wrapped store in two ways. Direct calls go through Locked and run on the
 * caller's thread under StoreLock, while Later queues a write that Loop makes on the worker
 * thread, one at a time and oldest first. QueueLock guards the queue and its two flags, StoreLock
 * the store itself, and Loop holds only one of them at a time, so a slow write does not hold up
 * Later.
 */
#include "serve/store_writer.h"

#include <cstdio>

namespace serve {

// Worker is declared last in the class, so the locks, the queue and the flags Loop uses all exist
// before its thread starts.
StoreWriter::StoreWriter(std::unique_ptr<store::ClassStore> kept)
    : Kept(std::move(kept)), Worker([this] { Loop(); }) {}

StoreWriter::~StoreWriter() {
    {
        // Stopping changes under QueueLock so that the change cannot fall between the worker's
        // test of its condition and its sleep, where the wake-up would be lost and join would wait
        // forever.
        std::lock_guard<std::mutex> guard(QueueLock);
        Stopping = true;
    }
    Wake.notify_all();
    Worker.join();
}

// `write` runs later with StoreLock held, so it must work on the store it is handed: calling this
// object's own store methods from it would lock the same mutex twice. Whatever it captures must
// live until it has run.
void StoreWriter::Later(std::function<bool(store::ClassStore&)> write, std::string what) {
    {
        std::lock_guard<std::mutex> guard(QueueLock);
        Writes.emplace_back(std::move(write), std::move(what));
    }
    Wake.notify_one();
}

void StoreWriter::Settle() {
    std::unique_lock<std::mutex> guard(QueueLock);
    // An empty queue is not enough: Loop takes a write off before making it, and Writing covers
    // that time.
    Drained.wait(guard, [&] { return Writes.empty() && !Writing; });
}

void StoreWriter::Loop() {
    std::unique_lock<std::mutex> guard(QueueLock);
    for (;;) {
        Wake.wait(guard, [&] { return Stopping || !Writes.empty(); });
        // Stopping still makes every write asked for.
        if (Writes.empty()) return;
        auto [write, what] = std::move(Writes.front());
        Writes.pop_front();
        Writing = true;
        guard.unlock();
        {
            // LastError is read under the same lock as the write, so no direct call can replace
            // the reason first. Failure is left alone here.
            std::lock_guard<std::mutex> store(StoreLock);
            if (!write(*Kept))
                std::fprintf(stderr, "korvelan-serve: the class store: %s: %s\n", what.c_str(),
                             Kept->LastError().c_str());
        }
        guard.lock();
        Writing = false;
        if (Writes.empty()) Drained.notify_all();
    }
}

// This and the calls below forward through Locked, which finishes the call before it returns, so
// capturing the arguments by reference is enough.
std::optional<store::Trainee> StoreWriter::FindTrainee(const std::string& id) {
    return Locked([&](store::ClassStore& s) { return s.FindTrainee(id); });
}
bool StoreWriter::AddTrainee(const store::Trainee& trainee) {
    return Locked([&](store::ClassStore& s) { return s.AddTrainee(trainee); });
}
bool StoreWriter::RenameTrainee(const std::string& id, const std::string& name) {
    return Locked([&](store::ClassStore& s) { return s.RenameTrainee(id, name); });
}
bool StoreWriter::AddSession(const store::SessionRecord& session) {
    return Locked([&](store::ClassStore& s) { return s.AddSession(session); });
}
bool StoreWriter::EndSession(const std::string& id, int64_t ended, const std::string& why) {
    return Locked([&](store::ClassStore& s) { return s.EndSession(id, ended, why); });
}
bool StoreWriter::EndUnfinishedSessions(int64_t ended, const std::string& why) {
    return Locked([&](store::ClassStore& s) { return s.EndUnfinishedSessions(ended, why); });
}
std::optional<store::SessionRecord> StoreWriter::FindSession(const std::string& id) {
    return Locked([&](store::ClassStore& s) { return s.FindSession(id); });
}
std::vector<store::SessionRecord> StoreWriter::SessionsOf(const std::string& traineeId) {
    return Locked([&](store::ClassStore& s) { return s.SessionsOf(traineeId); });
}
std::vector<store::SessionRecord> StoreWriter::AllSessions() {
    return Locked([&](store::ClassStore& s) { return s.AllSessions(); });
}
bool StoreWriter::AddRun(store::RunRecord& run) {
    return Locked([&](store::ClassStore& s) { return s.AddRun(run); });
}
std::vector<store::RunRecord> StoreWriter::RunsOf(const std::string& sessionId) {
    return Locked([&](store::ClassStore& s) { return s.RunsOf(sessionId); });
}
std::vector<store::RunRecord> StoreWriter::AllRuns() {
    return Locked([&](store::ClassStore& s) { return s.AllRuns(); });
}
// Each direct call replaces Failure, whether it succeeded or not, so ask straight after the call
// that failed.
std::string StoreWriter::LastError() const {
    return Failure;
}

}  // namespace serve
