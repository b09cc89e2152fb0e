// A sampling plan checked by simulation with each lot's P drawn from a
// prior (the user's history, or a beta distribution) instead of taken from
// the cycle.
#pragma once

#include <string>

#include "engine/scenario.h"
#include "sampling/prior.h"

namespace sampling {

// A sampling plan checked by simulation: the engine runs `lots` lots of the
// scenario with (n, c), which gives the observed costs of sampling, sorting
// and zero inspection lot by lot on the same draws.
struct Observed {
    double Mean = 0.0;
    double Expected = 0.0;       // the mean of the lots' own expected costs
    double StandardError = 0.0;  // of Mean about Expected: the root of the summed squares
                                 // of each lot's cost minus its expected cost, over lots
};
struct Verification {
    int16_t Lots = 0;
    int16_t Seed = 0;  // the equivalent start-up seed used
    Observed Sort, Zero, Samp;
};
Verification VerifyPlan(const engine::SamplingScenario& scenario, int16_t n, int16_t c,
                        int16_t lots);

// What P is drawn from: the fractions of a discrete prior by their weights,
// or, when Fractions is empty, a beta distribution (BetaA, BetaB).
struct PriorSource {
    const DiscretePrior* Discrete = nullptr;
    double BetaA = 0.0, BetaB = 0.0;
};

// Runs `lots` lots: P drawn from the prior, then the lot simulated as the
// replication loop does (the sample's and the rest's nonconforming items,
// their replacements, and the three strategies' costs), every uniform value
// from the engine's generator on the scenario's seed. A beta P comes from two
// gamma variates (Marsaglia and Tsang, normals by Box and Muller). As P is
// drawn by chance, the standard errors come from the spread of the costs
// about their mean (for the cycle's planned P, VerifyPlan takes each lot
// about its own expected cost instead). A lot near P = 1 needs about N / Q
// draws: when the whole run would need more than 2e8, it stops there, false
// with the reason in `error`.
bool VerifyPlanPrior(const engine::SamplingScenario& scenario, const PriorSource& prior, int16_t n,
                     int16_t c, int16_t lots, Verification& result, std::string& error);

}  // namespace sampling
