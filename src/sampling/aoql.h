// The average outgoing quality limit of a plan: the largest AOQ over all lot
// qualities, found by a search that converges on the maximum rather than
// reading it off a table.
#pragma once

#include "sampling/multistage.h"
#include "sampling/oc_models.h"

namespace sampling {

struct AoqlPoint {
    double Aoql = 0.0;  // the maximum of AOQ(P)
    double At = 0.0;    // the P where it is reached
};

// Binomial and Poisson: P runs over [0, 1]. The search first finds where PA
// has fallen below 1e-30 (bisection), lays 256 points over [0, there],
// and refines between the neighbours of the best of them by golden-section
// search until the bracket is 1e-13 wide. AOQ of a single plan is
// log-concave in P (P times a beta survival function), so the bracket holds
// the one maximum and the value found is within 1e-12 of it; a plan of several
// stages is searched the same way.
// Hypergeometric: P = D / N, so the maximum is taken over the whole numbers
// D = 0..N: the same bracketing on D, then ternary search on the integers of
// the bracket, and the last few integers compared directly.
AoqlPoint FindAoql(const StagePlan& plan, const OcModel& model, long lotSize);

// Whether the single plan (n, c) has an AOQL of at most `limit`, as FindAoql
// would find it, for a search that asks it of many neighbouring plans. AOQ
// of a single plan has one maximum, so a plan whose AOQ at `hint` (the
// maximum's P of a neighbour) already exceeds the limit fails at once; any
// other is searched by golden section from there, to the width that
// decides (the hypergeometric's whole numbers of items by ternary search, as
// FindAoql's), and FindAoql settles only a maximum within 1e-9 of the limit.
// `hint` is updated to where this plan's maximum lies.
bool SingleAoqlWithin(int n, int c, const OcModel& model, long lotSize, double limit, double& hint);

}  // namespace sampling
