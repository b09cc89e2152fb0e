#include "batch/design.h"

#include <algorithm>

#include "batch/aoql.h"
#include "batch/multistage.h"

namespace batch {

namespace {

double Accept(const OcModel& model, int n, int c, double p) {
    return model.First(n, p).AtMost(c);
}

// The least n in [low, high] for which `meets(n)` holds, given that it holds
// at high and, once it holds, for every larger n.
template <typename Meets>
int LeastSample(int low, int high, Meets&& meets) {
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (meets(mid)) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return high;
}

// Fills in the figures every design reports for (n, c).
void Describe(DesignedPlan& plan, const OcModel& model, long lotSize, double processAverage,
              double rql) {
    const SampleCount atAverage = model.First(plan.n, processAverage);
    plan.PaProcessAverage = atAverage.AtMost(plan.c);
    plan.Ati = plan.n + atAverage.Above(plan.c) * static_cast<double>(lotSize - plan.n);
    plan.PaRql = Accept(model, plan.n, plan.c, rql);
    const AoqlPoint limit = FindAoql(StagePlan::Single(plan.n, plan.c), model, lotSize);
    plan.Aoql = limit.Aoql;
    plan.AoqlAt = limit.At;
}

// The Dodge-Romig search shared by the LTPD and the AOQL design: for each c
// the least n for which `meets(n, c)` holds, the one of least ATI kept.
template <typename Meets>
DesignedPlan LeastInspection(double processAverage, const OcModel& model, long lotSize,
                             Meets&& meets) {
    DesignedPlan best;
    const int largest = static_cast<int>(lotSize - 1);
    for (int c = 0; c + 1 <= largest; ++c) {
        if (!meets(largest, c)) break;  // nor will any larger c
        const int n = LeastSample(c + 1, largest, [&](int m) { return meets(m, c); });
        if (best.Met && n >= best.Ati) break;
        const double ati =
            n + model.First(n, processAverage).Above(c) * static_cast<double>(lotSize - n);
        if (!best.Met || ati < best.Ati) {
            best.Met = true;
            best.n = n;
            best.c = c;
            best.Ati = ati;
        }
    }
    if (!best.Met) {
        // Nothing within the lot: the largest sample with c = 0 comes closest.
        best.n = largest;
        best.c = 0;
    }
    return best;
}

}  // namespace

DesignedPlan DesignTwoPoint(const TwoPointRisks& risks, const OcModel& model, long maxSample) {
    DesignedPlan closest;
    double closestRql = 2.0;
    int c = 0;
    for (long size = 1; size <= maxSample; ++size) {
        const int n = static_cast<int>(size);
        while (c < n && Accept(model, n, c, risks.Aql) < 1.0 - risks.Alpha) ++c;
        if (c >= n) continue;  // only accepting every lot meets the AQL
        const double paRql = Accept(model, n, c, risks.Rql);
        if (paRql < closestRql) {
            closestRql = paRql;
            closest.n = n;
            closest.c = c;
        }
        if (paRql <= risks.Beta) {
            closest.Met = true;
            break;
        }
    }
    if (closest.n > 0) {
        closest.PaAql = Accept(model, closest.n, closest.c, risks.Aql);
        closest.PaRql = Accept(model, closest.n, closest.c, risks.Rql);
        const long lot = model.Kind == Distribution::Hypergeometric ? model.LotSize
                                                                    : maxSample + 1;
        const AoqlPoint limit = FindAoql(StagePlan::Single(closest.n, closest.c), model, lot);
        closest.Aoql = limit.Aoql;
        closest.AoqlAt = limit.At;
    }
    return closest;
}

DesignedPlan DesignLtpd(double ltpd, double beta, double processAverage, const OcModel& model,
                        long lotSize) {
    DesignedPlan plan = LeastInspection(processAverage, model, lotSize, [&](int n, int c) {
        return Accept(model, n, c, ltpd) <= beta;
    });
    Describe(plan, model, lotSize, processAverage, ltpd);
    return plan;
}

DesignedPlan DesignAoql(double limit, double processAverage, const OcModel& model, long lotSize) {
    DesignedPlan plan = LeastInspection(processAverage, model, lotSize, [&](int n, int c) {
        return FindAoql(StagePlan::Single(n, c), model, lotSize).Aoql <= limit;
    });
    Describe(plan, model, lotSize, processAverage, processAverage);
    return plan;
}

}  // namespace batch
