// The posterior of a lot against exact sums: with whole prior parameters
// the beta's distribution function and the beta-binomial's masses are
// finite sums of fractions.
#include "sampling/posterior.h"

#include <gtest/gtest.h>

#include "sampling/exact.h"

namespace {

using exact::Rational;

// I_x(a, b) for whole a, b: the binomial tail sum of a + b - 1 trials.
Rational IncompleteBeta(long a, long b, const Rational& x) {
    Rational sum = 0;
    const long m = a + b - 1;
    for (long j = a; j <= m; ++j) sum += exact::BinomialMass(m, j, x);
    return sum;
}

// P(X <= k) for X beta-binomial(r, a, b), whole a and b.
Rational BetaBinomialAtMost(long r, long a, long b, long k) {
    Rational sum = 0;
    for (long j = 0; j <= k; ++j) {
        sum += Rational(exact::Choose(r, j)) * exact::BetaFunction(j + a, r - j + b) /
               exact::BetaFunction(a, b);
    }
    return sum;
}

TEST(Posterior, AgreesWithExactSums) {
    const struct {
        int n, d;
        long a, b, lot;
        Rational aql, rql;
    } cases[] = {
        {50, 2, 1, 19, 120, exact::Fraction(1, 50), exact::Fraction(1, 10)},
        {20, 0, 1, 1, 60, exact::Fraction(1, 100), exact::Fraction(1, 20)},
        {10, 7, 2, 3, 40, exact::Fraction(1, 5), exact::Fraction(3, 5)},
    };
    for (const auto& c : cases) {
        sampling::PosteriorQuestion q;
        q.SampleSize = c.n;
        q.Found = c.d;
        q.A = static_cast<double>(c.a);
        q.B = static_cast<double>(c.b);
        q.LotSize = c.lot;
        q.Aql = exact::ToDouble(c.aql);
        q.Rql = exact::ToDouble(c.rql);
        q.AtMost = {0, 3, 10};
        const sampling::PosteriorAnswer r = sampling::AnswerPosterior(q);
        const long a = c.a + c.d, b = c.b + c.n - c.d;
        EXPECT_EQ(r.A, a);
        EXPECT_EQ(r.B, b);
        EXPECT_NEAR(r.Mean, exact::ToDouble(Rational(a) / (a + b)), 1e-15);
        EXPECT_NEAR(*r.AtMostAql, exact::ToDouble(IncompleteBeta(a, b, c.aql)), 1e-14) << c.n;
        EXPECT_NEAR(*r.AtLeastRql, exact::ToDouble(1 - IncompleteBeta(a, b, c.rql)), 1e-14)
            << c.n;
        // The interval's ends put 2.5% on either side.
        EXPECT_NEAR(exact::ToDouble(IncompleteBeta(a, b, Rational(r.Low))), 0.025, 1e-13);
        EXPECT_NEAR(exact::ToDouble(IncompleteBeta(a, b, Rational(r.High))), 0.975, 1e-13);
        // The remainder: its mean, the quantiles as the least counts reaching
        // 2.5% and 97.5%, and each P(X <= k) asked.
        const long rest = c.lot - c.n;
        EXPECT_NEAR(r.RemainingMean, exact::ToDouble(Rational(rest * a) / (a + b)), 1e-12);
        for (size_t k = 0; k < q.AtMost.size(); ++k) {
            EXPECT_NEAR(r.RemainingAtMost[k],
                        exact::ToDouble(BetaBinomialAtMost(rest, a, b, q.AtMost[k])), 1e-13);
        }
        const auto at = [&](long k) { return BetaBinomialAtMost(rest, a, b, k); };
        EXPECT_GE(at(r.RemainingLow), exact::Fraction(25, 1000)) << c.n;
        if (r.RemainingLow > 0) {
            EXPECT_LT(at(r.RemainingLow - 1), exact::Fraction(25, 1000));
        }
        EXPECT_GE(at(r.RemainingHigh), exact::Fraction(975, 1000)) << c.n;
        if (r.RemainingHigh > 0) {
            EXPECT_LT(at(r.RemainingHigh - 1), exact::Fraction(975, 1000));
        }
    }
}

}  // namespace
