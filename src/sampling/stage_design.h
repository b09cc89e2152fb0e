// Double and multiple sampling plans designed from two risk points: the
// K-stage plan of least average sample number at the AQL that meets the
// producer's and the consumer's risk.
//
// The plans searched (the "stage lines" of K stages): every stage draws the
// same n items. Before the last stage the cumulative numbers follow Wald's
// two lines of the slope s of the same two points, read at the end of each
// stage: with b_k = floor(s k n),
//     a_k = max(-1, b_k - below),   r_k = b_k + above     (k = 1 .. K-1),
// so that every stage goes on with the same band of counts around the line;
// the last stage decides with a_K = c, r_K = c + 1. Wald's sequential test is
// the test of least average sample at both risk points; these are its lines
// at the stage ends, closed by the last stage. For two stages they are every
// double plan of equal stage sizes.
#pragma once

#include <optional>

#include "sampling/design.h"
#include "sampling/multistage.h"
#include "sampling/oc_models.h"

namespace sampling {

// The stages a designed plan may have.
inline constexpr int kFewestDesignStages = 2;
inline constexpr int kMostDesignStages = 7;

// The search's time grows with about the 2.5th power of the acceptance
// numbers: points whose single plan needs a c above this (a few seconds'
// search) are not taken.
inline constexpr int kMostSingleAcceptance = 300;

// Wald's slope between the two points: ln(q1 / q2) / ln(p2 q1 / (p1 q2)) for
// the binomial and the hypergeometric, (p2 - p1) / ln(p2 / p1) for the
// Poisson.
double StageLineSlope(const TwoPointRisks& risks, Distribution kind);

// One plan of the space, or nothing when (n, below, above, c) leaves it:
// the whole numbers of the space are, with b_k as above,
//   n >= 1, K n <= the most items allowed (checked by the caller),
//   below <= b_(K-1) + 1 (more only repeats the plan with no acceptance before
//   the last stage), below + above >= 2, r_1 >= 1, r_k <= k n,
//   r_(K-1) - 1 <= c <= K n - 1, c >= 0.
std::optional<StagePlan> StageLinePlan(int stages, int n, double slope, int below, int above,
                                       int c);

struct StageDesign {
    bool Met = false;    // false: no plan of the space meets both points
    bool Found = false;  // a plan to show: the design, or the closest plan
    StagePlan Plan;
    int StageSize = 0, Below = 0, Above = 0;
    double Slope = 0.0;
    double PaAql = 0.0, PaRql = 0.0;    // from EvaluatePlan
    double AsnAql = 0.0, AsnRql = 0.0;  // items sampled per lot
    // The stage sizes searched: from the least at which the most powerful
    // test on K n items meets both points (no plan on as few can) to the most
    // the lot allows; the search ends early at the first n no smaller than the
    // least ASN found (ASN >= n).
    int LeastStageSize = 0, MostStageSize = 0;
    int LastStageSize = 0;  // the largest n searched before the search ended
    long PlansTried = 0;    // plans whose figures were formed
};

// The plan of least ASN at the AQL among the stage lines of `stages` stages
// with total K n <= maxSample that meet PA(AQL) >= 1 - alpha (the producer's
// risk compared in the tail) and PA(RQL) <= beta; ties go to the smaller n,
// then below, then above, then c. Not met: the closest shown is the plan of
// the largest stages with no acceptance before the last stage and the highest
// rejection numbers the space allows (nothing decided early gives up least of
// the test's power), with the least c that meets the AQL point. The search
// passes over plans only by bounds they cannot beat (stage_design.cpp says
// which), so it finds what trying every plan of the space finds. Expects
// stages 2..kMostDesignStages, 0 < AQL < RQL <= 1 and alpha, beta in (0, 1).
StageDesign DesignStages(const TwoPointRisks& risks, const OcModel& model, long maxSample,
                         int stages);

// Whether the most powerful test of the AQL against the RQL on `items` items
// (the randomized Neyman-Pearson test on their count) meets both risks: a
// plan of any stages that draws at most that many items is a test on them and
// no more powerful, so none meets them where it cannot.
bool MostPowerfulTestMeets(const TwoPointRisks& risks, const OcModel& model, long items);

}  // namespace sampling
