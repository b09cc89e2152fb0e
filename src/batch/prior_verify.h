// A sampling plan checked by simulation with each lot's P drawn from a
// prior (the user's history) instead of taken from the cycle.
#pragma once

#include "batch/prior.h"
#include "batch/simulate.h"

namespace batch {

// Runs `lots` lots: P drawn from the prior's fractions by their weights
// with one uniform value, then the lot simulated as the replication loop
// does (the sample's and the rest's nonconforming items, their
// replacements, and the three strategies' costs), every uniform value from
// the engine's generator on the scenario's seed. As P is drawn by chance,
// the standard errors come from the spread of the costs about their mean
// (for the cycle's planned P, VerifyPlan takes each lot about its own
// expected cost instead).
Verification VerifyPlanPrior(const engine::SamplingScenario& scenario, const DiscretePrior& prior,
                             int16_t n, int16_t c, int16_t lots);

}  // namespace batch
