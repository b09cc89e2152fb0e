// Speed of the designs beyond single attributes plans: each should answer
// within 50 ms (the designer in the browser asks for one per slider move).
#include <benchmark/benchmark.h>

#include "sampling/continuous.h"
#include "sampling/curve_points.h"
#include "sampling/design.h"
#include "sampling/posterior.h"
#include "sampling/sequential.h"
#include "sampling/variables.h"

namespace {

// arg 0: known sigma (closed form), 1: unknown (noncentral t roots).
void BM_VariablesDesign(benchmark::State& state) {
    const sampling::Sigma sigma =
        state.range(0) ? sampling::Sigma::Unknown : sampling::Sigma::Known;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sampling::DesignVariables({0.01, 0.05, 0.06, 0.10}, sigma).k);
    }
}
BENCHMARK(BM_VariablesDesign)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The unknown sigma's OC at 51 values of P and its three curve points.
void BM_VariablesCurve(benchmark::State& state) {
    for (auto _ : state) {
        double sum = 0;
        for (int k = 0; k <= 50; ++k)
            sum += sampling::VariablesAccept(42, 1.905285, sampling::Sigma::Unknown, k / 100.0);
        const sampling::CurvePoints points = sampling::ReadFallingCurve([](double p) {
            return sampling::VariablesAccept(42, 1.905285, sampling::Sigma::Unknown, p);
        });
        benchmark::DoNotOptimize(sum + points.P50.value_or(0));
    }
}
BENCHMARK(BM_VariablesCurve)->Unit(benchmark::kMillisecond);

// Wald's lines with the truncated walk's exact PA at 51 values of P.
void BM_SequentialDesignAndCurve(benchmark::State& state) {
    for (auto _ : state) {
        const sampling::SequentialPlan plan = sampling::DesignSequential({0.01, 0.05, 0.06, 0.10});
        double sum = 0;
        for (int k = 0; k <= 50; ++k) sum += sampling::EvaluateSequential(plan, k / 500.0).PA;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SequentialDesignAndCurve)->Unit(benchmark::kMillisecond);

void BM_Csp1Design(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(sampling::DesignCsp1(0.005, 0.02));
}
BENCHMARK(BM_Csp1Design)->Unit(benchmark::kMillisecond);

// A lot of 10,000 after a sample of 200: the remainder's 9,800 masses.
void BM_Posterior(benchmark::State& state) {
    sampling::PosteriorQuestion q;
    q.SampleSize = 200;
    q.Found = 3;
    q.A = 1;
    q.B = 19;
    q.LotSize = 10000;
    q.Aql = 0.01;
    q.Rql = 0.05;
    q.AtMost = {0, 10, 100};
    for (auto _ : state) benchmark::DoNotOptimize(sampling::AnswerPosterior(q).RemainingMean);
}
BENCHMARK(BM_Posterior)->Unit(benchmark::kMillisecond);

// Nonconformities per unit with n up to 10,000.
void BM_DefectsDesign(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(sampling::DesignOnCounts({0.01, 0.05, 0.015, 0.10}, 10000).n);
    }
}
BENCHMARK(BM_DefectsDesign)->Unit(benchmark::kMillisecond);

}  // namespace
