#include <benchmark/benchmark.h>

#include "engine/generator.h"
#include "engine/replication.h"
#include "engine/scenario.h"

namespace {

void BM_NextUniform(benchmark::State& state) {
    int16_t seed = -12345;
    engine::NextUniform(seed);
    for (auto _ : state) benchmark::DoNotOptimize(engine::NextUniform(seed));
}
BENCHMARK(BM_NextUniform);

// No screen: the per-lot calls do nothing.
class QuietObserver : public engine::RunObserver {
  public:
    void CounterUpdate(int16_t) override {}
    void ReportRow(const engine::ReplicationRecord&) override {}
    bool KeyWaiting() override { return false; }
};

// The largest run the dialogue allows: N = 5000, n = 125, c = 3 at P = 0.50
// throughout, 500 lots.
void BM_WorstCaseRun(benchmark::State& state) {
    engine::SetScenarioDefaults();
    engine::SamplingScenario& s = engine::Scenario();
    s.Pmin = s.Pmax = 0.5;
    s.LotsPerCycle = 0;
    s.LotSize = 5000;
    s.SampleSize = 125;
    s.AcceptNumber = 3;
    s.StartupSeed = -12345;
    QuietObserver observer;
    double uniforms = 0;
    for (auto _ : state) {
        s.Replications = 500;
        engine::RunReplications(observer);
        // Every lot draws N values for the counts and TakenT - N replacements.
        for (int i = 0; i < s.Replications; ++i) uniforms += engine::Records()[i].TakenT;
    }
    state.counters["uniforms"] =
        benchmark::Counter(uniforms / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_WorstCaseRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
