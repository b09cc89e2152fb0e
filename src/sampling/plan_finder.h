// The cheapest single sampling plan (n, c) for a scenario, found exactly and
// without simulation: the expected cost per lot, averaged over one period of
// the scenario's lot fractions (or over a prior for P: weighted fractions, or
// a beta distribution), for every n in 1..N-1 and c in 0..n-1.
//
// The expected cost per lot at P, with Q = 1 - P and E = N / Q the items
// handled to end with N conforming ones:
//   sorting           K1 E
//   zero inspection   K2 P E
//   plan (n, c)       K1 E - (K1 - K2 P)(N - n) PA / Q
// with PA the binomial acceptance probability of (n, c) at P.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scenario.h"

namespace sampling {

// The lot fractions of one full period: lots 0 .. 2(L + 1) - 1 as the engine
// gives them (LotFraction), or the one fraction of a fixed P.
std::vector<double> PeriodFractions(const engine::SamplingScenario& scenario);

// Expected cost per lot of sampling with (n, c), averaged over `fractions`,
// from the engine's own AcceptProbability and expected-cost formula. The
// reference the search must agree with; slow for large n and c.
double PlanExpectedCost(const engine::SamplingScenario& scenario,
                        const std::vector<double>& fractions, int16_t n, int16_t c);
// The same with a weight per fraction (weights summing to 1).
double PlanExpectedCost(const engine::SamplingScenario& scenario,
                        const std::vector<double>& fractions, const std::vector<double>& weights,
                        int16_t n, int16_t c);

// Expected costs per lot of the two extremes over `fractions`.
struct ExtremeCosts {
    double Sort = 0.0;
    double Zero = 0.0;
};
ExtremeCosts ExtremeExpectedCosts(const engine::SamplingScenario& scenario,
                                  const std::vector<double>& fractions);
ExtremeCosts ExtremeExpectedCosts(const engine::SamplingScenario& scenario,
                                  const std::vector<double>& fractions,
                                  const std::vector<double>& weights);

struct Plan {
    int16_t SampleSize = 0;    // n
    int16_t AcceptNumber = 0;  // c
    double ExpectedCost = 0.0;
    // ExpectedCost minus the better extreme's cost, formed directly from the
    // terms that differ (no cancellation): for sorting
    //   (N - n) PA (K2 P - K1) / Q,
    // for zero inspection
    //   (K1 - K2 P) / Q (n + (N - n)(1 - PA)),
    // each averaged over P. Near ties that the cost cannot tell apart (it
    // rounds to the extreme's cost) are told apart by it.
    double Excess = 0.0;
};

// Orders plans by cost, then smaller n, then smaller c.
bool PlanBefore(const Plan& a, const Plan& b);
// Orders plans by excess over the better extreme, then smaller n, then
// smaller c: the ranking of the search.
bool PlanRanksBefore(const Plan& a, const Plan& b);

struct PlanSearch {
    std::vector<double> Fractions;
    std::vector<double> Weights;  // one per fraction, summing to 1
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

// The same over fractions with weights (a prior for P; 0 <= P < 1, weights
// >= 0 summing to 1) instead of the scenario's period.
PlanSearch FindPlans(const engine::SamplingScenario& scenario, const std::vector<double>& fractions,
                     const std::vector<double>& weights, int top);

// The same with P following a beta distribution with parameters a, b > 0 and
// b > 1 (E = N / Q has a finite mean only then). The averages are closed
// forms: with B' = b - 1 and BB(j; n) the beta-binomial probabilities of j in
// n for (a, B'),
//   mean of K1 E            = K1 N (a + b - 1) / (b - 1)
//   mean of K2 P E          = K2 N a / (b - 1)
//   mean of PA (K1 - K2 P) / Q
//       = (a + b - 1) / (b - 1) * sum over j <= c of BB(j; n) (K1 - K2 (a + j) / (a + b + n - 1)),
// each sum formed in long double from the largest term outward, so the costs
// carry only rounding (about 1e-15 relative; no quadrature). Fractions and
// Weights of the result are empty.
PlanSearch FindPlansBeta(const engine::SamplingScenario& scenario, double a, double b, int top);

// The expected cost per lot of (n, c) under the beta prior by the same closed
// form, term by term: the reference the search agrees with.
double BetaPlanExpectedCost(const engine::SamplingScenario& scenario, double a, double b, int n,
                            int c);

}  // namespace sampling
