#include "sampling/aoql.h"

#include <algorithm>
#include <cmath>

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
    int best = 0;
    double bestValue = -1.0;
    for (int k = 0; k <= kBracketPoints; ++k) {
        const double v = aoq(top * k / kBracketPoints);
        if (v > bestValue) {
            bestValue = v;
            best = k;
        }
    }
    double a = top * std::max(0, best - 1) / kBracketPoints;
    double b = top * std::min(kBracketPoints, best + 1) / kBracketPoints;
    AoqlPoint result{bestValue, top * best / kBracketPoints};
    // Golden-section search for the maximum in [a, b].
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double x1 = b - ratio * (b - a), x2 = a + ratio * (b - a);
    double f1 = aoq(x1), f2 = aoq(x2);
    for (int k = 0; k < 300 && b - a > 1e-13; ++k) {
        if (f1 < f2) {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a + ratio * (b - a);
            f2 = aoq(x2);
        } else {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = b - ratio * (b - a);
            f1 = aoq(x1);
        }
    }
    for (const auto& [x, f] : {std::pair{x1, f1}, std::pair{x2, f2}}) {
        if (f > result.Aoql) result = {f, x};
    }
    return result;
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

AoqlPoint FindAoql(const StagePlan& plan, const OcModel& model, long lotSize) {
    return model.Kind == Distribution::Hypergeometric ? Discrete(plan, model, lotSize)
                                                      : Continuous(plan, model, lotSize);
}

}  // namespace sampling
