// A scenario's exact expected costs against the plan search that korvelan-batch
// plan reports, and against what a run of whole periods averages.
#include "sampling/strategy_costs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/replication.h"
#include "engine/statistics.h"
#include "sampling/plan_finder.h"
#include "sampling/prior.h"
#include "sampling/scoped_scenario.h"

namespace {

struct Case {
    const char* Name;
    double Pmin, Pmax;
    int16_t LotsPerCycle;
    double K1, K2;
    // Lot size, sample size and acceptance number, in that order; the rows of kCases are filled by
    // position, so moving a field silently changes them.
    int16_t N, n, c;
};

// Replications is not set here; a test that runs the engine sets it on its own copy.
engine::SamplingScenario Make(const Case& c) {
    engine::SamplingScenario s;
    s.Pmin = c.Pmin;
    s.Pmax = c.Pmax;
    s.LotsPerCycle = c.LotsPerCycle;
    s.K1 = c.K1;
    s.K2 = c.K2;
    s.LotSize = c.N;
    s.SampleSize = c.n;
    s.AcceptNumber = c.c;
    s.StartupSeed = -5;
    return s;
}

const Case kCases[] = {
    {"the program's defaults", 0.1, 0.4, 24, 2.0, 8.0, 20, 5, 1},
    {"a fixed fraction", 0.2, 0.2, 0, 1.0, 10.0, 30, 10, 2},
    {"sorting cheapest", 0.3, 0.5, 3, 0.5, 400.0, 40, 12, 0},
    {"zero inspection cheapest", 0.01, 0.05, 49, 50.0, 0.01, 45, 3, 1},
    {"every sample accepted", 0.05, 0.3, 9, 1.5, 20.0, 25, 24, 23},
    {"the largest sample of a small lot", 0.02, 0.5, 0, 3.0, 30.0, 45, 44, 0},
};

TEST(ExactStrategyCosts, AreThePlanSearchsCostsOfTheScenariosOwnPlan) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        const engine::SamplingScenario s = Make(c);
        const sampling::StrategyCosts exact = sampling::ExactStrategyCosts(s);
        // Asking for as many plans as the lot has, 190 for N = 20, keeps the scenario's own plan
        // in the results however poorly it ranks.
        const int plans = c.N * (c.N - 1) / 2;
        const sampling::PlanSearch search =
            sampling::FindPlans(s, sampling::ScenarioCycle(s), plans);
        // The extremes bit for bit.
        EXPECT_EQ(exact.Sorting, search.Extremes.Sort);
        EXPECT_EQ(exact.ZeroInspection, search.Extremes.Zero);
        // Without this flag a search that left the plan out would pass, since the loop would
        // compare nothing.
        bool found = false;
        for (const sampling::Plan& p : search.Best)
            if (p.SampleSize == c.n && p.AcceptNumber == c.c) {
                found = true;
                // The bound scales with the cost because the cases use very different K1 and K2.
                EXPECT_NEAR(exact.Sampling, p.ExpectedCost, 1e-12 * p.ExpectedCost);
            }
        EXPECT_TRUE(found);
    }
}

// Records nothing and never stops the run.
class Quiet : public engine::RunObserver {
    void CounterUpdate(int16_t) override {}
    void ReportRow(const engine::ReplicationRecord&) override {}
    bool KeyWaiting() override { return false; }
};

TEST(ExactStrategyCosts, AreWhatARunOfWholePeriodsAveragesAsExpectedCosts) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        engine::SamplingScenario s = Make(c);
        // With a range of fractions the cycle takes 2 * (LotsPerCycle + 1) lots to repeat, 50 for
        // the first case; a fixed fraction repeats at every lot.
        const int period = c.Pmin == c.Pmax ? 1 : 2 * (c.LotsPerCycle + 1);
        // Integer division drops a partial period, which would weight some fractions more than
        // others. LotsPerCycle = 3 has a period of 8, so 500 / 8 * 8 gives 496 lots.
        s.Replications = static_cast<int16_t>(500 / period * period);
        const sampling::StrategyCosts exact = sampling::ExactStrategyCosts(s);
        // Replications must be final before this point, and the scenario has to stay in place
        // through the run and the averaging.
        sampling::ScopedScenario scoped(s);
        Quiet quiet;
        engine::RunReplications(quiet);
        // The exact costs are per lot, so the run's sums have to be averaged before they are read,
        // despite the Sum in the field names.
        engine::FormCostAverages();
        const engine::RunTotals& t = engine::Totals();
        // Within the drift of the engine's cycle constant from period to
        // period, and the rounding of 500 sums.
        EXPECT_NEAR(t.SortExpSum, exact.Sorting, 1e-8 * exact.Sorting);
        // The tolerance is relative here too, but wider than the 1e-12 of the plan search
        // comparison because these figures come from accumulated lots.
        EXPECT_NEAR(t.ZeroExpSum, exact.ZeroInspection, 1e-8 * exact.ZeroInspection);
        EXPECT_NEAR(t.SampExpSum, exact.Sampling, 1e-8 * exact.Sampling);
    }
}

}  // namespace
