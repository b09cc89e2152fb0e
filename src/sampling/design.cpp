#include "sampling/design.h"

#include <algorithm>

#include "sampling/aoql.h"
#include "sampling/multistage.h"

namespace sampling {

namespace {

double Accept(const OcModel& model, int n, int c, double p) {
    return model.First(n, p).AtMost(c);
}

// The least n in [low, high] for which `meets(n)` holds, given that it holds
// at high and, once it holds, for every larger n: galloping up from low,
// then bisection, so a search that starts near its answer is short.
template <typename Meets>
int LeastSample(int low, int high, Meets&& meets) {
    int bad = low - 1, good = high;
    for (long step = 1; bad + step < good; step *= 2) {
        const int probe = static_cast<int>(bad + step);
        if (meets(probe)) {
            good = probe;
            break;
        }
        bad = probe;
    }
    while (good - bad > 1) {
        const int mid = bad + (good - bad) / 2;
        (meets(mid) ? good : bad) = mid;
    }
    return good;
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
// the least n for which `meets(n, c, hint)` holds, the one of least ATI
// kept. That n only grows with c (PA, and with it the AOQL, grows with c),
// so each search starts from the last one's n. `hint` carries what one call
// learnt for the next (the AOQL's P), one for the largest n and one for the
// search.
template <typename Meets>
DesignedPlan LeastInspection(double processAverage, const OcModel& model, long lotSize,
                             Meets&& meets) {
    DesignedPlan best;
    const int largest = static_cast<int>(lotSize - 1);
    double largestHint = 0.0, hint = 0.0;
    int from = 1;
    for (int c = 0; c + 1 <= largest; ++c) {
        if (!meets(largest, c, largestHint)) break;  // nor will any larger c
        const int n =
            LeastSample(std::max(c + 1, from), largest, [&](int m) { return meets(m, c, hint); });
        from = n;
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
    // For a given c, PA falls as n grows: the n that meet the AQL are
    // c + 1 .. A(c), those that meet the RQL R(c) .. on, and (n, c) works
    // for R(c) <= n <= A(c). Both only grow with c (PA grows with c), so the
    // first c with R(c) <= A(c) gives the least n, R(c), and no smaller c
    // works there (it already fails the AQL). Each is found from the last by
    // galloping, then bisection.
    const long top = maxSample;
    // The producer's risk compared in the tail, formed directly: 1 - PA near
    // 1 would round a risk below about 1e-16 away.
    const auto meetsAql = [&](long n, int c) {
        return model.First(static_cast<int>(n), risks.Aql).Above(c) <= risks.Alpha;
    };
    const auto meetsRql = [&](long n, int c) {
        return Accept(model, static_cast<int>(n), c, risks.Rql) <= risks.Beta;
    };
    // The last n from `from` on for which `holds` (true, then false) is
    // true, or from - 1.
    const auto lastTrue = [&](long from, auto&& holds) {
        if (from > top || !holds(from)) return from - 1;
        long good = from, step = 1;
        long bad = top + 1;
        while (good + step <= top) {
            if (!holds(good + step)) {
                bad = good + step;
                break;
            }
            good += step;
            step *= 2;
        }
        if (bad == top + 1 && holds(top)) return top;
        if (bad == top + 1) bad = top;
        while (bad - good > 1) {
            const long mid = good + (bad - good) / 2;
            (holds(mid) ? good : bad) = mid;
        }
        return good;
    };
    DesignedPlan closest;
    double closestRql = 2.0;
    long lastAql = 0, lastRql = 0;
    // Once no larger c can meet the RQL within the samples allowed, the
    // search goes on for the closest plan only: the plan of each c that
    // meets the AQL with the least PA at the RQL (its largest n). It ends
    // when that n is the largest allowed: from there a larger c only raises
    // PA at the RQL.
    bool rqlOutOfReach = false;
    for (int c = 0; c + 1 <= top; ++c) {
        const long low = c + 1;
        const long aqlEnd =
            lastTrue(std::max(lastAql, low), [&](long n) { return meetsAql(n, c); });
        lastAql = std::max(lastAql, aqlEnd);
        // R(c): one past the last n that fails the RQL.
        const long rqlStart =
            rqlOutOfReach
                ? top + 1
                : lastTrue(std::max(lastRql, low), [&](long n) { return !meetsRql(n, c); }) + 1;
        lastRql = rqlStart;
        if (aqlEnd >= low) {
            // The AQL's largest n is the plan of this c with the least PA at the RQL.
            const double paRql = Accept(model, static_cast<int>(aqlEnd), c, risks.Rql);
            if (paRql < closestRql) {
                closestRql = paRql;
                closest.n = static_cast<int>(aqlEnd);
                closest.c = c;
            }
        }
        if (rqlStart > top) {
            // Nor will any larger c meet the RQL.
            rqlOutOfReach = true;
            if (aqlEnd >= top) break;
            continue;
        }
        if (rqlStart <= aqlEnd) {
            closest.Met = true;
            closest.n = static_cast<int>(rqlStart);
            closest.c = c;
            break;
        }
    }
    if (closest.n > 0) {
        closest.PaAql = Accept(model, closest.n, closest.c, risks.Aql);
        closest.PaRql = Accept(model, closest.n, closest.c, risks.Rql);
        const long lot = model.Kind == Distribution::Hypergeometric ? model.LotSize : maxSample + 1;
        const AoqlPoint limit = FindAoql(StagePlan::Single(closest.n, closest.c), model, lot);
        closest.Aoql = limit.Aoql;
        closest.AoqlAt = limit.At;
    }
    return closest;
}

DesignedPlan DesignOnCounts(const TwoPointRisks& risks, long maxSample) {
    const OcModel poisson{Distribution::Poisson, 0};
    DesignedPlan best;
    double closestRql = 2.0;
    long c = 0;
    for (long n = 1; n <= maxSample; ++n) {
        const SampleCount atAql = poisson.First(static_cast<int>(n), risks.Aql);
        while (atAql.Above(c) > risks.Alpha) ++c;
        const double paRql = poisson.First(static_cast<int>(n), risks.Rql).AtMost(c);
        if (paRql < closestRql) {
            closestRql = paRql;
            best.n = static_cast<int>(n);
            best.c = static_cast<int>(c);
        }
        if (paRql <= risks.Beta) {
            best.Met = true;
            break;
        }
    }
    best.PaAql = poisson.First(best.n, risks.Aql).AtMost(best.c);
    best.PaRql = poisson.First(best.n, risks.Rql).AtMost(best.c);
    return best;
}

DesignedPlan DesignLtpd(double ltpd, double beta, double processAverage, const OcModel& model,
                        long lotSize) {
    DesignedPlan plan = LeastInspection(processAverage, model, lotSize, [&](int n, int c, double&) {
        return Accept(model, n, c, ltpd) <= beta;
    });
    Describe(plan, model, lotSize, processAverage, ltpd);
    return plan;
}

DesignedPlan DesignAoql(double limit, double processAverage, const OcModel& model, long lotSize) {
    DesignedPlan plan =
        LeastInspection(processAverage, model, lotSize, [&](int n, int c, double& hint) {
            return SingleAoqlWithin(n, c, model, lotSize, limit, hint);
        });
    Describe(plan, model, lotSize, processAverage, processAverage);
    return plan;
}

}  // namespace sampling
