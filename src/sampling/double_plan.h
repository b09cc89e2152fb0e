// The cheapest double sampling plan in the cost model of the single-plan
// search: draw n1, accept with at most c1 nonconforming items, reject with r1
// or more, otherwise draw n2 more and accept with at most c2 in both samples.
// Per lot at P, with PA1 and PA2 the probabilities of acceptance after the
// first and after the second sample (binomial):
//   K1 E - (K1 - K2 P) / Q ((N - n1) PA1 + (N - n1 - n2) PA2),
// the single plan's formula with each acceptance sparing the uninspected rest.
#pragma once

#include <vector>

#include "engine/scenario.h"
#include "sampling/prior.h"

namespace sampling {

struct DoublePlan {
    int n1 = 0, c1 = 0, r1 = 0, n2 = 0, c2 = 0;
    double ExpectedCost = 0.0;
};

// The space searched, bounded so that a lot of any size and any number of
// fractions takes seconds: n1, n2 >= 1 with n1 + n2 <= N - 1, both in steps of
// ceil((N - 1) / S) for S sizes (DoubleStep); -1 <= c1 < c2 <= C, where C is
// the best single plan's c + 4 within 10..40 (DoubleAcceptLimit), so that
// the double plans reach past the single plan they are set against;
// c1 + 2 <= r1 <= min(c2 + 1, n1) (a first sample must leave counts that go
// on, and a count that can no longer be accepted is rejected at once: in this
// cost model a rejected lot costs the same whenever it is rejected).
inline constexpr int kDoubleAcceptFloor = 10;
inline constexpr int kRefinements = 64;
inline constexpr double kMostWidening = 6.0;
inline constexpr int kDoubleAcceptCeiling = 40;
int DoubleAcceptLimit(int bestSingleC);

// The time goes with S^2 F (C + 1)^2 for F fractions, and the tables take
// S F (C + 1) numbers: S = min(1000, sqrt(1.1e10 / (F (C + 1)^2)),
// 4e6 / (F (C + 1))). Under a beta prior (fractions = 0) it goes with
// S^2 (C + 1)^3 / 6: S = min(1000, sqrt(2e9 / ((C + 1)^3 / 6))). Steps of 1 up
// to N = 1001 for C = 10 and F <= 90.
int DoubleStep(int lotSize, size_t fractions, int acceptLimit);

struct DoubleSearch {
    bool Found = false;  // false: the lot is too small for any double plan
    DoublePlan Best;
    int Step = 1;          // of n1 and n2 (DoubleStep) in the last space searched
    int StartLimit = 0;    // the acceptance limit C first searched
    int AcceptLimit = 0;   // the limit of the last space searched (>= StartLimit)
    bool Refined = false;  // every n1, n2 within a step of the best was priced
    // Plans of the spaces searched (of a widened space, those within the
    // first limit are counted, not priced again).
    long long Plans = 0;
};

// Over the cycle's period or a history (0 <= P < 1 for every fraction,
// weights summing to 1), or in closed form under a beta prior (a > 0,
// b > 1): the beta-binomial terms of the single-plan search for the total
// count of both samples, split between them hypergeometrically. K1, K2 and
// N are the scenario's.
//
// Where the best plan's c2 is the limit C, a plan beyond the edge may cost
// less: the space is searched once more, in the first space's steps of n1
// and n2 (a coarser step loses more than the wider C gains), with C as
// large as kMostWidening times the first search's work allows (a search of
// limit C' costs about ((C' + 1) / (C + 1))^2 times one of C, C counted from
// kDoubleAcceptFloor), up to kDoubleAcceptCeiling. Then, when the sizes
// went in steps, every n1 and n2 within a step of the best plan's is priced
// one by one, and again about each better plan so found, up to
// kRefinements times. `step` > 0 sets the step of the sizes (for tests); 0
// takes DoubleStep's.
DoubleSearch FindDoublePlan(const engine::SamplingScenario& scenario, const Prior& prior,
                            int acceptLimit, int step = 0);

}  // namespace sampling
