#include "sampling/continuous.h"

#include <algorithm>
#include <cmath>

namespace sampling {

CspPoint EvaluateCsp1(long i, double f, double p) {
    CspPoint point;
    if (p <= 0.0) {
        // Nothing nonconforming: the sampling phase never ends.
        point.Afi = f;
        point.Pa = 1.0;
        return point;
    }
    // q^i in logs: i may be large and q small.
    const double qi = p >= 1.0 ? 0.0 : std::exp(static_cast<double>(i) * std::log1p(-p));
    const double share = qi / (f + (1 - f) * qi);  // v / (u + v)
    point.Pa = share;
    point.Afi = 1 - (1 - f) * share;
    point.Aoq = p * (1 - f) * share;
    return point;
}

CspLimit Csp1Aoql(long i, double f) {
    const auto aoq = [&](double p) { return EvaluateCsp1(i, f, p).Aoq; };
    constexpr int kGrid = 2048;
    int best = 0;
    double bestValue = -1;
    for (int k = 0; k <= kGrid; ++k) {
        const double v = aoq(static_cast<double>(k) / kGrid);
        if (v > bestValue) {
            bestValue = v;
            best = k;
        }
    }
    double a = std::max(0, best - 1) / static_cast<double>(kGrid);
    double b = std::min(kGrid, best + 1) / static_cast<double>(kGrid);
    constexpr double kRatio = 0.6180339887498949;
    double x1 = b - kRatio * (b - a), x2 = a + kRatio * (b - a);
    double f1 = aoq(x1), f2 = aoq(x2);
    while (b - a > 1e-13) {
        if (f1 < f2) {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a + kRatio * (b - a);
            f2 = aoq(x2);
        } else {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = b - kRatio * (b - a);
            f1 = aoq(x1);
        }
    }
    CspLimit limit;
    limit.At = f1 > f2 ? x1 : x2;
    limit.Aoql = std::max({f1, f2, bestValue});
    return limit;
}

long DesignCsp1(double limit, double f, long most) {
    if (Csp1Aoql(most, f).Aoql > limit) return 0;
    long bad = 0, good = most;
    while (good - bad > 1) {
        const long mid = bad + (good - bad) / 2;
        (Csp1Aoql(mid, f).Aoql <= limit ? good : bad) = mid;
    }
    return good;
}

double ChainAccept(int n, long i, double p) {
    if (p <= 0.0) return 1.0;
    if (p >= 1.0) return 0.0;
    const double p0 = std::exp(n * std::log1p(-p));
    const double p1 = n * p * std::exp((n - 1) * std::log1p(-p));
    return p0 + p1 * std::exp(static_cast<double>(i) * std::log(p0));
}

SkipLotPoint SkipLot(double reference, long i, double f) {
    const double pi = std::pow(reference, static_cast<double>(i));
    const double den = f + (1 - f) * pi;
    return {(f * reference + (1 - f) * pi) / den, f / den};
}

}  // namespace sampling
