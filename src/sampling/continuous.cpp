/*
 * Evaluates CSP-1, chain and skip-lot plans from closed formulas, with no state kept between
 * calls. Csp1Aoql maximises the Aoq that EvaluateCsp1 gives over P. DesignCsp1 bisects on
 * Csp1Aoql, so each of its steps costs a whole peak search.
 */
#include "sampling/continuous.h"

#include <algorithm>
#include <cmath>

#include "sampling/peak.h"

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
    // Multiplied through by q^i, so a q^i that underflows to 0 gives share 0 and Afi 1 instead of
    // an infinite u. With f = 0.1 and q^i = 0.5, share is 0.5 / 0.55 = 0.909 and Afi 0.182.
    const double share = qi / (f + (1 - f) * qi);  // v / (u + v)
    point.Pa = share;
    point.Afi = 1 - (1 - f) * share;
    point.Aoq = p * (1 - f) * share;
    return point;
}

CspLimit Csp1Aoql(long i, double f) {
    const auto aoq = [&](double p) { return EvaluateCsp1(i, f, p).Aoq; };
    const Peak peak = FindPeak(aoq, 0.0, 1.0, 2048, 1e-13, 1000);
    return {peak.Value, peak.At};
}

long DesignCsp1(double limit, double f, long most) {
    if (Csp1Aoql(most, f).Aoql > limit) return 0;
    // good has met the limit already; bad = 0 is a sentinel that is never evaluated.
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
