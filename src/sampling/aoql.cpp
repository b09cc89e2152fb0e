#include "sampling/aoql.h"

#include <algorithm>
#include <cmath>

#include "sampling/peak.h"

namespace sampling {

namespace {

constexpr double kNoAcceptance = 1e-30;

constexpr int kBracketPoints = 256;

AoqlPoint Continuous(const StagePlan& plan, const OcModel& model, long lotSize) {
    const auto aoq = [&](double p) { return EvaluatePlan(plan, model, lotSize, p).AOQ; };
    // The top of the range where lots are still accepted.
    double top = 1.0;
    if (EvaluatePlan(plan, model, lotSize, 1.0).PA <= kNoAcceptance) {
        double low = 0.0;
        for (int k = 0; k < 200 && top - low > 1e-15; ++k) {
            const double mid = 0.5 * (low + top);
            (EvaluatePlan(plan, model, lotSize, mid).PA <= kNoAcceptance ? top : low) = mid;
        }
    }
    const Peak peak = FindPeak(aoq, 0.0, top, kBracketPoints, 1e-13);
    return {peak.Value, peak.At};
}

AoqlPoint Discrete(const StagePlan& plan, const OcModel& model, long lotSize) {
    const double n = static_cast<double>(lotSize);
    const auto aoq = [&](long d) { return EvaluatePlan(plan, model, lotSize, d / n).AOQ; };
    long top = lotSize;
    if (EvaluatePlan(plan, model, lotSize, 1.0).PA <= kNoAcceptance) {
        long low = 0;
        while (top - low > 1) {
            const long mid = low + (top - low) / 2;
            (EvaluatePlan(plan, model, lotSize, mid / n).PA <= kNoAcceptance ? top : low) = mid;
        }
    }
    const long step = std::max(1L, top / kBracketPoints);
    long best = 0;
    double bestValue = -1.0;
    for (long d = 0; d <= top; d += step) {
        const double v = aoq(d);
        if (v > bestValue) {
            bestValue = v;
            best = d;
        }
    }
    long a = std::max(0L, best - step), b = std::min(lotSize, best + step);
    while (b - a > 6) {
        const long m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
        if (aoq(m1) < aoq(m2)) {
            a = m1;
        } else {
            b = m2;
        }
    }
    AoqlPoint result{bestValue, best / n};
    for (long d = a; d <= b; ++d) {
        const double v = aoq(d);
        if (v > result.Aoql) result = {v, d / n};
    }
    return result;
}

}  // namespace

namespace {

// The hypergeometric's P is a whole number of items D: a ternary search on
// the integers of a bracket about the hint's D, as FindAoql's, and the last
// few compared directly.
template <typename Aoq>
bool HyperWithin(const Aoq& aoq, long hintD, double atHint, const OcModel& model, long lotSize,
                 double limit, double& hint, int n, int c) {
    const double lot = static_cast<double>(lotSize);
    const auto at = [&](long d) { return aoq(static_cast<double>(d) / lot); };
    long a = hintD / 2, b = std::min(lotSize, 2 * hintD + 1);
    while (a > 0 && at(a) >= atHint) a /= 2;
    while (b < lotSize && at(b) >= atHint) b = std::min(lotSize, 2 * b);
    while (b - a > 6) {
        const long m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
        const double f1 = at(m1), f2 = at(m2);
        if (f1 > limit || f2 > limit) {
            hint = (f1 > f2 ? m1 : m2) / lot;
            return false;
        }
        (f1 < f2 ? a : b) = f1 < f2 ? m1 : m2;
    }
    double best = atHint;
    for (long d = a; d <= b; ++d) {
        const double v = at(d);
        if (v > best) {
            best = v;
            hint = d / lot;
        }
    }
    if (best > limit) return false;
    if (best < limit * (1.0 - 1e-9)) return true;
    return FindAoql(StagePlan::Single(n, c), model, lotSize).Aoql <= limit;
}

}  // namespace

bool SingleAoqlWithin(int n, int c, const OcModel& model, long lotSize, double limit,
                      double& hint) {
    const double rest = static_cast<double>(lotSize - n) / static_cast<double>(lotSize);
    const bool hyper = model.Kind == Distribution::Hypergeometric;
    const double lot = static_cast<double>(lotSize);
    // AOQ of a single plan, as EvaluatePlan forms it; the hypergeometric's P
    // is a whole number of items.
    const auto aoq = [&](double p) {
        if (hyper) {
            p = static_cast<double>(model.Defectives(p)) / lot;
            const SampleCount count = model.First(n, p);
            const double shipped =
                static_cast<double>(model.Defectives(p)) * count.AtMost(c) - count.PartialMean(c);
            return std::max(0.0, shipped / lot);
        }
        return std::max(0.0, model.First(n, p).AtMost(c) * p * rest);
    };
    if (hint <= 0.0 || hint >= 1.0) hint = std::min(0.5, (c + 1.0) / n);
    const double atHint = aoq(hint);
    if (atHint > limit) return false;
    if (hyper)
        return HyperWithin(aoq, model.Defectives(hint), atHint, model, lotSize, limit, hint, n, c);
    // A bracket about the hint that holds the maximum: AOQ is below the
    // hint's value at both ends (the hint lies on the far side of one
    // otherwise, and the bracket widens that way).
    double a = hint / 2, b = std::min(1.0, hint * 2);
    while (a > 0.0 && aoq(a) >= atHint) a = a > 1e-300 ? a / 4 : 0.0;
    double fb = b < 1.0 ? aoq(b) : 0.0;
    while (b < 1.0 && fb >= atHint) {
        b = std::min(1.0, b * 2);
        fb = aoq(b);
    }
    GoldenSection<decltype(aoq)> golden(a, b, aoq);
    // AOQ is flat at its maximum: a bracket 1e-7 of P wide leaves it within
    // about 1e-14 of its value.
    double best = std::max({atHint, golden.F1, golden.F2});
    for (int k = 0; k < 200 && golden.B - golden.A > 1e-7 * golden.B; ++k) {
        if (golden.F1 > limit || golden.F2 > limit) {
            hint = golden.Best();
            return false;
        }
        golden.Step();
        best = std::max({best, golden.F1, golden.F2});
    }
    hint = golden.Best();
    if (best > limit) return false;
    if (best < limit * (1.0 - 1e-9)) return true;
    // Too close to call by the short search: as FindAoql finds it.
    return FindAoql(StagePlan::Single(n, c), model, lotSize).Aoql <= limit;
}

AoqlPoint FindAoql(const StagePlan& plan, const OcModel& model, long lotSize) {
    return model.Kind == Distribution::Hypergeometric ? Discrete(plan, model, lotSize)
                                                      : Continuous(plan, model, lotSize);
}

}  // namespace sampling
