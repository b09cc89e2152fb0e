// Wald's sequential probability ratio test for the fraction nonconforming,
// item by item: after m items with d nonconforming, accept the lot when
// d <= -h1 + s m, reject it when d >= h2 + s m, and go on otherwise.
#pragma once

#include <optional>

namespace sampling {

struct SequentialRisks {
    double Aql = 0.0, Alpha = 0.0;  // p1 and the producer's risk
    double Rql = 0.0, Beta = 0.0;   // p2 and the consumer's risk
};

// The largest single sample the truncation is taken from.
inline constexpr int kMostSequentialSingle = 100000;

struct SequentialPlan {
    double H1 = 0.0, H2 = 0.0, S = 0.0;
    // The walk ends at Truncation items at the latest: there the lot is
    // accepted when d < the midline s m + (h2 - h1) / 2 and rejected
    // otherwise.
    int Truncation = 0;
};

// Wald's lines, with D = ln(p2 (1 - p1) / (p1 (1 - p2))):
//   h1 = ln((1 - alpha) / beta) / D, h2 = ln((1 - beta) / alpha) / D,
//   s = ln((1 - p1) / (1 - p2)) / D.
// Truncated at three times the n of the single binomial plan of the same
// two points (the usual rule: the walk rarely reaches it, and where it does
// the OC moves by little), at least 1.  Expects 0 < AQL < RQL < 1 and
// alpha, beta in (0, 1) with alpha + beta < 1.
SequentialPlan DesignSequential(const SequentialRisks& risks);

struct SequentialPoint {
    double PA = 0.0;
    double ASN = 0.0;
};

// The truncated walk's PA and average sample number at P, exactly: the
// distribution of the count over the items drawn, item by item, carried
// only over the counts that go on.  Expects h1, h2 > 0 and a truncation of
// at least 1.
SequentialPoint EvaluateSequential(const SequentialPlan& plan, double p);

// Wald's approximations of the untruncated test at P (the classical closed
// forms through the parameter theta); none where they do not apply (P = 0
// or 1 give PA 1 and 0 exactly and are returned so).
std::optional<SequentialPoint> WaldApproximation(const SequentialRisks& risks, double p);

}  // namespace sampling
