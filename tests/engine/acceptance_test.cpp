/*
 * Checks the binomial functions against results computed another way. BinomialCdf sums the terms
 * in long double and is the reference for AcceptProbability, up to samples of 4999; LogBinomial is
 * compared with lgamma directly. The two-argument AcceptProbability reads the fraction from the
 * shared CurrentLot, which has to be set before the call, while the four-argument form is handed p
 * and 1 - p and must give the identical result.
 */
#include "engine/acceptance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/draws.h"

namespace {

// P(X <= c) for X binomial(n, p), each term from lgamma in extended precision.
double BinomialCdf(int n, int c, double p) {
    long double sum = 0.0L;
    for (int j = 0; j <= c; ++j) {
        // The logs are added before exp because the coefficient alone reaches about 10^1500 at n =
        // 4999. Needs 0 < p < 1 and c <= n, or a log or lgamma has no finite value.
        sum += std::exp(std::lgamma(n + 1.0L) - std::lgamma(j + 1.0L) - std::lgamma(n - j + 1.0L) +
                        j * std::log(static_cast<long double>(p)) +
                        (n - j) * std::log1p(-static_cast<long double>(p)));
    }
    return static_cast<double>(sum);
}

TEST(LogBinomial, DegenerateAndSymmetric) {
    EXPECT_EQ(engine::LogBinomial(5, 0), 0.0);
    EXPECT_EQ(engine::LogBinomial(5, 5), 0.0);
    // k above n gives 0 too, not the minus infinity that the log of a zero count would be.
    EXPECT_EQ(engine::LogBinomial(3, 7), 0.0);
    EXPECT_EQ(engine::LogBinomial(10, 7), engine::LogBinomial(10, 3));
    EXPECT_NEAR(engine::LogBinomial(10, 3), std::log(120.0), 1e-13);
    const struct {
        int16_t n, k;
    } cases[] = {{50, 2}, {125, 3}, {4999, 1}, {4999, 2499}, {4999, 4000}};
    for (const auto& c : cases) {
        const double exact = static_cast<double>(std::lgamma(c.n + 1.0L) - std::lgamma(c.k + 1.0L) -
                                                 std::lgamma(c.n - c.k + 1.0L));
        // The tolerance is relative for large logs and absolute below 1.
        EXPECT_NEAR(engine::LogBinomial(c.n, c.k), exact, 1e-9 * std::max(1.0, exact))
            << c.n << "," << c.k;
    }
}

TEST(AcceptProbability, AgreesWithBinomialCdf) {
    const struct {
        int16_t n, c;
        // A negative known marks a row checked against BinomialCdf alone. By hand, 0.9^5 =
        // 0.59049, and adding 5 * 0.1 * 0.9^4 = 0.32805 gives 0.91854.
        double p, known;
    } cases[] = {
        {5, 0, 0.10, 0.59049},
        {5, 1, 0.10, 0.91854},
        {50, 2, 0.02, 0.921572251649031},
        {80, 2, 0.05, 0.230620504916492},
        {125, 3, 0.01, 0.962550937836636},
        {125, 3, 0.50, -1},
        {1000, 30, 0.02, -1},
        {4999, 2450, 0.50, -1},
        {4999, 2600, 0.50, -1},
        {4999, 60, 0.01, -1},
        {4999, 4998, 0.50, -1},
    };
    for (const auto& c : cases) {
        engine::CurrentLot() = {c.p, 1.0 - c.p};
        const double pa = engine::AcceptProbability(c.c, c.n);
        EXPECT_NEAR(pa, BinomialCdf(c.n, c.c, c.p), 1e-10) << c.n << "," << c.c << "," << c.p;
        if (c.known >= 0) {
            EXPECT_NEAR(pa, c.known, 1e-12) << c.n << "," << c.c;
        }
        EXPECT_EQ(engine::AcceptProbability(c.c, c.n, c.p, 1.0 - c.p), pa);
    }
}

TEST(AcceptProbability, DegenerateArguments) {
    engine::CurrentLot() = {0.10, 0.90};
    EXPECT_EQ(engine::AcceptProbability(6, 5), 1.0);  // every sample has at most 6
    EXPECT_EQ(engine::AcceptProbability(-1, 5), 0.0);
    // Here c is above n as well, so the rule for a negative n comes before the one that returns 1.
    EXPECT_EQ(engine::AcceptProbability(0, -1), 0.0);
    EXPECT_NEAR(engine::AcceptProbability(5, 5), 1.0, 1e-12);
}

}  // namespace
