/*
 * Averages three per-lot costs over the fractions of one period: each fraction gives an acceptance
 * probability, the two together give the costs of sorting, zero inspection and sampling, and equal
 * weights turn the sums into means.
 */
#include "sampling/strategy_costs.h"

#include <vector>

#include "engine/acceptance.h"
#include "engine/replication.h"
#include "sampling/plan_finder.h"
#include "sampling/prior.h"
#include "sampling/scoped_scenario.h"

namespace sampling {

StrategyCosts ExactStrategyCosts(const engine::SamplingScenario& s) {
    const std::vector<double> fractions = PeriodFractions(ScenarioCycle(s));
    // The weight the plan search gives each fraction of the period.
    const double weight = 1.0 / static_cast<double>(fractions.size());
    // Held until the return, since LotExpectedCosts is passed only p and pa and none of the
    // scenario's other figures.
    ScopedScenario scoped(s);
    long double sort = 0.0L, zero = 0.0L, samp = 0.0L;
    for (const double p : fractions) {
        const double pa = engine::AcceptProbability(s.AcceptNumber, s.SampleSize, p, 1.0 - p);
        const engine::ExpectedCosts x = engine::LotExpectedCosts(p, pa);
        sort += static_cast<long double>(weight) * x.Sort;
        zero += static_cast<long double>(weight) * x.Zero;
        samp += static_cast<long double>(weight) * x.Samp;
    }
    return {static_cast<double>(sort), static_cast<double>(zero), static_cast<double>(samp)};
}

}  // namespace sampling
