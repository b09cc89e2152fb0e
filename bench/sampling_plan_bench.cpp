#include <benchmark/benchmark.h>

#include "engine/scenario.h"
#include "sampling/plan_finder.h"

namespace {

// The largest search the scenario rules allow: N = 5000 with L = 49, a
// period of 100 lot fractions cycling from 0.01 to 0.50.
void BM_FindPlansLargest(benchmark::State& state) {
    engine::SamplingScenario s;
    s.Pmin = 0.01;
    s.Pmax = 0.5;
    s.LotsPerCycle = 49;
    s.K1 = 2.0;
    s.K2 = 8.0;
    s.LotSize = 5000;
    s.SampleSize = 5;
    s.AcceptNumber = 1;
    sampling::PlanSearch search;
    for (auto _ : state) {
        search = sampling::FindPlans(s, sampling::ScenarioCycle(s), 10);
        benchmark::DoNotOptimize(search.Best.data());
    }
    // Time per (n, c, fraction) triple of the whole space, and per binomial
    // term actually formed.
    state.counters["space_terms"] = static_cast<double>(search.SpaceTerms);
    state.counters["terms_formed"] = static_cast<double>(search.Terms);
    state.counters["per_space_term"] = benchmark::Counter(
        static_cast<double>(search.SpaceTerms),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["per_term_formed"] = benchmark::Counter(
        static_cast<double>(search.Terms),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FindPlansLargest)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
