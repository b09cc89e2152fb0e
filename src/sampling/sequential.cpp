#include "sampling/sequential.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sampling/design.h"
#include "sampling/oc_models.h"

namespace sampling {

SequentialPlan DesignSequential(const SequentialRisks& r) {
    SequentialPlan plan;
    const double d = std::log(r.Rql * (1 - r.Aql) / (r.Aql * (1 - r.Rql)));
    plan.H1 = std::log((1 - r.Alpha) / r.Beta) / d;
    plan.H2 = std::log((1 - r.Beta) / r.Alpha) / d;
    plan.S = std::log((1 - r.Aql) / (1 - r.Rql)) / d;
    const DesignedPlan single = DesignTwoPoint({r.Aql, r.Alpha, r.Rql, r.Beta},
                                               {Distribution::Binomial, 0}, kMostSequentialSingle);
    plan.Truncation = std::max(1, 3 * (single.n > 0 ? single.n : kMostSequentialSingle));
    return plan;
}

SequentialPoint EvaluateSequential(const SequentialPlan& plan, double p) {
    // going[d]: the probability that the walk is still on after m items
    // with d found.
    std::vector<long double> going{1.0L}, next;
    long double accepted = 0, asn = 0;
    const long double q = 1.0L - p;
    for (int m = 1; m <= plan.Truncation; ++m) {
        next.assign(going.size() + 1, 0.0L);
        for (size_t d = 0; d < going.size(); ++d) {
            next[d] += going[d] * q;
            next[d + 1] += going[d] * p;
        }
        const double acceptLine = -plan.H1 + plan.S * m, rejectLine = plan.H2 + plan.S * m;
        const bool last = m == plan.Truncation;
        const double midline = plan.S * m + (plan.H2 - plan.H1) / 2;
        long double ended = 0;
        for (size_t d = 0; d < next.size(); ++d) {
            const double count = static_cast<double>(d);
            const bool accept = last ? count < midline : count <= acceptLine;
            const bool reject = last ? !accept : count >= rejectLine;
            if (accept) accepted += next[d];
            if (accept || reject) {
                ended += next[d];
                next[d] = 0;
            }
        }
        asn += ended * m;
        // Counts past the rejection line never come back: trim the tail.
        while (next.size() > 1 && next.back() == 0) next.pop_back();
        going.swap(next);
    }
    return {static_cast<double>(accepted), static_cast<double>(asn)};
}

std::optional<SequentialPoint> WaldApproximation(const SequentialRisks& r, double p) {
    const double a = std::log((1 - r.Beta) / r.Alpha), b = std::log(r.Beta / (1 - r.Alpha));
    const double up = std::log(r.Rql / r.Aql), down = std::log((1 - r.Rql) / (1 - r.Aql));
    if (p <= 0.0) return SequentialPoint{1.0, -b / -down};
    if (p >= 1.0) return SequentialPoint{0.0, a / up};
    // P(theta) = (1 - e^(theta down)) / (e^(theta up) - e^(theta down)),
    // falling in theta from 1 (theta -> -inf) to 0; PA(theta) =
    // (e^(theta a) - 1) / (e^(theta a) - e^(theta b)).
    const auto fraction = [&](double t) {
        if (std::fabs(t) < 1e-9) return -down / (up - down);  // the limit: the slope s
        return -std::expm1(t * down) / (std::exp(t * up) - std::exp(t * down));
    };
    double low = -60, high = 60;  // fraction(low) > p > fraction(high)
    if (!(fraction(low) > p && fraction(high) < p)) return std::nullopt;
    for (int k = 0; k < 200 && high - low > 1e-14; ++k) {
        const double mid = 0.5 * (low + high);
        (fraction(mid) > p ? low : high) = mid;
    }
    const double t = 0.5 * (low + high);
    SequentialPoint point;
    point.PA =
        std::fabs(t) < 1e-9 ? a / (a - b) : std::expm1(t * a) / (std::exp(t * a) - std::exp(t * b));
    const double drift = p * up + (1 - p) * down;
    // At the slope the drift vanishes: ASN = -a b / (up (-down)).
    point.ASN = std::fabs(drift) < 1e-12 ? -a * b / (up * -down)
                                         : (point.PA * b + (1 - point.PA) * a) / drift;
    return point;
}

}  // namespace sampling
