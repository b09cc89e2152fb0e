// The double-plan search against pricing every plan of its space one by one.
#include "batch/double_plan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "batch/plan_finder.h"  // PeriodFractions

namespace {

// Checks the double-plan search by brute force. For three scenarios, nested loops price each plan
// in the search's space with the public cost function and keep the lowest cost, which the search
// must match. The search's own plan is then priced again, so its reported cost and its five
// numbers must agree. A second test pins the step that thins the space for large lots.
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
        engine::SamplingScenario s;
        s.Pmin = c.pmin;
        s.Pmax = c.pmax;
        s.LotsPerCycle = static_cast<int16_t>(c.cycle - 1);
        s.K1 = c.k1;
        s.K2 = c.k2;
        s.LotSize = static_cast<int16_t>(c.lot);
        const std::vector<double> fractions = batch::PeriodFractions(s);
        const std::vector<double> weights(fractions.size(), 1.0 / fractions.size());
        const batch::DoubleSearch search = batch::FindDoublePlan(s, fractions, weights);
        ASSERT_TRUE(search.Found) << c.name;
        double best = INFINITY;
        long long plans = 0;
        for (int n1 = 1; n1 < c.lot; ++n1) {
            // At least one item of the lot stays unsampled: with a lot of 16 and n1 = 15 this loop
            // has no n2 to try.
            for (int n2 = 1; n1 + n2 <= c.lot - 1; ++n2) {
                for (int c2 = 1; c2 <= std::min(batch::kDoubleAcceptLimit, n1 + n2 - 1); ++c2) {
                    for (int c1 = -1; c1 < c2; ++c1) {
                        // Starting at c1 + 2 leaves at least one count that calls for the second
                        // sample. With c1 = 0 and c2 = 2, r1 runs over 2 and 3.
                        for (int r1 = c1 + 2; r1 <= std::min(c2 + 1, n1); ++r1) {
                            const batch::DoublePlan plan{n1, c1, r1, n2, c2, 0};
                            best = std::min(
                                best, batch::DoublePlanExpectedCost(s, fractions, weights, plan));
                            ++plans;
                        }
                    }
                }
            }
        }
        EXPECT_NEAR(search.Best.ExpectedCost, best, 1e-9 * best) << c.name;
        const batch::DoublePlan& b = search.Best;
        EXPECT_NEAR(batch::DoublePlanExpectedCost(s, fractions, weights, b), b.ExpectedCost,
                    1e-9 * best)
            << c.name << ": " << b.n1 << "," << b.c1 << "," << b.r1 << "," << b.n2 << "," << b.c2;
        EXPECT_GT(plans, 0) << c.name;
    }
}

TEST(DoublePlanSearch, StepsBoundTheSpace) {
    // The step goes up just past a thousand possible sizes: 1001 still gives 1, while 1002 gives
    // 2.
    const struct { int lot, step; } cases[] = {{10, 1}, {1000, 1}, {1001, 1}, {1002, 2}, {5000, 5}};
    for (const auto& c : cases) EXPECT_EQ(batch::DoubleStep(c.lot), c.step) << c.lot;
}

}  // namespace
