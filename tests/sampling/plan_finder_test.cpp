// The plan search against a brute-force search over every (n, c) with the
// engine's own acceptance probability and expected-cost formula.
#include "sampling/plan_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/generator.h"
#include "sampling/reference.h"
#include "sampling/verify.h"

namespace {

engine::SamplingScenario Scenario(double pmin, double pmax, int cycleShown, double k1, double k2,
                                  int lotSize) {
    engine::SamplingScenario s;
    s.Pmin = pmin;
    s.Pmax = pmax;
    s.LotsPerCycle = static_cast<int16_t>(pmin == pmax ? 0 : cycleShown - 1);
    s.K1 = k1;
    s.K2 = k2;
    s.LotSize = static_cast<int16_t>(lotSize);
    s.SampleSize = 1;
    s.AcceptNumber = 0;
    s.StartupSeed = -77;
    s.Replications = 500;
    return s;
}

bool Close(double a, double b) {
    return std::fabs(a - b) <= 1e-10 * std::max(1.0, std::fabs(b));
}

std::vector<sampling::Plan> BruteForce(const engine::SamplingScenario& s) {
    const std::vector<double> fractions = sampling::PeriodFractions(sampling::ScenarioCycle(s));
    return reference::AllPlans(s, fractions,
                               std::vector<double>(fractions.size(), 1.0 / fractions.size()));
}

enum class Winner { Sampling, Sort, Zero, AllEqual };

TEST(PlanFinder, AgreesWithBruteForce) {
    const struct {
        const char* label;
        engine::SamplingScenario scenario;
        Winner winner;
    } cases[] = {
        {"fixed P below K1/K2", Scenario(0.10, 0.10, 1, 2, 8, 40), Winner::Zero},
        {"fixed P above K1/K2", Scenario(0.40, 0.40, 1, 2, 8, 40), Winner::Sort},
        {"fixed P at K1/K2", Scenario(0.25, 0.25, 1, 2, 8, 30), Winner::AllEqual},
        {"cycle across K1/K2", Scenario(0.10, 0.40, 5, 2, 8, 60), Winner::Sampling},
        {"cycle below K1/K2", Scenario(0.01, 0.20, 25, 2, 8, 50), Winner::Zero},
        {"alternating lots", Scenario(0.05, 0.45, 1, 1, 10, 30), Winner::Sampling},
        {"smallest lot", Scenario(0.02, 0.50, 50, 0.5, 3, 10), Winner::Sampling},
    };
    for (const auto& c : cases) {
        const int top = 8;
        const sampling::PlanSearch search =
            sampling::FindPlans(c.scenario, sampling::ScenarioCycle(c.scenario), top);
        const std::vector<sampling::Plan> brute = BruteForce(c.scenario);
        ASSERT_EQ(search.Best.size(), static_cast<size_t>(top)) << c.label;
        for (int k = 0; k < top; ++k) {
            const sampling::Plan& p = search.Best[k];
            EXPECT_TRUE(Close(p.ExpectedCost, brute[k].ExpectedCost))
                << c.label << " rank " << k + 1 << ": " << p.ExpectedCost << " vs "
                << brute[k].ExpectedCost;
            // Its own cost, whatever the rank of a near tie.
            const double own = reference::PlanExpectedCost(c.scenario, search.Fractions,
                                                           p.SampleSize, p.AcceptNumber);
            EXPECT_TRUE(Close(p.ExpectedCost, own))
                << c.label << " n " << p.SampleSize << " c " << p.AcceptNumber;
        }
        if (!Close(brute[0].ExpectedCost, brute[1].ExpectedCost)) {
            EXPECT_EQ(search.Best[0].SampleSize, brute[0].SampleSize) << c.label;
            EXPECT_EQ(search.Best[0].AcceptNumber, brute[0].AcceptNumber) << c.label;
        }

        const sampling::ExtremeCosts x = search.Extremes;
        const double best = search.Best[0].ExpectedCost;
        switch (c.winner) {
            case Winner::Sampling:
                EXPECT_LT(best, std::min(x.Sort, x.Zero) - 1e-6) << c.label;
                break;
            case Winner::Sort:
                EXPECT_LT(x.Sort, x.Zero) << c.label;
                EXPECT_GT(best, x.Sort) << c.label;
                break;
            case Winner::Zero:
                EXPECT_LT(x.Zero, x.Sort) << c.label;
                EXPECT_GT(best, x.Zero) << c.label;
                break;
            case Winner::AllEqual:
                // Every plan costs the same: the smallest wins the tie.
                EXPECT_EQ(search.Best[0].SampleSize, 1) << c.label;
                EXPECT_EQ(search.Best[0].AcceptNumber, 0) << c.label;
                EXPECT_EQ(search.Best[1].SampleSize, 2) << c.label;
                EXPECT_TRUE(Close(best, x.Sort) && Close(best, x.Zero)) << c.label;
                break;
        }
    }
}

// The extremes over a period are the closed forms K1 N / q and K2 p N / q.
TEST(PlanFinder, ExtremesAndPeriod) {
    const engine::SamplingScenario s = Scenario(0.10, 0.40, 5, 2, 8, 60);
    const sampling::PlanSearch search = sampling::FindPlans(s, sampling::ScenarioCycle(s), 1);
    ASSERT_EQ(search.Fractions.size(), 10u);
    EXPECT_EQ(search.Fractions[0], 0.10);
    EXPECT_NEAR(search.Fractions[5], 0.40, 1e-12);  // the engine's cycle constant is not pi
    double sort = 0, zero = 0;
    for (double p : search.Fractions) {
        sort += 2 * 60 / (1 - p);
        zero += 8 * p * 60 / (1 - p);
    }
    EXPECT_NEAR(search.Extremes.Sort, sort / 10, 1e-9);
    EXPECT_NEAR(search.Extremes.Zero, zero / 10, 1e-9);
    EXPECT_EQ(search.BreakEven, 0.25);
    EXPECT_EQ(search.SpaceTerms, 10LL * 59 * 60 / 2);
}

// The searches take only the sample sizes that a rough sketch leaves able to
// reach the best plans: the plans, their costs and their ranking are those of
// searches over every size, to the bit, whichever extreme is the better,
// whether plans beat it by much, tie with it or all lose to it, and down to
// one plan shown.
TEST(PlanFinder, SearchesOverTheSizesThatCanReachTheTop) {
    const auto spread = [](double from, double to, int count) {
        sampling::DiscretePrior prior;
        for (int k = 0; k < count; ++k) {
            prior.Fractions.push_back(from + (to - from) * k / std::max(1, count - 1));
            prior.Weights.push_back(1.0 / count);
        }
        return prior;
    };
    const struct {
        const char* label;
        engine::SamplingScenario scenario;
        sampling::Prior prior;
        bool pruned;  // whether the searches leave sizes out, with fewer terms in all
    } cases[] = {
        {"plans beat sorting", Scenario(0.10, 0.40, 25, 2, 8, 400), sampling::CyclePrior{}, true},
        {"a history across K1/K2", Scenario(0.1, 0.1, 1, 2, 8, 300), spread(0.001, 0.5, 41), true},
        {"ties with sorting", Scenario(0.1, 0.1, 1, 2, 8, 250), spread(0.3, 0.5, 3), false},
        {"weighted, near K1/K2", Scenario(0.1, 0.1, 1, 1, 10, 200),
         sampling::DiscretePrior{{0.0, 0.05, 0.12, 0.3}, {0.1, 0.2, 0.3, 0.4}, 4}, true},
        {"every plan loses to sorting", Scenario(0.45, 0.45, 1, 2, 8, 120), sampling::CyclePrior{},
         false},
        {"plans beat zero inspection", Scenario(0.1, 0.1, 1, 2, 8, 500),
         sampling::DiscretePrior{{0.02, 0.5}, {0.8, 0.2}, 2}, true},
        {"every plan loses to zero inspection", Scenario(0.01, 0.20, 25, 2, 8, 300),
         sampling::CyclePrior{}, false},
        {"fewer plans than shown", Scenario(0.3, 0.3, 1, 2, 8, 10), sampling::CyclePrior{}, false},
        // Plans of different sizes that the sketch ranks apart from the
        // searches (a bound without its margin drops one of the best four).
        {"a near tie the sketch misranks",
         Scenario(0.1, 0.1, 1, 2.5942665094715358, 6.1920173557745919, 111),
         spread(0.41786860064614256, 0.57950508259754052, 6), false},
    };
    for (const auto& c : cases) {
        const sampling::Prior prior = std::holds_alternative<sampling::CyclePrior>(c.prior)
                                          ? sampling::Prior(sampling::ScenarioCycle(c.scenario))
                                          : c.prior;
        for (const int top : {1, 4, 10, 60}) {
            const sampling::PlanSearch every =
                sampling::FindPlans(c.scenario, prior, top, sampling::Sizes::Every);
            const sampling::PlanSearch bounded =
                sampling::FindPlans(c.scenario, prior, top, sampling::Sizes::Reachable);
            ASSERT_EQ(bounded.Best.size(), every.Best.size()) << c.label << " top " << top;
            for (size_t k = 0; k < every.Best.size(); ++k) {
                const sampling::Plan &b = bounded.Best[k], &e = every.Best[k];
                EXPECT_TRUE(b.SampleSize == e.SampleSize && b.AcceptNumber == e.AcceptNumber &&
                            b.ExpectedCost == e.ExpectedCost && b.Excess == e.Excess)
                    << c.label << " top " << top << " rank " << k + 1 << ": n " << b.SampleSize
                    << " c " << b.AcceptNumber << " against n " << e.SampleSize << " c "
                    << e.AcceptNumber;
                // And its own cost, by the engine's formulas fraction by
                // fraction (odd counts of fractions too).
                EXPECT_TRUE(Close(b.ExpectedCost, reference::PlanExpectedCost(
                                                      c.scenario, every.Fractions, every.Weights,
                                                      b.SampleSize, b.AcceptNumber)))
                    << c.label << " n " << b.SampleSize << " c " << b.AcceptNumber;
            }
            if (c.pruned && top < 60) {
                EXPECT_LT(bounded.Terms, every.Terms) << c.label << " top " << top;
            }
        }
    }
}

// The simulated costs of the best plan and of the extremes over ten whole
// periods lie within four standard errors of the expected costs.
TEST(PlanFinder, VerificationWithinFourStandardErrors) {
    engine::RestoreGenerator(engine::GeneratorState{});
    const engine::SamplingScenario s = Scenario(0.05, 0.45, 25, 2, 8, 200);
    const sampling::PlanSearch search = sampling::FindPlans(s, sampling::ScenarioCycle(s), 1);
    const sampling::Plan& best = search.Best[0];
    ASSERT_LT(best.ExpectedCost, std::min(search.Extremes.Sort, search.Extremes.Zero));
    sampling::Verification v;
    std::string error;
    ASSERT_TRUE(sampling::VerifyPlan(s, sampling::ScenarioCycle(s), best.SampleSize,
                                     best.AcceptNumber, 500, v, error));
    ASSERT_EQ(v.Lots, 500);
    EXPECT_EQ(v.Seed, -77);
    const struct {
        const char* name;
        sampling::Observed observed;
        double expected;
    } rows[] = {{"sampling", v.Samp, best.ExpectedCost},
                {"sorting", v.Sort, search.Extremes.Sort},
                {"zero inspection", v.Zero, search.Extremes.Zero}};
    for (const auto& r : rows) {
        EXPECT_GT(r.observed.StandardError, 0.0) << r.name;
        EXPECT_LE(std::fabs(r.observed.Mean - r.expected), 4 * r.observed.StandardError)
            << r.name << ": observed " << r.observed.Mean << " +- " << r.observed.StandardError
            << ", expected " << r.expected;
    }
}

}  // namespace
