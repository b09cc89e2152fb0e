// Speed of plan design: the two-point design, the Dodge-Romig plans, the
// plan search over a prior of 1,000 past lots, and the double-plan search.
#include <benchmark/benchmark.h>

#include <vector>

#include "sampling/aoql.h"
#include "sampling/design.h"
#include "sampling/double_plan.h"
#include "sampling/multistage.h"
#include "sampling/plan_finder.h"
#include "sampling/stage_design.h"

namespace {

// The check design (AQL 0.05, alpha 0.05, RQL 0.15, beta 0.10) on lots of
// 100,000; arg 0 binomial, 1 hypergeometric, 2 Poisson.
void BM_TwoPointDesign(benchmark::State& state) {
    const sampling::Distribution kinds[] = {sampling::Distribution::Binomial,
                                            sampling::Distribution::Hypergeometric,
                                            sampling::Distribution::Poisson};
    const sampling::OcModel model{kinds[state.range(0)], 100000};
    for (auto _ : state) {
        const sampling::DesignedPlan plan =
            sampling::DesignTwoPoint({0.05, 0.05, 0.15, 0.10}, model, 99999);
        benchmark::DoNotOptimize(plan.n);
    }
}
BENCHMARK(BM_TwoPointDesign)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A design no plan within the lot meets (RQL 0.055 beside AQL 0.05): every
// n up to 99,999 is tried.
void BM_TwoPointDesignUnmeetable(benchmark::State& state) {
    const sampling::OcModel model{sampling::Distribution::Binomial, 100000};
    for (auto _ : state) {
        const sampling::DesignedPlan plan =
            sampling::DesignTwoPoint({0.05, 0.01, 0.0505, 0.01}, model, 99999);
        benchmark::DoNotOptimize(plan.n);
    }
}
BENCHMARK(BM_TwoPointDesignUnmeetable)->Unit(benchmark::kMillisecond);

// Dodge-Romig on lots of 10,000 at a process average of 0.01: LTPD 0.05 with
// beta 0.10 (arg 0) and AOQL 0.02 (arg 1), binomial.
void BM_DodgeRomig(benchmark::State& state) {
    const sampling::OcModel model{sampling::Distribution::Binomial, 10000};
    for (auto _ : state) {
        const sampling::DesignedPlan plan =
            state.range(0) == 0 ? sampling::DesignLtpd(0.05, 0.10, 0.01, model, 10000)
                                : sampling::DesignAoql(0.02, 0.01, model, 10000);
        benchmark::DoNotOptimize(plan.n);
    }
}
BENCHMARK(BM_DodgeRomig)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Dodge-Romig AOQL designs whose process average lies far above the AOQL
// (or near 1): nearly every lot is sorted, and the search runs through
// thousands of acceptance numbers before no larger one can do better.
void BM_DodgeRomigAoqlAboveTheLimit(benchmark::State& state) {
    const struct {
        double Limit, Average;
        long Lot;
    } cases[] = {{0.001, 0.05, 100000}, {0.00001, 0.5, 30000}, {0.5, 0.999999, 10000}};
    const auto& c = cases[state.range(0)];
    const sampling::OcModel model{sampling::Distribution::Binomial, c.Lot};
    for (auto _ : state) {
        const sampling::DesignedPlan plan = sampling::DesignAoql(c.Limit, c.Average, model, c.Lot);
        benchmark::DoNotOptimize(plan.n);
    }
}
BENCHMARK(BM_DodgeRomigAoqlAboveTheLimit)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The operating characteristic of plans with wide bands of counts going on
// from stage to stage, at 1,001 values of P and with its AOQL: two stages of
// 2,400 and 2,500 items (arg 0 binomial, 1 hypergeometric) and the most
// stages a plan takes, 20 of 200 items (arg 2 binomial, 3 hypergeometric).
void BM_WideStagePlans(benchmark::State& state) {
    sampling::StagePlan two{{2400, 2500}, {0, 2000}, {2000, 2001}};
    sampling::StagePlan twenty;
    for (int k = 0; k < 20; ++k) {
        twenty.SampleSizes.push_back(200);
        twenty.Accept.push_back(k < 19 ? 10 * k : 280);
        twenty.Reject.push_back(k < 19 ? 100 + 10 * k : 281);
    }
    const sampling::StagePlan& plan = state.range(0) < 2 ? two : twenty;
    const sampling::OcModel model{state.range(0) % 2 == 0 ? sampling::Distribution::Binomial
                                                          : sampling::Distribution::Hypergeometric,
                                  5000};
    for (auto _ : state) {
        double sum = 0;
        for (double p : sampling::FractionRange(0, 1, 0.001))
            sum += sampling::EvaluatePlan(plan, model, 5000, p).PA;
        sum += sampling::FindAoql(plan, model, 5000).Aoql;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_WideStagePlans)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

engine::SamplingScenario Lot(int lotSize) {
    engine::SamplingScenario s;
    s.K1 = 2.0;
    s.K2 = 8.0;
    s.LotSize = static_cast<int16_t>(lotSize);
    return s;
}

// The largest histories a search takes: 10,000 distinct fractions on lots of
// 1,078 (arg 0) and 1,001 on lots of 5,000 (arg 1), with the double plans.
void BM_PriorSearchLargest(benchmark::State& state) {
    const int lot = state.range(0) == 0 ? 1078 : 5000;
    const size_t count = sampling::MostFractions(lot);
    sampling::DiscretePrior history;
    for (size_t k = 0; k < count; ++k) {
        history.Fractions.push_back(0.0001 + 0.4998 * static_cast<double>(k) / (count - 1));
        history.Weights.push_back(1.0 / count);
    }
    const engine::SamplingScenario s = Lot(lot);
    for (auto _ : state) {
        const sampling::PlanSearch search = sampling::FindPlans(s, history, 10);
        const sampling::DoubleSearch twice = sampling::FindDoublePlan(
            s, history, sampling::DoubleAcceptLimit(search.Best[0].AcceptNumber));
        benchmark::DoNotOptimize(twice.Best.n1);
    }
}
BENCHMARK(BM_PriorSearchLargest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BetaPriorSearch(benchmark::State& state) {
    const engine::SamplingScenario s = Lot(5000);
    for (auto _ : state) {
        const sampling::PlanSearch search =
            sampling::FindPlans(s, sampling::BetaPrior{2.0, 8.0}, 10);
        benchmark::DoNotOptimize(search.Best.data());
    }
}
BENCHMARK(BM_BetaPriorSearch)->Unit(benchmark::kMillisecond);

// The same space under a beta prior (2, 14), in closed form.
void BM_DoublePlanSearchBeta(benchmark::State& state) {
    const engine::SamplingScenario s = Lot(1000);
    const int limit = sampling::DoubleAcceptLimit(
        sampling::FindPlans(s, sampling::BetaPrior{2.0, 14.0}, 1).Best[0].AcceptNumber);
    for (auto _ : state) {
        const sampling::DoubleSearch search =
            sampling::FindDoublePlan(s, sampling::BetaPrior{2.0, 14.0}, limit);
        benchmark::DoNotOptimize(search.Best.n1);
    }
}
BENCHMARK(BM_DoublePlanSearchBeta)->Unit(benchmark::kMillisecond);

// Double and multiple plans from two risk points on lots of 10,000: arg 0
// the stages (2 to 7), arg 1 the model (0 binomial, 1 hypergeometric, 2
// Poisson), arg 2 the points: 0 the check design (AQL 0.05, alpha 0.05, RQL
// 0.15, beta 0.10), 1 AQL 0.001 against RQL 0.01, 2 close points whose plans
// draw hundreds of items a stage (AQL 0.05 against RQL 0.07).
void BM_StageDesign(benchmark::State& state) {
    const sampling::Distribution kinds[] = {sampling::Distribution::Binomial,
                                            sampling::Distribution::Hypergeometric,
                                            sampling::Distribution::Poisson};
    const sampling::TwoPointRisks points[] = {
        {0.05, 0.05, 0.15, 0.10}, {0.001, 0.05, 0.01, 0.10}, {0.05, 0.05, 0.07, 0.10}};
    const sampling::OcModel model{kinds[state.range(1)], 10000};
    for (auto _ : state) {
        const sampling::StageDesign design = sampling::DesignStages(
            points[state.range(2)], model, 9999, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(design.AsnAql);
    }
}
BENCHMARK(BM_StageDesign)
    ->ArgsProduct({{2, 3, 5, 7}, {0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
