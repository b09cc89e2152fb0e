// A sampling plan checked by simulation: the observed costs of sampling,
// sorting and zero inspection over lots whose P comes from the prior.
#pragma once

#include <string>

#include "engine/scenario.h"
#include "sampling/prior.h"

namespace sampling {

struct Observed {
    double Mean = 0.0;
    double Expected = 0.0;       // the mean of the lots' own expected costs
    double StandardError = 0.0;  // of Mean
};
struct Verification {
    int16_t Lots = 0;
    int16_t Seed = 0;  // the equivalent start-up seed used
    Observed Sort, Zero, Samp;
};

// Runs `lots` lots of the scenario with (n, c), every uniform value from the
// engine's generator on the scenario's seed, and the three strategies costed
// on the same draws.
//
// The cycle: the engine's own replication loop with the cycle's Pmin, Pmax
// and lots per cycle. Each lot's cost is taken about that lot's own expected
// cost, not about the overall mean: the planned swing of P is no part of the
// error of the mean, whose variance is the sum of the lots' (cost -
// expected)^2 over lots squared.
//
// A history or a beta prior: P drawn for every lot (a beta P from two gamma
// variates, Marsaglia and Tsang, normals by Box and Muller), then the lot
// simulated as the replication loop does (the sample's and the rest's
// nonconforming items, their replacements). As P is drawn by chance, the
// standard errors come from the spread of the costs about their mean. A lot
// near P = 1 needs about N / Q draws: when the whole run would need more
// than 2e8, it stops there, false with the reason in `error`.
bool VerifyPlan(const engine::SamplingScenario& scenario, const Prior& prior, int16_t n, int16_t c,
                int16_t lots, Verification& result, std::string& error);

}  // namespace sampling
