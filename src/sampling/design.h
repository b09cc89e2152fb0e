// Designing a single sampling plan from requirements: the two-point design
// on the producer's and the consumer's risk, and the plans of least average
// total inspection at the process average under an LTPD or an AOQL.
#pragma once

#include "sampling/oc_models.h"

namespace sampling {

struct DesignedPlan {
    bool Met = false;  // false: no plan within the lot meets the requirement; the
                       // figures are those of the closest plan found
    int n = 0;
    int c = 0;
    double PaAql = 0.0;             // two-point: PA at the AQL
    double PaRql = 0.0;             // PA at the RQL (the LTPD)
    double PaProcessAverage = 0.0;  // Dodge-Romig: PA at the process average
    double Ati = 0.0;               // Dodge-Romig: n + (1 - PA)(N - n) at the process average
    double Aoql = 0.0;
    double AoqlAt = 0.0;
};

struct TwoPointRisks {
    double Aql = 0.0, Alpha = 0.0;  // 1 - PA(AQL) <= alpha, in the tail
    double Rql = 0.0, Beta = 0.0;   // PA(RQL) <= beta
};

// The plan of least n with PA(AQL) >= 1 - alpha and PA(RQL) <= beta, and for
// that n the least c. For each c = 0, 1, ... the range of n that meets the
// AQL and the least n that meets the RQL are found by galloping and bisection
// (PA falls with n and grows with c); the first c whose ranges meet is the
// design (see design.cpp). n runs to maxSample (the lot size - 1;
// the binomial and Poisson need no lot and take what they are given). Expects
// 0 < AQL < RQL <= 1 and alpha, beta in (0, 1). Not met: the plan of least
// PA(RQL) among those that meet the AQL, over every c (each c's largest n
// that meets the AQL, until that n is maxSample).
DesignedPlan DesignTwoPoint(const TwoPointRisks& risks, const OcModel& model, long maxSample);

// The two-point design on nonconformities per unit: the sample's count is
// Poisson with mean n u and may exceed n, so c is not bounded by n.  For
// each n = 1 .. maxSample the least c that meets the AQL (which only grows
// with n, so it is carried from one n to the next) gives the least PA at
// the RQL any c of that n can: the first n where it meets the RQL is the
// design.  Not met: of those plans, the one of least PA at the RQL.
// Expects 0 < AQL < RQL and alpha, beta in (0, 1).
DesignedPlan DesignOnCounts(const TwoPointRisks& risks, long maxSample);

// Dodge-Romig, LTPD: least ATI at the process average subject to PA(LTPD) <=
// beta. For each c the least n with PA(LTPD) <= beta is the best n of that
// c, as ATI only grows with n; it only grows with c, so it is galloped up to
// from the last c's, then bisected (PA falls with n). c runs up from 0 until
// that n is no smaller than the best ATI found, which no larger c can then
// beat (ATI >= n).
DesignedPlan DesignLtpd(double ltpd, double beta, double processAverage, const OcModel& model,
                        long lotSize);

// Dodge-Romig, AOQL: least ATI at the process average subject to the plan's
// AOQL <= limit, in the same way (the AOQL too falls with n), each plan's
// AOQL decided from its neighbour's (SingleAoqlWithin).
DesignedPlan DesignAoql(double limit, double processAverage, const OcModel& model, long lotSize);

}  // namespace sampling
