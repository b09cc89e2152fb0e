// The double-plan search against pricing every plan of its space one by one.
#include "sampling/double_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "sampling/exact.h"
#include "sampling/plan_finder.h"  // PeriodFractions
#include "sampling/reference.h"

namespace {

// A cycling scenario: P from pmin to pmax over `cycle` lots of `lot` units.
engine::SamplingScenario CycleScenario(double pmin, double pmax, int cycle, double k1, double k2,
                                       int lot) {
    engine::SamplingScenario s;
    s.Pmin = pmin;
    s.Pmax = pmax;
    s.LotsPerCycle = static_cast<int16_t>(cycle - 1);
    s.K1 = k1;
    s.K2 = k2;
    s.LotSize = static_cast<int16_t>(lot);
    return s;
}

TEST(DoublePlanSearch, AgreesWithPricingEveryPlan) {
    const struct {
        const char* name;
        double pmin, pmax;
        int cycle;
        double k1, k2;
        int lot;
    } cases[] = {
        {"cycle across break-even", 0.05, 0.45, 5, 2, 8, 24},
        {"fixed P above break-even", 0.30, 0.30, 1, 2, 8, 16},
        {"alternating lots", 0.02, 0.40, 1, 1, 10, 22},
    };
    for (const auto& c : cases) {
        const engine::SamplingScenario s =
            CycleScenario(c.pmin, c.pmax, c.cycle, c.k1, c.k2, c.lot);
        const std::vector<double> fractions = sampling::PeriodFractions(sampling::ScenarioCycle(s));
        const std::vector<double> weights(fractions.size(), 1.0 / fractions.size());
        const int limit = 10;
        const sampling::DoubleSearch search =
            sampling::FindDoublePlan(s, sampling::ScenarioCycle(s), limit);
        ASSERT_TRUE(search.Found) << c.name;
        double best = INFINITY;
        long long plans = 0;
        for (int n1 = 1; n1 < c.lot; ++n1) {
            for (int n2 = 1; n1 + n2 <= c.lot - 1; ++n2) {
                for (int c2 = 1; c2 <= std::min(limit, n1 + n2 - 1); ++c2) {
                    for (int c1 = -1; c1 < c2; ++c1) {
                        for (int r1 = c1 + 2; r1 <= std::min(c2 + 1, n1); ++r1) {
                            const sampling::DoublePlan plan{n1, c1, r1, n2, c2, 0};
                            best = std::min(best, reference::DoublePlanExpectedCost(s, fractions,
                                                                                    weights, plan));
                            ++plans;
                        }
                    }
                }
            }
        }
        EXPECT_NEAR(search.Best.ExpectedCost, best, 1e-9 * best) << c.name;
        const sampling::DoublePlan& b = search.Best;
        EXPECT_NEAR(reference::DoublePlanExpectedCost(s, fractions, weights, b), b.ExpectedCost,
                    1e-9 * best)
            << c.name << ": " << b.n1 << "," << b.c1 << "," << b.r1 << "," << b.n2 << "," << b.c2;
        EXPECT_GT(plans, 0) << c.name;
    }
}

// Brute force over the whole space with c2 up to the ceiling: the search
// started at a small acceptance limit widens it while its best plan lies on
// the edge, and a search in steps of the sizes refines about its best.
struct EdgeCase {
    const char* name;
    double pmin, pmax;
    int cycle;
    double k1, k2;
    int lot, limit, step;
};

// Its name, in the test's name.
void PrintTo(const EdgeCase& c, std::ostream* out) {
    *out << c.name;
}

// One test per row: pricing the whole space takes seconds under the
// sanitizers, and the rows run side by side.
const EdgeCase kEdgeCases[] = {
    {"BestC2Of2BeyondALimitOf1", 0.25, 0.40, 3, 1, 3, 20, 1, 0},
    {"BestC2BeyondALimitOf1", 0.20, 0.35, 2, 1, 3.5, 18, 1, 0},
    {"SizesInStepsOf4", 0.05, 0.45, 5, 2, 8, 22, 10, 4},
    {"SizesInStepsOf3Limit2", 0.25, 0.40, 3, 1, 3, 20, 2, 3},
};

class DoublePlanEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(DoublePlanEdge, WidensItsEdgeAndRefinesItsSteps) {
    const EdgeCase& c = GetParam();
    const engine::SamplingScenario s = CycleScenario(c.pmin, c.pmax, c.cycle, c.k1, c.k2, c.lot);
    const std::vector<double> fractions = sampling::PeriodFractions(sampling::ScenarioCycle(s));
    const std::vector<double> weights(fractions.size(), 1.0 / fractions.size());
    const sampling::DoubleSearch search =
        sampling::FindDoublePlan(s, sampling::ScenarioCycle(s), c.limit, c.step);
    ASSERT_TRUE(search.Found);
    double best = INFINITY;
    int bestC2 = 0;
    // The plans (n1, c1, n2, c2) of the spaces of the first and of the
    // widened limit: those with some r1.
    long long firstPlans = 0, widePlans = 0;
    for (int n1 = 1; n1 < c.lot; ++n1) {
        for (int n2 = 1; n1 + n2 <= c.lot - 1; ++n2) {
            const int top = std::min(sampling::kDoubleAcceptCeiling, n1 + n2 - 1);
            for (int c2 = 1; c2 <= top; ++c2) {
                for (int c1 = -1; c1 < c2; ++c1) {
                    if (c1 + 2 <= std::min(c2 + 1, n1)) {
                        firstPlans += c2 <= search.StartLimit;
                        widePlans += c2 <= search.AcceptLimit;
                    }
                    for (int r1 = c1 + 2; r1 <= std::min(c2 + 1, n1); ++r1) {
                        const double cost = reference::DoublePlanExpectedCost(
                            s, fractions, weights, {n1, c1, r1, n2, c2, 0});
                        if (cost < best) {
                            best = cost;
                            bestC2 = c2;
                        }
                    }
                }
            }
        }
    }
    EXPECT_NEAR(search.Best.ExpectedCost, best, 1e-9 * best) << "c2 " << bestC2;
    if (c.step == 0) {
        // The case is one whose best lies beyond the limit first searched.
        EXPECT_GT(bestC2, c.limit);
        EXPECT_GT(search.AcceptLimit, c.limit);
        EXPECT_LT(search.Best.c2, search.AcceptLimit);
        // Both spaces, every plan counted once in each.
        EXPECT_EQ(search.Plans, firstPlans + widePlans);
    } else {
        EXPECT_TRUE(search.Refined);
        EXPECT_EQ(search.Step, c.step);
    }
}

INSTANTIATE_TEST_SUITE_P(Spaces, DoublePlanEdge, ::testing::ValuesIn(kEdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DoublePlanSearch, StepsBoundTheSpace) {
    const struct {
        int lot;
        size_t fractions;  // 0: a beta prior
        int limit, step;
    } cases[] = {{10, 50, 10, 1},   {1000, 50, 10, 1},   {1001, 50, 10, 1}, {1002, 50, 10, 2},
                 {5000, 50, 10, 5}, {1000, 1000, 10, 4}, {5000, 0, 10, 5},  {1000, 10000, 10, 28},
                 {1000, 50, 22, 2}, {1000, 0, 40, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(sampling::DoubleStep(c.lot, c.fractions, c.limit), c.step)
            << c.lot << " " << c.fractions << " " << c.limit;
    }
    const struct {
        int single, limit;
    } limits[] = {{0, 10}, {6, 10}, {7, 11}, {18, 22}, {36, 40}, {900, 40}};
    for (const auto& l : limits)
        EXPECT_EQ(sampling::DoubleAcceptLimit(l.single), l.limit) << l.single;
}

}  // namespace

namespace {

// The expected cost of a double plan under a beta prior with whole A and B,
// integrated exactly: every moment E[P^x Q^y] is B(A + x, B + y) / B(A, B).
exact::Rational ExactBetaDouble(long a, long b, long k1, long k2, long lot,
                                const sampling::DoublePlan& d) {
    const exact::Rational whole = exact::BetaFunction(a, b);
    const auto moment = [&](long x, long y) { return exact::BetaFunction(a + x, b + y) / whole; };
    // The mean of (K1 - K2 P) / Q P^x Q^y.
    const auto weighted = [&](long x, long y) {
        return k1 * moment(x, y - 1) - k2 * moment(x + 1, y - 1);
    };
    exact::Rational cost = exact::Rational(k1 * lot) * moment(0, -1);
    for (long d1 = 0; d1 <= d.n1; ++d1) {
        const exact::Integer first = exact::Choose(d.n1, d1);
        if (d1 <= d.c1) {
            cost -= exact::Rational((lot - d.n1) * first) * weighted(d1, d.n1 - d1);
        } else if (d1 < d.r1) {
            for (long d2 = 0; d1 + d2 <= d.c2 && d2 <= d.n2; ++d2) {
                cost -= exact::Rational((lot - d.n1 - d.n2) * first * exact::Choose(d.n2, d2)) *
                        weighted(d1 + d2, d.n1 + d.n2 - d1 - d2);
            }
        }
    }
    return cost;
}

struct BetaCase {
    const char* name;
    long a, b, k1, k2, lot;
};

// Its name, in the test's name.
void PrintTo(const BetaCase& c, std::ostream* out) {
    *out << c.name;
}

class DoublePlanBeta : public ::testing::TestWithParam<BetaCase> {};

// One test per prior, side by side: the exact sums take seconds under the
// sanitizers.
TEST_P(DoublePlanBeta, BetaPriorAgreesWithExactIntegrals) {
    const BetaCase& c = GetParam();
    engine::SamplingScenario s;
    s.K1 = static_cast<double>(c.k1);
    s.K2 = static_cast<double>(c.k2);
    s.LotSize = static_cast<int16_t>(c.lot);
    const int limit = 10;
    const sampling::DoubleSearch search = sampling::FindDoublePlan(
        s, sampling::BetaPrior{static_cast<double>(c.a), static_cast<double>(c.b)}, limit);
    ASSERT_TRUE(search.Found);
    double best = INFINITY;
    for (int n1 = 1; n1 < c.lot; ++n1) {
        for (int n2 = 1; n1 + n2 <= c.lot - 1; ++n2) {
            for (int c2 = 1; c2 <= std::min(limit, n1 + n2 - 1); ++c2) {
                for (int c1 = -1; c1 < c2; ++c1) {
                    for (int r1 = c1 + 2; r1 <= std::min(c2 + 1, n1); ++r1) {
                        best = std::min(best,
                                        exact::ToDouble(ExactBetaDouble(c.a, c.b, c.k1, c.k2, c.lot,
                                                                        {n1, c1, r1, n2, c2, 0})));
                    }
                }
            }
        }
    }
    EXPECT_NEAR(search.Best.ExpectedCost, best, 1e-11 * best);
    const double own = exact::ToDouble(ExactBetaDouble(c.a, c.b, c.k1, c.k2, c.lot, search.Best));
    EXPECT_NEAR(search.Best.ExpectedCost, own, 1e-11 * best);
}

INSTANTIATE_TEST_SUITE_P(Priors, DoublePlanBeta,
                         ::testing::Values(BetaCase{"A2B8", 2, 8, 2, 8, 14},
                                           BetaCase{"A1B3", 1, 3, 1, 10, 12}),
                         [](const ::testing::TestParamInfo<BetaCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
