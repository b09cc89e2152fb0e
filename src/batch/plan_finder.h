// The cheapest single sampling plan (n, c) for a scenario, found exactly and
// without simulation: the expected cost per lot, averaged over one period of
// the scenario's lot fractions, for every n in 1..N-1 and c in 0..n-1.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scenario.h"

namespace batch {

// The lot fractions of one full period: lots 0 .. 2(L + 1) - 1 as the engine
// gives them (LotFraction), or the one fraction of a fixed P.
std::vector<double> PeriodFractions(const engine::SamplingScenario& scenario);

// Expected cost per lot of sampling with (n, c), averaged over `fractions`,
// from the engine's own AcceptProbability and expected-cost formula. The
// reference the search must agree with; slow for large n and c.
double PlanExpectedCost(const engine::SamplingScenario& scenario,
                        const std::vector<double>& fractions, int16_t n, int16_t c);

// Expected costs per lot of the two extremes over `fractions`.
struct ExtremeCosts {
    double Sort = 0.0;
    double Zero = 0.0;
};
ExtremeCosts ExtremeExpectedCosts(const engine::SamplingScenario& scenario,
                                  const std::vector<double>& fractions);

struct Plan {
    int16_t n = 0;
    int16_t c = 0;
    double ExpectedCost = 0.0;
};

// Orders plans by cost, then smaller n, then smaller c.
bool PlanBefore(const Plan& a, const Plan& b);

struct PlanSearch {
    std::vector<double> Fractions;
    ExtremeCosts Extremes;
    double BreakEven = 0.0;    // K1 / K2
    std::vector<Plan> Best;    // the best `top` plans, best first
    long long SpaceTerms = 0;  // (n, c, fraction) triples of the whole space
    long long Terms = 0;       // binomial terms actually formed
};

// Searches the whole (n, c) space of the scenario's lot size. Each n's
// binomial terms are formed once per fraction, outward from the mode by the
// ratio of neighbouring terms, and dropped where they fall below 1e-24; past
// the last term kept a fraction's acceptance probability is exactly 1, and
// once it is for every fraction the cost no longer changes with c. The costs
// agree with PlanExpectedCost to about 1e-12 relative. `top` >= 1.
PlanSearch FindPlans(const engine::SamplingScenario& scenario, int top);

}  // namespace batch
