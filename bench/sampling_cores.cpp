// The plan command's two long searches on two processors and on every one
// this process may use, side by side in one row: plan --double on lots of
// 1,000 over the default cycle, and plan --prior-csv with 1,000 distinct
// past lot fractions on lots of 5,000.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <functional>
#include <vector>

#include "sampling/cores.h"
#include "sampling/double_plan.h"
#include "sampling/plan_finder.h"

namespace {

engine::SamplingScenario Lot(int lotSize) {
    engine::SamplingScenario s;
    s.K1 = 2.0;
    s.K2 = 8.0;
    s.LotSize = static_cast<int16_t>(lotSize);
    return s;
}

// plan --double: the single-plan search, then the double plans up to its
// best c + 4, over the default cycle (0.10 to 0.40, a period of 50 lots).
void PlanDouble() {
    engine::SamplingScenario s = Lot(1000);
    s.Pmin = 0.10;
    s.Pmax = 0.40;
    s.LotsPerCycle = 24;
    const sampling::PlanSearch single = sampling::FindPlans(s, sampling::ScenarioCycle(s), 10);
    const sampling::DoubleSearch twice = sampling::FindDoublePlan(
        s, sampling::ScenarioCycle(s), sampling::DoubleAcceptLimit(single.Best[0].AcceptNumber));
    benchmark::DoNotOptimize(twice.Best.n1);
}

// plan --prior-csv: 1,000 fractions from 0.001 to 0.5, equally likely;
// the searches over the sample sizes the sketch leaves (as the command
// makes them) or over every size (the same plans, the work of the search
// without its sketch).
void PlanPriorAmong(sampling::Sizes among) {
    sampling::DiscretePrior history;
    for (int k = 0; k < 1000; ++k) {
        history.Fractions.push_back(0.001 + 0.499 * k / 999.0);
        history.Weights.push_back(1.0 / 1000);
    }
    const sampling::PlanSearch search = sampling::FindPlans(Lot(5000), history, 10, among);
    benchmark::DoNotOptimize(search.Best.data());
}
void PlanPrior() {
    PlanPriorAmong(sampling::Sizes::Reachable);
}
void PlanPriorEverySize() {
    PlanPriorAmong(sampling::Sizes::Every);
}

// Seconds `run` takes with this thread (and so the searches' threads) on
// the first `cores` processors of `all`.
double SecondsOn(const cpu_set_t& all, int cores, const std::function<void()>& run) {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &some);
            ++taken;
        }
    }
    sched_setaffinity(0, sizeof some, &some);
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    sched_setaffinity(0, sizeof all, &all);
    return took.count();
}

// Arg 0: plan --double at N = 1000; arg 1: plan --prior-csv at N = 5000,
// beside the same search over every sample size on two processors. The
// row's time is the run on every processor.
void BM_PlanOnTwoAndAllCores(benchmark::State& state) {
    const std::function<void()> run = state.range(0) == 0 ? PlanDouble : PlanPrior;
    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof all, &all);
    const int cores = sampling::UsableCores();
    double two = 0.0, every = 0.0, twoEverySize = 0.0;
    for (auto _ : state) {
        two = SecondsOn(all, 2, run);
        every = SecondsOn(all, cores, run);
        if (state.range(0) == 1) twoEverySize = SecondsOn(all, 2, PlanPriorEverySize);
        state.SetIterationTime(every);
    }
    state.SetLabel(state.range(0) == 0 ? "plan --double, N = 1000"
                                       : "plan --prior-csv, 1000 fractions, N = 5000");
    state.counters["s_2_cores"] = two;
    state.counters["s_all_cores"] = every;
    state.counters["cores"] = cores;
    state.counters["2_over_all"] = two / every;
    if (state.range(0) == 1) {
        state.counters["s_2_cores_every_size"] = twoEverySize;
        state.counters["every_size_over_sketched"] = twoEverySize / two;
    }
}
BENCHMARK(BM_PlanOnTwoAndAllCores)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
