#include "batch/double_plan.h"

#include <algorithm>
#include <cmath>

#include "batch/oc_models.h"

namespace batch {

namespace {

constexpr int kCounts = kDoubleAcceptLimit + 1;  // counts 0..kDoubleAcceptLimit

// Binomial masses of the counts 0..kDoubleAcceptLimit in a sample of n at p,
// from Q^n upward in long double (whose range keeps Q^n of any lot).
void LowMasses(int n, double p, long double* mass) {
    const long double q = 1.0L - p;
    mass[0] = std::pow(q, n);
    for (int k = 0; k + 1 < kCounts; ++k) {
        mass[k + 1] = k < n ? mass[k] * (n - k) / (k + 1) * p / q : 0.0L;
    }
}

}  // namespace

int DoubleStep(int lotSize) {
    return std::max(1, (lotSize - 1 + 999) / 1000);
}

DoubleSearch FindDoublePlan(const engine::SamplingScenario& s, const std::vector<double>& fractions,
                            const std::vector<double>& weights) {
    DoubleSearch result;
    const int lotSize = s.LotSize;
    const int step = DoubleStep(lotSize);
    const int sizes = (lotSize - 1) / step;  // sample sizes step, 2 step, .. sizes step
    const size_t count = fractions.size();
    long double sortCost = 0.0L;
    std::vector<double> weight(count);
    for (size_t f = 0; f < count; ++f) {
        const double q = 1.0 - fractions[f];
        weight[f] = weights[f] * (s.K1 - s.K2 * fractions[f]) / q;
        sortCost += weights[f] * s.K1 * static_cast<long double>(lotSize) / q;
    }
    // first[i][d][f]: weight times the mass of d in a first sample of
    // (i + 1) step; below[i][k][f]: the probability of at most k in a second
    // sample of (i + 1) step. Fractions innermost: the sums over them are
    // the inner loops.
    std::vector<double> first(static_cast<size_t>(sizes) * kCounts * count);
    std::vector<double> below(first.size());
    std::vector<long double> mass(kCounts);
    for (int i = 0; i < sizes; ++i) {
        for (size_t f = 0; f < count; ++f) {
            LowMasses((i + 1) * step, fractions[f], mass.data());
            long double cumulative = 0.0L;
            for (int k = 0; k < kCounts; ++k) {
                cumulative += mass[k];
                const size_t at = (static_cast<size_t>(i) * kCounts + k) * count + f;
                first[at] = static_cast<double>(weight[f] * mass[k]);
                below[at] = static_cast<double>(std::min(1.0L, cumulative));
            }
        }
    }
    double best = INFINITY;
    double both[kCounts][kCounts];    // both[d1][k]: sum over f of first[d1] below[k]
    double firstAccept[kCounts + 1];  // [c1 + 1]: sum over d1 <= c1 of first
    for (int i1 = 0; i1 < sizes; ++i1) {
        const int n1 = (i1 + 1) * step;
        const double* f1 = &first[static_cast<size_t>(i1) * kCounts * count];
        firstAccept[0] = 0.0;
        for (int d = 0; d < kCounts; ++d) {
            double sum = 0.0;
            for (size_t f = 0; f < count; ++f) sum += f1[d * count + f];
            firstAccept[d + 1] = firstAccept[d] + sum;
        }
        for (int i2 = 0; (i1 + 1) + (i2 + 1) <= sizes; ++i2) {
            const int n2 = (i2 + 1) * step;
            const int topAccept = std::min(kDoubleAcceptLimit, n1 + n2 - 1);
            const double* b2 = &below[static_cast<size_t>(i2) * kCounts * count];
            for (int d = 0; d <= topAccept; ++d) {
                for (int k = 0; d + k <= topAccept; ++k) {
                    double sum = 0.0;
                    const double* x = f1 + d * count;
                    const double* y = b2 + k * count;
                    for (size_t f = 0; f < count; ++f) sum += x[f] * y[f];
                    both[d][k] = sum;
                }
            }
            const double rest1 = lotSize - n1, rest2 = lotSize - n1 - n2;
            for (int c2 = 1; c2 <= topAccept; ++c2) {
                // going[j]: the weighted acceptance after the second sample of
                // the counts 0..j of the first, times what it spares.
                double going[kCounts + 1];
                going[0] = 0.0;
                for (int d = 0; d <= c2; ++d) going[d + 1] = going[d] + rest2 * both[d][c2 - d];
                // For each c1 the best r1: the largest going[r1] over
                // c1 + 2 <= r1 <= min(c2 + 1, n1).
                const int topR = std::min(c2 + 1, n1);
                double bestGoing = -INFINITY;
                int bestR = 0;
                for (int c1 = std::min(c2 - 1, topR - 2); c1 >= -1; --c1) {
                    const int r = c1 + 2;
                    if (r <= topR && (bestR == 0 || going[r] > bestGoing)) {
                        // r1 = r is the newest choice; the larger ones were
                        // considered for the c1 before.
                        bestGoing = going[r];
                        bestR = r;
                    }
                    const double saving = rest1 * firstAccept[c1 + 1] + bestGoing - going[c1 + 1];
                    const double cost = static_cast<double>(sortCost - saving);
                    ++result.Plans;
                    if (cost < best) {
                        best = cost;
                        result.Found = true;
                        result.Best = {n1, c1, bestR, n2, c2, cost};
                    }
                }
            }
        }
    }
    return result;
}

double DoublePlanExpectedCost(const engine::SamplingScenario& s,
                              const std::vector<double>& fractions,
                              const std::vector<double>& weights, const DoublePlan& plan) {
    long double sum = 0.0L;
    for (size_t f = 0; f < fractions.size(); ++f) {
        const double p = fractions[f];
        const long double q = 1.0L - p;
        const SampleCount one = SampleCount::Binomial(plan.n1, p);
        const SampleCount two = SampleCount::Binomial(plan.n2, p);
        const long double accept1 = one.AtMost(plan.c1);
        long double accept2 = 0.0L;
        for (int d = std::max(0, plan.c1 + 1); d < plan.r1; ++d) {
            accept2 += one.Mass(d) * static_cast<long double>(two.AtMost(plan.c2 - d));
        }
        const long double lot = s.LotSize;
        sum += weights[f] * (s.K1 * lot / q -
                             (s.K1 - s.K2 * p) / q *
                                 ((lot - plan.n1) * accept1 + (lot - plan.n1 - plan.n2) * accept2));
    }
    return static_cast<double>(sum);
}

}  // namespace batch
