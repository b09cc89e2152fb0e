// The class store's cost per write, on a real file: a store opened as the
// server opens it (write-ahead log, synchronous=FULL, so every write waits
// for the disk) in a new directory under $TMPDIR (or /tmp), on the network
// thread's path: a session's start (AddSession), its end (EndSession) and
// a finished run (AddRun), each its own transaction.  And what the
// teacher's page costs the server each time it asks: every session and
// every run of a class read back.  The figures depend on the disk under
// the directory: run it where --data will be.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "store/class_store.h"

namespace {

// A store in a directory of its own, removed with it.
class ScratchStore {
  public:
    ScratchStore() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                              "/korvelan_store_bench_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;
        Directory = pattern;
        std::string error;
        Store = store::OpenClassStore(Directory + "/class.sqlite", error);
        if (!Store) std::fprintf(stderr, "%s\n", error.c_str());
    }
    ~ScratchStore() {
        Store.reset();
        std::error_code ignored;
        if (!Directory.empty()) std::filesystem::remove_all(Directory, ignored);
    }
    ScratchStore(const ScratchStore&) = delete;
    ScratchStore& operator=(const ScratchStore&) = delete;

    std::string Directory;
    std::unique_ptr<store::ClassStore> Store;
};

// 32 hex digits from a number, as the server's ids look.
std::string Id(uint64_t n) {
    char text[40];
    std::snprintf(text, sizeof text, "%016llx%016llx", 0x6b6f7276656c616eULL,
                  static_cast<unsigned long long>(n));
    return text;
}

store::SessionRecord SessionOf(uint64_t n) {
    store::SessionRecord s;
    s.Id = Id(n);
    s.TraineeId = Id(0);
    s.Directory = s.Id;
    s.Started = 1'800'000'000 + static_cast<int64_t>(n);
    return s;
}

store::RunRecord RunOf(const std::string& session) {
    store::RunRecord run;
    run.SessionId = session;
    run.Finished = 1'800'000'000;
    run.Scenario = {20, 0.10, 0.40, 25, 2.00, 8.00, 5, 1, 500, -7};
    run.Sorting = {"55.24", "54.43", 54.43210987};
    run.Zero = {"60.96", "58.12", 58.12345678};
    run.Sampling = {"55.00", "52.31", 52.30987654};
    return run;
}

// The store with its one trainee, or the benchmark skipped.
bool Ready(benchmark::State& state, ScratchStore& scratch) {
    if (!scratch.Store || !scratch.Store->AddTrainee({Id(0), "Anna", 1'800'000'000})) {
        state.SkipWithError("the store cannot be made");
        return false;
    }
    return true;
}

void BM_AddSession(benchmark::State& state) {
    ScratchStore scratch;
    if (!Ready(state, scratch)) return;
    uint64_t n = 1;
    for (auto _ : state)
        if (!scratch.Store->AddSession(SessionOf(n++))) state.SkipWithError("AddSession failed");
}
BENCHMARK(BM_AddSession)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EndSession(benchmark::State& state) {
    ScratchStore scratch;
    if (!Ready(state, scratch)) return;
    uint64_t n = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const store::SessionRecord s = SessionOf(n++);
        const bool added = scratch.Store->AddSession(s);
        state.ResumeTiming();
        if (!added || !scratch.Store->EndSession(s.Id, s.Started + 600, "exit 0"))
            state.SkipWithError("EndSession failed");
    }
}
BENCHMARK(BM_EndSession)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AddRun(benchmark::State& state) {
    ScratchStore scratch;
    if (!Ready(state, scratch) || !scratch.Store->AddSession(SessionOf(1))) return;
    store::RunRecord run = RunOf(Id(1));
    for (auto _ : state)
        if (!scratch.Store->AddRun(run)) state.SkipWithError("AddRun failed");
}
BENCHMARK(BM_AddRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// A class of `sessions` sessions with `runs` runs each, read back whole as
// the teacher's page has it read at every look.
void BM_ReadClass(benchmark::State& state) {
    const auto sessions = static_cast<uint64_t>(state.range(0));
    const auto runs = static_cast<int>(state.range(1));
    ScratchStore scratch;
    if (!Ready(state, scratch)) return;
    for (uint64_t n = 1; n <= sessions; ++n) {
        scratch.Store->AddSession(SessionOf(n));
        store::RunRecord run = RunOf(Id(n));
        for (int r = 0; r < runs; ++r) scratch.Store->AddRun(run);
    }
    for (auto _ : state) {
        const auto all = scratch.Store->AllSessions();
        const auto done = scratch.Store->AllRuns();
        if (all.size() != sessions || done.size() != sessions * static_cast<uint64_t>(runs))
            state.SkipWithError("the class read back is not the one written");
        benchmark::DoNotOptimize(done.data());
    }
}
BENCHMARK(BM_ReadClass)
    ->ArgNames({"sessions", "runs"})
    ->Args({30, 5})
    ->Args({200, 5})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
