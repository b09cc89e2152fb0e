// The cheapest single sampling plan (n, c) for a scenario, found exactly and
// without simulation: the expected cost per lot, averaged over a prior for
// P (the scenario's cycle, weighted fractions or a beta distribution), for
// every n in 1..N-1 and c in 0..n-1.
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
#include "sampling/prior.h"

namespace sampling {

// The lot fractions of one full period: lots 0 .. 2(L + 1) - 1 as the engine
// gives them (LotFraction), or the one fraction of a fixed P.
std::vector<double> PeriodFractions(const CyclePrior& cycle);

// Expected costs per lot of the two extremes.
struct ExtremeCosts {
    double Sort = 0.0;
    double Zero = 0.0;
};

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
    // rounds to the extreme's cost) are told apart by it; the search ranks
    // by it, then by smaller n, then by smaller c.
    double Excess = 0.0;
};

struct PlanSearch {
    std::vector<double> Fractions;  // the cycle's period or the history; empty for a beta prior
    std::vector<double> Weights;    // one per fraction, summing to 1
    ExtremeCosts Extremes;
    double BreakEven = 0.0;    // K1 / K2
    std::vector<Plan> Best;    // the best `top` plans, best first
    long long SpaceTerms = 0;  // (n, c, fraction) triples of the whole space
    long long Terms = 0;       // binomial terms actually formed
};

// Searches the whole (n, c) space of the scenario's lot size (K1, K2 and N
// are the scenario's; its cycle counts only as `prior`). `top` >= 1.
//
// Over fractions (the cycle's period, a history: 0 <= P < 1, weights >= 0
// summing to 1), each n's binomial terms are formed once per fraction,
// outward from the mode by the ratio of neighbouring terms, and dropped
// where they fall below 1e-24; past the last term kept a fraction's
// acceptance probability is exactly 1, and once it is for every fraction the
// cost no longer changes with c. The costs agree with the engine's own
// AcceptProbability and expected-cost formula to about 1e-12 relative.
//
// Under a beta prior (a, b) the averages are closed forms: with B' = b - 1
// and BB(j; n) the beta-binomial probabilities of j in n for (a, B'),
//   mean of K1 E            = K1 N (a + b - 1) / (b - 1)
//   mean of K2 P E          = K2 N a / (b - 1)
//   mean of PA (K1 - K2 P) / Q
//       = (a + b - 1) / (b - 1) * sum over j <= c of BB(j; n) (K1 - K2 (a + j) / (a + b + n - 1)),
// each sum formed in long double from the largest term outward, so the costs
// carry only rounding (about 1e-15 relative; no quadrature).
//
// When sorting is the better extreme over fractions and the best plan costs
// no visibly more than it, the search is made again keeping every term a
// double holds (down to 1e-290), so that plans that tie with sorting to what
// the cost shows are ranked by what they truly cost. Both searches take only the sample sizes that
// a rough first search (fewer terms), with a bound on what the terms it leaves out can move a cost,
// leaves able to reach the best `top` (Reachable), or every size (Every: the same plans, for
// tests).
enum class Sizes { Reachable, Every };
PlanSearch FindPlans(const engine::SamplingScenario& scenario, const Prior& prior, int top,
                     Sizes among = Sizes::Reachable);

}  // namespace sampling
