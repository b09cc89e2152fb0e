// The lot qualities read off a plan's operating characteristic: where PA
// falls to 0.95 (the producer's AQL point), 0.50 (the indifference point)
// and 0.10 (the consumer's LTPD point).
#pragma once

#include <functional>
#include <optional>

#include "sampling/multistage.h"
#include "sampling/oc_models.h"

namespace sampling {

// The P at which the plan's PA equals `pa` (0 < pa < 1).  Binomial and
// Poisson: PA falls continuously in P, and the root is found by bisection
// on [0, 1] to a bracket of 1e-13, so it is exact to about 1e-12; none when
// PA at P = 1 is still above `pa` (a Poisson plan of a small sample).
// Hypergeometric: PA is defined at whole numbers D of the lot's N items
// only and falls step by step in D, so there is no root between them: the
// answer is D / N for the least D whose PA is at most `pa`.
std::optional<double> QualityAtAcceptance(const StagePlan& plan, const OcModel& model, long lotSize,
                                          double pa);

struct CurvePoints {
    std::optional<double> P95, P50, P10;
};

// The P in [0, 1] at which a curve `pa` that falls continuously in P equals
// `target`, by bisection to a bracket of 1e-13; none when pa(1) is still
// above it.
std::optional<double> FallingRoot(const std::function<double(double)>& pa, double target);
// P at PA = 0.95, 0.50 and 0.10 of such a curve.
CurvePoints ReadFallingCurve(const std::function<double(double)>& pa);
CurvePoints ReadCurvePoints(const StagePlan& plan, const OcModel& model, long lotSize);

}  // namespace sampling
