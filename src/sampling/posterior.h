// A Bayesian look at one lot: P given a beta prior and a sample of n items
// holding d nonconforming ones, and, for a lot of N items, the nonconforming
// items left in its N - n uninspected ones.
#pragma once

#include <optional>
#include <vector>

namespace sampling {

struct PosteriorQuestion {
    int SampleSize = 0;    // n >= 1
    int Found = 0;         // d, 0..n
    double A = 0, B = 0;   // the prior beta(A, B), A, B > 0
    long LotSize = 0;      // N > n; 0: no lot
    std::optional<double> Aql, Rql;
    std::vector<long> AtMost;  // counts of the remainder asked about
};

struct PosteriorAnswer {
    // P given the sample: beta(A + d, B + n - d).
    double A = 0, B = 0;
    double Mean = 0;
    double Low = 0, High = 0;  // the equal-tailed 95% interval
    std::optional<double> AtMostAql, AtLeastRql;
    // The remainder's nonconforming items X given the sample: the
    // beta-binomial of N - n items with the posterior's A and B.
    long Remaining = 0;  // 0: no lot
    double RemainingMean = 0;
    long RemainingLow = 0, RemainingHigh = 0;  // the 2.5% and 97.5% quantiles
    std::vector<double> RemainingAtMost;       // P(X <= k) for each k asked
};

// The posterior's quantiles by inverting the regularized incomplete beta
// (Boost.Math, to full double precision); the remainder's from its masses
// (SampleCount::BetaBinomial).  Expects the ranges above.
PosteriorAnswer AnswerPosterior(const PosteriorQuestion& question);

// The probability of at most k of the remainder, for k = 0..most (its CSV).
std::vector<double> RemainingDistribution(const PosteriorAnswer& answer, long most);

}  // namespace sampling
