// The plan search over a prior for P (weighted fractions, a beta
// distribution), the ranking of near ties, and the prior file's rules.
#include "sampling/prior.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sampling/exact.h"
#include "sampling/plan_finder.h"
#include "sampling/reference.h"

namespace {

// Only the costs and the lot size are set here. A test that uses the scenario's own cycle must
// also fill in Pmin, Pmax and LotsPerCycle before it calls ScenarioCycle; the others pass a prior
// of their own. The lot size is narrowed to 16 bits, so it must stay at or below 32767.
engine::SamplingScenario Costs(double k1, double k2, int lotSize) {
    engine::SamplingScenario s;
    s.K1 = k1;
    s.K2 = k2;
    s.LotSize = static_cast<int16_t>(lotSize);
    return s;
}

// The tolerance is relative to b, the reference value, once b exceeds 1 in size, and absolute
// below that: with 1e-10, a cost of 500 may be off by 5e-8. A NaN on either side makes the
// comparison false, so it fails the check.
bool Close(double a, double b, double relative) {
    return std::fabs(a - b) <= relative * std::max(1.0, std::fabs(b));
}

// When sorting is cheapest every plan (n, 0) of a large n costs the same
// to the last digit; the one that truly costs least is the largest n.
TEST(PlanRanking, NearTiesAtTheSortingCostGoToTheTrulyCheapest) {
    // Break-even is 5.38 / 500 = 0.01076, far below Pmin, so at every fraction of the cycle an
    // accepted lot costs more than a sorted one. At p = 0.09 a sample of 999 is accepted with
    // probability 0.91^999, about 1e-41, which vanishes when added to a cost in the thousands.
    engine::SamplingScenario s = Costs(5.38, 500, 1000);
    s.Pmin = 0.09;
    s.Pmax = 0.18;
    s.LotsPerCycle = 36;
    const sampling::PlanSearch search = sampling::FindPlans(s, sampling::ScenarioCycle(s), 3);
    // The excess formula used below is measured from the sorting cost, so sorting has to be the
    // cheaper extreme.
    ASSERT_LE(search.Extremes.Sort, search.Extremes.Zero);
    // A larger n shrinks both N - n and the chance of acceptance, and a larger c only raises that
    // chance, so the cheapest plans run down from n = N - 1 with c = 0.
    const int want[][2] = {{999, 0}, {998, 0}, {997, 0}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(search.Best[k].SampleSize, want[k][0]) << "rank " << k + 1;
        EXPECT_EQ(search.Best[k].AcceptNumber, want[k][1]) << "rank " << k + 1;
        EXPECT_GT(search.Best[k].Excess, 0.0);
    }
    // Written as a negated less-than because the rounded cost may equal the sorting cost but must
    // not fall below it.
    EXPECT_FALSE(search.Best[0].ExpectedCost < search.Extremes.Sort);
    // The excess is the plan's own, to its last digits: (N - n) PA (K2 P - K1) / Q.
    long double excess = 0;
    // This is the sum for plan (999, 0): N - n is 1 and drops out, and PA is just (1 - p)^999.
    for (double p : search.Fractions) {
        excess += std::pow(1.0L - p, 999) * (500.0L * p - 5.38L) / (1.0L - p);
    }
    excess /= search.Fractions.size();
    EXPECT_TRUE(Close(search.Best[0].Excess, static_cast<double>(excess), 1e-12));
}

// Weighted fractions, 0 among them, against every plan priced one by one.
TEST(PriorSearch, WeightedFractionsAgreeWithBruteForce) {
    // The weights of each case sum to 1, which the extremes computed below rely on, as they are
    // not divided by a total. In the first case break-even is 2 / 8 = 0.25, so three fractions
    // favour accepting and two favour sorting.
    const struct {
        const char* name;
        std::vector<double> fractions, weights;
        double k1, k2;
        int lot;
    } cases[] = {
        {"history across break-even",
         {0.0, 0.05, 0.1, 0.3, 0.45},
         {0.3, 0.3, 0.2, 0.1, 0.1},
         2,
         8,
         60},
        {"one fraction", {0.2}, {1.0}, 1, 10, 40},
        {"mostly good lots", {0.0, 0.02, 0.6}, {0.9, 0.05, 0.05}, 1, 20, 50},
    };
    for (const auto& c : cases) {
        const engine::SamplingScenario s = Costs(c.k1, c.k2, c.lot);
        const sampling::PlanSearch search =
            sampling::FindPlans(s, sampling::DiscretePrior{c.fractions, c.weights}, 5);
        // Every plan with 1 <= n < N and 0 <= c < n is priced, N(N - 1) / 2 in all: 1770 for the
        // lot of 60.
        std::vector<sampling::Plan> all;
        for (int n = 1; n < c.lot; ++n) {
            for (int k = 0; k < n; ++k) {
                all.push_back(
                    {static_cast<int16_t>(n), static_cast<int16_t>(k),
                     reference::PlanExpectedCost(s, c.fractions, c.weights, static_cast<int16_t>(n),
                                                 static_cast<int16_t>(k))});
            }
        }
        std::sort(all.begin(), all.end(), reference::PlanBefore);
        for (int k = 0; k < 5; ++k) {
            // Only costs are compared rank by rank, not n and c, so two plans that nearly tie may
            // change places through rounding without failing the test.
            EXPECT_TRUE(Close(search.Best[k].ExpectedCost, all[k].ExpectedCost, 1e-10))
                << c.name << " rank " << k + 1 << ": " << search.Best[k].ExpectedCost << " vs "
                << all[k].ExpectedCost;
        }
        // Fraction 0 has q = 1: it adds its full share to sorting and nothing to zero inspection.
        // A fraction of 1 would divide by zero.
        long double sort = 0, zero = 0;
        for (size_t k = 0; k < c.fractions.size(); ++k) {
            const long double q = 1.0L - c.fractions[k];
            sort += c.weights[k] * c.k1 * c.lot / q;
            zero += c.weights[k] * c.k2 * c.fractions[k] * c.lot / q;
        }
        EXPECT_TRUE(Close(search.Extremes.Sort, static_cast<double>(sort), 1e-12)) << c.name;
        EXPECT_TRUE(Close(search.Extremes.Zero, static_cast<double>(zero), 1e-12)) << c.name;
    }
}

// The beta prior's closed form against the expected cost integrated exactly:
// with whole A and B every moment E[P^x Q^y] is the fraction B(A + x, B + y) /
exact::Rational ExactBetaCost(long a, long b, long k1, long k2, long lot, long n, long c) {
    const exact::Rational whole = exact::BetaFunction(a, b);
    // E[P^x Q^y] under the prior. The mean of 1 / Q is moment(0, -1), which needs b of at least 2
    // here; for a = 2, b = 8 it is B(2, 7) / B(2, 8) = 9/7.
    const auto moment = [&](long x, long y) { return exact::BetaFunction(a + x, b + y) / whole; };
    exact::Rational cost = exact::Rational(k1 * lot) * moment(0, -1);
    for (long j = 0; j <= c; ++j) {
        // Accepting with j found saves (K1 - K2 P)(N - n) / Q against sorting. Dividing by Q
        // lowers the power of Q from n - j to n - j - 1, and the factor P raises that of P to j +
        // 1. Since j <= c < n, the power of Q never goes negative in this sum.
        cost -= exact::Rational((lot - n) * exact::Choose(n, j)) *
                (k1 * moment(j, n - j - 1) - k2 * moment(j + 1, n - j - 1));
    }
    return cost;
}

TEST(PriorSearch, BetaPriorAgreesWithExactIntegrals) {
    const struct {
        const char* name;
        long a, b, k1, k2, lot;
    } cases[] = {
        {"A 2 B 8", 2, 8, 2, 8, 30},
        {"A 1 B 2 (heavy right tail)", 1, 2, 1, 10, 20},
        {"A 5 B 40", 5, 40, 2, 50, 40},
    };
    for (const auto& c : cases) {
        const engine::SamplingScenario s = Costs(c.k1, c.k2, static_cast<int>(c.lot));
        const sampling::PlanSearch search = sampling::FindPlans(
            s, sampling::BetaPrior{static_cast<double>(c.a), static_cast<double>(c.b)}, 3);
        double best = 1e300;
        int bestN = 0, bestC = 0;
        for (long n = 1; n < c.lot; ++n) {
            for (long k = 0; k < n; ++k) {
                const double want =
                    exact::ToDouble(ExactBetaCost(c.a, c.b, c.k1, c.k2, c.lot, n, k));
                // The closed form is checked at every plan, not just at those the search returns,
                // so an error in it shows up apart from an error in the search.
                const double closed = reference::BetaPlanExpectedCost(s, c.a, c.b, n, k);
                EXPECT_TRUE(Close(closed, want, 1e-12)) << c.name << " n " << n << " c " << k;
                // Strictly less, so among equal costs the smallest n, then the smallest c, is
                // kept.
                if (want < best) {
                    best = want;
                    bestN = static_cast<int>(n);
                    bestC = static_cast<int>(k);
                }
            }
        }
        EXPECT_TRUE(Close(search.Best[0].ExpectedCost, best, 1e-12)) << c.name;
        EXPECT_EQ(search.Best[0].SampleSize, bestN) << c.name;
        EXPECT_EQ(search.Best[0].AcceptNumber, bestC) << c.name;
        // Sorting costs K1 N E[1 / Q], and E[1 / Q] is B(A, B - 1) / B(A, B); it stays a fraction
        // until the final conversion.
        const double sort =
            exact::ToDouble(exact::Rational(c.k1 * c.lot) * exact::BetaFunction(c.a, c.b - 1) /
                            exact::BetaFunction(c.a, c.b));
        EXPECT_TRUE(Close(search.Extremes.Sort, sort, 1e-14)) << c.name;
    }
}

TEST(PriorFile, RowsAndFaults) {
    // Accepted rows give the merged fractions and their normalized weights: 0.1 on two lines of
    // four gets 0.5, and weights 3 and 1 become 0.75 and 0.25.
    const struct {
        const char* name;
        const char* text;
        bool ok;
        std::vector<double> fractions, weights;
        // A piece of the expected message, looked for only when the text is rejected.
        const char* says;
    } cases[] = {
        {"one column", "0.1\n0.2\n0.1\n0.3\n", true, {0.1, 0.2, 0.3}, {0.5, 0.25, 0.25}, ""},
        {"two columns with a header",
         "fraction,weight\n0.05, 3\n# old lots\n\n0.2,1\n",
         true,
         {0.05, 0.2},
         {0.75, 0.25},
         ""},
        {"zero is a fraction", "0\n0.5\n", true, {0.0, 0.5}, {0.5, 0.5}, ""},
        {"no numbers", "fraction\n# nothing\n", false, {}, {}, "no numbers"},
        {"empty file", "", false, {}, {}, "no numbers"},
        {"fraction above 1", "0.1\n1.5\n", false, {}, {}, "line 2: fraction 1.5 is outside"},
        {"fraction 1", "1\n", false, {}, {}, "fraction 1 is outside"},
        {"negative fraction", "-0.1\n", false, {}, {}, "fraction -0.1 is outside"},
        {"negative weight", "0.1,2\n0.2,-1\n", false, {}, {}, "weight -1 is negative"},
        {"mixed widths", "0.1,2\n0.2\n", false, {}, {}, "line 2: 1 columns where"},
        {"text after numbers", "0.1\nabc\n", false, {}, {}, "line 2: 'abc' is not"},
        {"weights of nothing", "0.1,0\n0.2,0\n", false, {}, {}, "sum to 0"},
        {"three columns", "0.1,1,2\n", false, {}, {}, "3 columns"},
        // A header is a line without numbers: a first row holding one is data.
        {"infinite weight on line 1", "0.1,inf\n0.2,1\n", false, {}, {}, "line 1: '0.1,inf'"},
        {"nan on line 1", "nan\n0.2\n", false, {}, {}, "line 1: 'nan'"},
        {"number beside a name on line 1", "p,0.5\n0.2,1\n", false, {}, {}, "line 1: 'p,0.5'"},
        {"too large on line 1", "1e999\n0.2\n", false, {}, {}, "line 1: '1e999'"},
        {"header, then inf", "fraction\ninf\n", false, {}, {}, "line 2: 'inf'"},
    };
    for (const auto& c : cases) {
        sampling::DiscretePrior prior;
        std::string error;
        EXPECT_EQ(sampling::ParsePrior(c.text, prior, error), c.ok) << c.name << ": " << error;
        if (c.ok) {
            EXPECT_EQ(prior.Fractions, c.fractions) << c.name;
            // Stops the test on a length mismatch, since the loop below indexes both lists.
            ASSERT_EQ(prior.Weights.size(), c.weights.size()) << c.name;
            for (size_t k = 0; k < c.weights.size(); ++k)
                EXPECT_DOUBLE_EQ(prior.Weights[k], c.weights[k]) << c.name;
        } else {
            EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        }
    }
    // More distinct fractions than the search takes in bounded time.
    std::string many;
    // The bound is inclusive, giving 10001 rows, one over the limit. Starting from 100000 keeps
    // six digits in each, 0.100000 to 0.110000; plain counters would make 0.1 and 0.10 the same
    // fraction and merge them.
    for (int k = 0; k <= 10000; ++k) many += "0." + std::to_string(100000 + k) + "\n";
    sampling::DiscretePrior prior;
    std::string error;
    EXPECT_FALSE(sampling::ParsePrior(many, prior, error));
    EXPECT_NE(error.find("10001 distinct fractions, more than 10000"), std::string::npos) << error;

    const struct {
        const char* text;
        bool ok;
        const char* says;
    } betas[] = {{"2,8", true, ""},
                 {"0,3", false, "A = 0 must be above 0"},
                 {"2,-1", false, "B = -1 must be above 0"},
                 {"2,1", false, "must be above 1"},
                 {"2", false, "not two numbers"},
                 {"a,b", false, "not two numbers"},
                 {"1e308,1e308", true, ""},
                 {"1e308,2", false, "B = 2 is too close to 1 for A = 1e308"},
                 {"1,1.000000000000001", true, ""}};
    // The distinct fractions a search takes go with the lot size.
    const struct {
        // Lots of 1078 and 1079 lie on either side of the point where the lot size starts to lower
        // the limit of 10000.
        int lot;
        size_t most;
    } sizes[] = {{10, 10000}, {1078, 10000}, {1079, 9987}, {2000, 3957}, {5000, 1001}};
    for (const auto& size : sizes)
        EXPECT_EQ(sampling::MostFractions(size.lot), size.most) << size.lot;
    sampling::DiscretePrior wide;
    // The 1002 distinct fractions, from 0 to just under 0.5, are one more than lots of 5000 allow,
    // while lots of 1000 take them.
    for (int k = 0; k < 1002; ++k) {
        wide.Fractions.push_back(k / 2004.0);
        wide.Weights.push_back(1.0 / 1002);
    }
    EXPECT_EQ(sampling::CheckPriorSize(wide, 1000), "");
    EXPECT_EQ(sampling::CheckPriorSize(wide, 5000),
              "1002 distinct fractions, more than the 1001 a search over lots of 5000 takes: round "
              "them (to a grid of 1/1001, say) so that equal ones merge");
    // The mean of the largest priors, whose A + B overflows a double.
    EXPECT_EQ((sampling::BetaPrior{1e308, 1e308}.Mean()), 0.5);
    // The expected ratio has both parameters divided by ten, which leaves the mean unchanged. The
    // extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_DOUBLE_EQ((sampling::BetaPrior{1e308, 3e307}.Mean()), 1e307 / (1e307 + 3e306));
    EXPECT_DOUBLE_EQ((sampling::BetaPrior{2, 8}.Mean()), 0.2);
    for (const auto& b : betas) {
        sampling::BetaPrior prior;
        std::string error;
        EXPECT_EQ(sampling::ParseBetaPrior(b.text, prior, error), b.ok) << b.text;
        if (!b.ok) {
            EXPECT_NE(error.find(b.says), std::string::npos) << b.text << ": " << error;
        }
    }
}

}  // namespace
