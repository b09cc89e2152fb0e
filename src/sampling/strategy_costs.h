// The exact expected cost per lot of each of the program's three
// strategies for one scenario, without simulation: the cost model of the
// plan search (plan_finder.h) at the scenario's own plan (n, c).  A run's
// "Average Expected Cost" estimates these; for a run of a whole number of
// periods it is they, up to rounding.
#pragma once

#include "engine/scenario.h"

namespace sampling {

struct StrategyCosts {
    double Sorting = 0.0;         // K1 E
    double ZeroInspection = 0.0;  // K2 P E
    double Sampling = 0.0;        // K1 E - (K1 - K2 P)(N - n) PA / Q at the scenario's n and c
};

// Each lot fraction of one period of the scenario's cycle (PeriodFractions)
// weighs the same; at each, the engine's own acceptance probability and
// per-lot expected costs, summed in extended precision.  Sorting and zero
// inspection come out as the plan search's extremes, bit for bit; sampling
// as the search's cost of (n, c) to about 1e-12 relative.  Needs a
// normalised scenario (Pmin >= 0.01).
StrategyCosts ExactStrategyCosts(const engine::SamplingScenario& scenario);

}  // namespace sampling
