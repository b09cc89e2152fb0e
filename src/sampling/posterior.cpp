/*
 * Updates a beta prior with a sample's counts and reads the mean, the interval and the tail
 * probabilities off the resulting beta distribution. When a lot is given, the same two parameters
 * go on to a beta-binomial table of running sums, which answers the questions about the
 * uninspected items. The CSV function rebuilds that table from the answer alone, so it needs an
 * answer that AnswerPosterior has filled in.
 */
#include "sampling/posterior.h"

#include <algorithm>
#include <boost/math/special_functions/beta.hpp>

#include "sampling/oc_models.h"

namespace sampling {

namespace {

// The least k with P(X <= k) >= q, over the cumulative masses.
long Quantile(const std::vector<long double>& cumulative, long double q) {
    // The binary search relies on sums that never fall: over 0.6, 0.9, 1.0 the 0.975 quantile is k
    // = 2.
    const auto at = std::lower_bound(cumulative.begin(), cumulative.end(), q);
    // Rounding can leave the last sum just below q; the largest count then stands in.
    return at == cumulative.end() ? static_cast<long>(cumulative.size()) - 1
                                  : static_cast<long>(at - cumulative.begin());
}

std::vector<long double> Cumulative(long n, double a, double b) {
    const std::vector<long double> mass = SampleCount::BetaBinomial(static_cast<int>(n), a, b).Masses(n);
    std::vector<long double> sum(mass.size());
    long double running = 0;
    // Rounding must not carry a probability above 1.
    for (size_t k = 0; k < mass.size(); ++k) sum[k] = std::min(1.0L, running += mass[k]);
    return sum;
}

}  // namespace

PosteriorAnswer AnswerPosterior(const PosteriorQuestion& q) {
    PosteriorAnswer r;
    // With a beta(1, 1) prior, 2 found in 50 give A = 3, B = 49 and a mean of 3 / 52, about 0.058.
    r.A = q.A + q.Found;
    r.B = q.B + (q.SampleSize - q.Found);
    r.Mean = r.A / (r.A + r.B);
    r.Low = boost::math::ibeta_inv(r.A, r.B, 0.025);
    r.High = boost::math::ibeta_inv(r.A, r.B, 0.975);
    if (q.Aql) r.AtMostAql = boost::math::ibeta(r.A, r.B, *q.Aql);
    if (q.Rql) r.AtLeastRql = boost::math::ibetac(r.A, r.B, *q.Rql);
    if (q.LotSize > 0) {
        r.Remaining = q.LotSize - q.SampleSize;
        r.RemainingMean = static_cast<double>(r.Remaining) * r.Mean;
        const std::vector<long double> cumulative = Cumulative(r.Remaining, r.A, r.B);
        r.RemainingLow = Quantile(cumulative, 0.025L);
        r.RemainingHigh = Quantile(cumulative, 0.975L);
        for (long k : q.AtMost) {
            r.RemainingAtMost.push_back(
                k >= r.Remaining ? 1.0 : static_cast<double>(cumulative[static_cast<size_t>(k)]));
        }
    }
    return r;
}

std::vector<double> RemainingDistribution(const PosteriorAnswer& answer, long most) {
    const std::vector<long double> cumulative = Cumulative(answer.Remaining, answer.A, answer.B);
    std::vector<double> out;
    // Stops at the last possible count, so the result may hold fewer than most + 1 entries.
    for (long k = 0; k <= std::min(most, answer.Remaining); ++k)
        out.push_back(static_cast<double>(cumulative[static_cast<size_t>(k)]));
    return out;
}

}  // namespace sampling
