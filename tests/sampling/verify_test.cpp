// The verification run's standard errors: over many seeds the observed
// mean should land about one standard error from the lots' expected cost.
#include "sampling/verify.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/acceptance.h"
#include "engine/generator.h"
#include "engine/replication.h"
#include "sampling/plan_finder.h"

namespace {

// With P cycling, a spread taken about the overall mean holds the planned
// swing of the cycle and overstates the error several times; the z-scores
// then crowd near 0. Taken about each lot's own expected cost they spread as
// a standard normal's do: their root mean square over 40 seeds lies near 1.
TEST(VerifyPlan, StandardErrorsFitTheScatterOfTheMeans) {
    engine::SamplingScenario s;
    s.Pmin = 0.02;
    s.Pmax = 0.48;
    s.LotsPerCycle = 24;
    s.K1 = 2;
    s.K2 = 8;
    s.LotSize = 100;
    const sampling::PlanSearch search = sampling::FindPlans(s, sampling::ScenarioCycle(s), 1);
    const int16_t n = search.Best[0].SampleSize, c = search.Best[0].AcceptNumber;
    const int seeds = 40;
    double squares[3] = {0, 0, 0};
    for (int seed = 1; seed <= seeds; ++seed) {
        engine::RestoreGenerator(engine::GeneratorState{});
        s.StartupSeed = static_cast<int16_t>(-seed * 97);
        sampling::Verification v;
        std::string error;
        ASSERT_TRUE(sampling::VerifyPlan(s, sampling::ScenarioCycle(s), n, c, 500, v, error));
        // The lots' own expected costs, averaged over the lots run.
        long double expected[3] = {0, 0, 0};
        for (int i = 0; i < v.Lots; ++i) {
            const double p = engine::Records()[i].TrueP;
            const engine::ExpectedCosts e =
                engine::LotExpectedCosts(p, engine::AcceptProbability(c, n, p, 1 - p));
            expected[0] += e.Samp;
            expected[1] += e.Sort;
            expected[2] += e.Zero;
        }
        const sampling::Observed observed[3] = {v.Samp, v.Sort, v.Zero};
        for (int k = 0; k < 3; ++k) {
            ASSERT_GT(observed[k].StandardError, 0.0);
            const double z = (observed[k].Mean - static_cast<double>(expected[k] / v.Lots)) /
                             observed[k].StandardError;
            squares[k] += z * z;
        }
    }
    const char* names[3] = {"sampling", "sorting", "zero inspection"};
    for (int k = 0; k < 3; ++k) {
        const double rms = std::sqrt(squares[k] / seeds);
        EXPECT_GT(rms, 0.6) << names[k];
        EXPECT_LT(rms, 1.5) << names[k];
    }
}

}  // namespace

namespace {

// P drawn from a prior for every lot: the means scatter by their standard
// errors about the prior's expected costs, for a history and a beta prior.
TEST(VerifyPlan, PriorDrawsFitTheirStandardErrors) {
    engine::SamplingScenario s;
    s.K1 = 2;
    s.K2 = 8;
    s.LotSize = 100;
    sampling::DiscretePrior history;
    history.Fractions = {0.02, 0.1, 0.3, 0.45};
    history.Weights = {0.4, 0.3, 0.2, 0.1};
    const struct {
        const char* Name;
        sampling::Prior Source;
    } cases[] = {
        {"history", history},
        {"beta 2, 8", sampling::BetaPrior{2.0, 8.0}},
        {"beta 0.5, 3", sampling::BetaPrior{0.5, 3.0}},
    };
    for (const auto& c : cases) {
        const sampling::PlanSearch search = sampling::FindPlans(s, c.Source, 1);
        const int16_t n = search.Best[0].SampleSize, accept = search.Best[0].AcceptNumber;
        const int seeds = 40;
        double squares[3] = {0, 0, 0};
        for (int seed = 1; seed <= seeds; ++seed) {
            engine::RestoreGenerator(engine::GeneratorState{});
            s.StartupSeed = static_cast<int16_t>(-seed * 131);
            sampling::Verification v;
            std::string error;
            ASSERT_TRUE(sampling::VerifyPlan(s, c.Source, n, accept, 500, v, error)) << error;
            const double expected[3] = {search.Best[0].ExpectedCost, search.Extremes.Sort,
                                        search.Extremes.Zero};
            const sampling::Observed observed[3] = {v.Samp, v.Sort, v.Zero};
            for (int k = 0; k < 3; ++k) {
                const double z = (observed[k].Mean - expected[k]) / observed[k].StandardError;
                squares[k] += z * z;
            }
        }
        for (int k = 0; k < 3; ++k) {
            const double rms = std::sqrt(squares[k] / seeds);
            EXPECT_GT(rms, 0.6) << c.Name << " " << k;
            EXPECT_LT(rms, 1.5) << c.Name << " " << k;
        }
    }
}

}  // namespace

namespace {

// The largest beta prior is a point at P = 0.5: every lot's P is drawn
// there (the sum of its two gamma variates overflows a double), so sorting
// a lot of 20 costs K1 N / Q = 80 on average.
TEST(VerifyPlan, LargestBetaPriorDrawsItsMean) {
    engine::SamplingScenario s;
    s.K1 = 2;
    s.K2 = 8;
    s.LotSize = 20;
    s.StartupSeed = -5;
    engine::RestoreGenerator(engine::GeneratorState{});
    sampling::Verification v;
    std::string error;
    ASSERT_TRUE(sampling::VerifyPlan(s, sampling::BetaPrior{1e308, 1e308}, 19, 0, 500, v, error))
        << error;
    EXPECT_LE(std::fabs(v.Sort.Mean - 80.0), 4 * v.Sort.StandardError + 1e-9)
        << v.Sort.Mean << " +- " << v.Sort.StandardError;
    EXPECT_GT(v.Sort.StandardError, 0.0);
}

}  // namespace
