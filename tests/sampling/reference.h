// Slow, direct implementations of the cost model that the searches are
// checked against: each prices one plan term by term from the engine's own
// formulas or the closed forms, with no pruning and no shared tables.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scenario.h"
#include "sampling/double_plan.h"
#include "sampling/plan_finder.h"

namespace reference {

// Expected cost per lot of sampling with (n, c), averaged over `fractions`
// with `weights` (equal ones when none are given), from the engine's own
// AcceptProbability and expected-cost formula.
double PlanExpectedCost(const engine::SamplingScenario& scenario,
                        const std::vector<double>& fractions, int16_t n, int16_t c);
double PlanExpectedCost(const engine::SamplingScenario& scenario,
                        const std::vector<double>& fractions, const std::vector<double>& weights,
                        int16_t n, int16_t c);

// The same under a beta prior (a, b) by the closed form of the search, term by
// term from the beta-binomial masses.
double BetaPlanExpectedCost(const engine::SamplingScenario& scenario, double a, double b, int n,
                            int c);

// The expected cost of one double plan over weighted fractions:
//   K1 E - (K1 - K2 P) / Q ((N - n1) PA1 + (N - n1 - n2) PA2), averaged.
double DoublePlanExpectedCost(const engine::SamplingScenario& scenario,
                              const std::vector<double>& fractions,
                              const std::vector<double>& weights, const sampling::DoublePlan& plan);

// Orders plans by cost, then smaller n, then smaller c.
bool PlanBefore(const sampling::Plan& a, const sampling::Plan& b);

// Every plan (n, c) of the lot priced by PlanExpectedCost, cheapest first.
std::vector<sampling::Plan> AllPlans(const engine::SamplingScenario& scenario,
                                     const std::vector<double>& fractions,
                                     const std::vector<double>& weights);

}  // namespace reference
