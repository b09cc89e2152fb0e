// The three sample-count models, multi-stage plans and the AOQL search
// against exact fractions and independent long double sums.
#include "sampling/oc_models.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sampling/aoql.h"
#include "sampling/exact.h"
#include "sampling/multistage.h"

namespace {

using exact::Rational;

// The tolerance scales with the wanted value, so a tail of 1e-200 checked to 1e-13 may be off by
// about 1e-213 and no more. The floor of 1e-300 keeps the tolerance from shrinking to nothing at a
// wanted 0, but it is so small that an ordinary rounding error there still fails. A NaN result
// fails too, since the comparison is then false.
bool Near(double got, double want, double relative) {
    return std::fabs(got - want) <= relative * std::max(std::fabs(want), 1e-300);
}

// Every mass and both tails of small binomial and hypergeometric counts, to
// 1e-13 relative, small tails included (no cancellation against 1).
TEST(SampleCountModels, AgreeWithExactFractions) {
    const struct {
        const char* name;
        // Kept as whole numbers so that the reference can use p as a true fraction while the
        // library gets the nearest double.
        long n, num, den;  // binomial n at p = num / den
    } binomials[] = {
        {"n 5 at 0.1", 5, 1, 10},    {"n 20 at 0.01", 20, 1, 100},  {"n 60 at 0.37", 60, 37, 100},
        {"n 120 at 0.5", 120, 1, 2}, {"n 80 at 0.97", 80, 97, 100},
    };
    for (const auto& b : binomials) {
        const Rational p = exact::Fraction(b.num, b.den);
        const sampling::SampleCount count = sampling::SampleCount::Binomial(
            static_cast<int>(b.n), static_cast<double>(b.num) / b.den);
        // The running sum is exact, so 1 - below is the true upper tail. The subtraction happens
        // in fractions before the conversion to double, and a tiny tail therefore keeps all its
        // digits.
        Rational below = 0;
        for (long k = 0; k <= b.n; ++k) {
            const Rational mass = exact::BinomialMass(b.n, k, p);
            below += mass;
            const double want = exact::ToDouble(below), wantAbove = exact::ToDouble(1 - below);
            if (want > 1e-280) {
                EXPECT_TRUE(Near(count.AtMost(k), want, 1e-13))
                    << b.name << " k " << k << ": " << count.AtMost(k) << " vs " << want;
            }
            // In these rows the guard drops just k = n, where nothing lies above. The smallest
            // value otherwise met is 0.03^80, about 1e-122, far over the threshold.
            if (wantAbove > 1e-280) {
                EXPECT_TRUE(Near(count.Above(k), wantAbove, 1e-13))
                    << b.name << " k " << k << ": " << count.Above(k) << " vs " << wantAbove;
            }
            // The single mass is checked as well as the tails, because in a sum a relative error
            // in a small term would be hidden by the larger ones.
            if (exact::ToDouble(mass) > 1e-280) {
                EXPECT_TRUE(Near(count.Mass(k), exact::ToDouble(mass), 1e-13)) << b.name << k;
            }
        }
    }
    // Counts that cannot occur are part of the test. With N 50, D 45 and n 30 there are 5
    // conforming items, so a sample holds at least 25 nonconforming ones; with N 20 and D 2 no
    // count passes 2.
    const struct {
        const char* name;
        long lot, defectives, n;
    } hypers[] = {
        {"N 20 D 2 n 5", 20, 2, 5},
        {"N 100 D 30 n 40", 100, 30, 40},
        {"N 50 D 45 n 30 (support from 25)", 50, 45, 30},
        {"N 1000 D 50 n 67", 1000, 50, 67},
    };
    for (const auto& h : hypers) {
        const sampling::SampleCount count =
            sampling::SampleCount::Hypergeometric(h.lot, h.defectives, static_cast<int>(h.n));
        Rational below = 0;
        // Sum of j times the mass of j for j up to k. It is not divided by the probability of
        // being at most k, so PartialMean is held to the same undivided sum.
        Rational mean = 0;
        for (long k = 0; k <= h.n; ++k) {
            const Rational mass = exact::HypergeometricMass(h.lot, h.defectives, h.n, k);
            below += mass;
            mean += mass * k;
            const double want = exact::ToDouble(below), wantAbove = exact::ToDouble(1 - below);
            if (want > 1e-280) {
                EXPECT_TRUE(Near(count.AtMost(k), want, 1e-13))
                    << h.name << " k " << k << ": " << count.AtMost(k) << " vs " << want;
            }
            if (wantAbove > 1e-280) {
                EXPECT_TRUE(Near(count.Above(k), wantAbove, 1e-13)) << h.name << " k " << k;
            }
            if (exact::ToDouble(mean) > 1e-280) {
                EXPECT_TRUE(Near(count.PartialMean(k), exact::ToDouble(mean), 1e-12))
                    << h.name << " partial mean to " << k;
            }
            // Below the support the answer has to be exactly 0, not merely small: for N 50, D 45,
            // n 30 this covers k from 0 to 24.
            if (want == 0) {
                EXPECT_EQ(count.AtMost(k), 0.0) << h.name << k;
            }
        }
    }
}

// The Poisson against its series summed in long double; the degenerate
// counts at P = 0 and P = 1.
TEST(SampleCountModels, PoissonAndEdges) {
    for (const double mean : {0.5, 3.85, 11.85, 250.0}) {
        const sampling::SampleCount count = sampling::SampleCount::Poisson(mean);
        // The series starts from e^-mean and needs no factorials. Even at mean 250 the first term
        // is about 1e-109, which is far from underflow.
        long double term = std::exp(-static_cast<long double>(mean)), sum = 0;
        for (long k = 0; k < 400; ++k) {
            sum += term;
            if (sum > 1e-250L) {
                EXPECT_TRUE(Near(count.AtMost(k), static_cast<double>(sum), 1e-12))
                    << "mean " << mean << " k " << k;
            }
            // Steps from the mass at k to the mass at k + 1. It must follow the addition and the
            // check, so that sum holds the terms 0 to k when it is compared.
            term *= mean / (k + 1);
        }
    }
    // At these extremes the count is a constant, either 0 or the whole sample of 5, so both tails
    // are exactly 0 or 1 and are compared without tolerance. A constant 5 gives AtMost(4) = 0 and
    // Above(4) = 1.
    const struct {
        const char* name;
        sampling::SampleCount count;
        double atMostZero, atMostFour;
    } edges[] = {
        {"binomial at 0", sampling::SampleCount::Binomial(5, 0.0), 1, 1},
        {"binomial at 1", sampling::SampleCount::Binomial(5, 1.0), 0, 0},
        {"poisson mean 0", sampling::SampleCount::Poisson(0.0), 1, 1},
        {"no defectives", sampling::SampleCount::Hypergeometric(20, 0, 5), 1, 1},
        {"all defective", sampling::SampleCount::Hypergeometric(20, 20, 5), 0, 0},
    };
    for (const auto& e : edges) {
        EXPECT_EQ(e.count.AtMost(0), e.atMostZero) << e.name;
        EXPECT_EQ(e.count.AtMost(4), e.atMostFour) << e.name;
        EXPECT_EQ(e.count.Above(4), 1 - e.atMostFour) << e.name;
    }
}

// The beta-binomial against exact fractions for whole A and B:
// BB(k; n) = C(n, k) B(A + k, B + n - k) / B(A, B). A U-shaped one (A, B
// below 1) and ones of huge A and B, whose masses approach the binomial's
TEST(SampleCountModels, BetaBinomialAgreesWithExactFractions) {
    const struct {
        const char* name;
        long n, a, b;
    } wholes[] = {
        {"n 10 A 2 B 8", 10, 2, 8}, {"n 40 A 1 B 1", 40, 1, 1}, {"n 60 A 30 B 5", 60, 30, 5}};
    for (const auto& w : wholes) {
        const sampling::SampleCount count = sampling::SampleCount::BetaBinomial(
            static_cast<int>(w.n), static_cast<double>(w.a), static_cast<double>(w.b));
        // The masses formed as a list are held to the same fractions as those asked for one at a
        // time, so the two ways cannot drift apart. Entry k is the mass of count k, for 0 to n.
        const std::vector<long double> masses = count.Masses(w.n);
        Rational below = 0;
        for (long k = 0; k <= w.n; ++k) {
            // BetaFunction takes whole arguments of at least 1, which is why A and B are whole
            // here. With A = B = 1 and n = 40 the formula gives 1/41 for each k, a flat
            // distribution.
            const Rational mass = Rational(exact::Choose(w.n, k)) *
                                  exact::BetaFunction(w.a + k, w.b + w.n - k) /
                                  exact::BetaFunction(w.a, w.b);
            below += mass;
            EXPECT_TRUE(Near(count.Mass(k), exact::ToDouble(mass), 1e-13)) << w.name << " k " << k;
            EXPECT_TRUE(Near(static_cast<double>(masses[k]), exact::ToDouble(mass), 1e-13))
                << w.name << " k " << k;
            EXPECT_TRUE(Near(count.AtMost(k), exact::ToDouble(below), 1e-13))
                << w.name << " k " << k;
            // At k = n the true upper tail is 0, where a relative tolerance allows practically
            // nothing, so that point is left out.
            if (k < w.n) {
                EXPECT_TRUE(Near(count.Above(k), exact::ToDouble(1 - below), 1e-13))
                    << w.name << " k " << k;
            }
        }
    }
    // A = B = 0.01: nearly all the mass at 0 and n, a deep valley between.
    const sampling::SampleCount u = sampling::SampleCount::BetaBinomial(200, 0.01, 0.01);
    // BetaFunction cannot take A = 0.01, so the count is checked against itself: the masses must
    // add to 1 and each tail must match the mass at the opposite end. Each end holds a little
    // under half the probability, so 1 minus it loses no digits.
    long double total = 0;
    for (long k = 0; k <= 200; ++k) total += u.Mass(k);
    EXPECT_NEAR(static_cast<double>(total), 1.0, 1e-13);
    EXPECT_NEAR(u.AtMost(199), 1.0 - u.Mass(200), 1e-13);
    EXPECT_TRUE(Near(u.Above(0), 1.0 - u.Mass(0), 1e-13));
    // Huge A and B: the prior is a point at A / (A + B).
    const struct {
        // In the first row A + B would be 2e308, beyond the largest double of about 1.8e308, so a
        // plainly formed sum would be infinite. The expected p is A / (A + B), as in 1e300 / 4e300
        // = 0.25.
        double a, b, p;
    } points[] = {{1e308, 1e308, 0.5}, {1e300, 3e300, 0.25}, {2e15, 8e15, 0.2}};
    for (const auto& pt : points) {
        const sampling::SampleCount bb = sampling::SampleCount::BetaBinomial(50, pt.a, pt.b);
        const sampling::SampleCount binomial = sampling::SampleCount::Binomial(50, pt.p);
        for (long k = 0; k <= 50; k += 5) {
            // The tolerance is looser than elsewhere because the binomial is the limit of these
            // counts and not their exact value.
            EXPECT_TRUE(Near(bb.Mass(k), binomial.Mass(k), 1e-8)) << pt.a << " k " << k;
            EXPECT_TRUE(Near(bb.AtMost(k), binomial.AtMost(k), 1e-8)) << pt.a << " k " << k;
        }
    }
}

// A double plan written out by hand: accept on the first sample, reject on
// it, or draw the second and decide on the total, exactly in fractions.
struct ExactStages {
    // These sums rely on a Rational starting at 0. While the outcomes are being added, aoq holds
    // the expected number of nonconforming items shipped; it becomes a fraction of the lot once
    // divided by the lot size.
    Rational pa, asn, ati, aoq;
};
// The hypergeometric uses defectives and ignores p; the binomial does the reverse. The caller
// passes both, and hyper picks which one counts.
ExactStages ExactDouble(long lot, int n1, int c1, int r1, int n2, int c2, const Rational& p,
                        long defectives, bool hyper) {
    ExactStages e;
    const auto first = [&](long k) {
        return hyper ? exact::HypergeometricMass(lot, defectives, n1, k)
                     : exact::BinomialMass(n1, k, p);
    };
    // Without replacement the second sample comes from the lot - n1 items left, of which
    // defectives - found are nonconforming, so its odds depend on the first count. Binomial draws
    // are independent and ignore found.
    const auto second = [&](long found, long k) {
        return hyper ? exact::HypergeometricMass(lot - n1, defectives - found, n2, k)
                     : exact::BinomialMass(n2, k, p);
    };
    // Nonconforming items found in the samples are not counted as shipped. With 7 in the lot and 2
    // found, 5 remain; under the binomial the undrawn items each carry the chance p.
    const auto left = [&](long found, long drawn) {  // expected nonconforming shipped
        return hyper ? Rational(defectives - found) : p * (lot - drawn);
    };
    // The first sample is drawn from each lot, so the average starts at n1; the second adds n2
    // weighted by the chance of needing it.
    e.asn = n1;
    e.ati = 0;
    for (long d1 = 0; d1 <= n1; ++d1) {
        const Rational m1 = first(d1);
        if (d1 <= c1) {
            e.pa += m1;
            e.ati += m1 * n1;
            e.aoq += m1 * left(d1, n1);
        } else if (d1 >= r1) {
            // A rejected lot is inspected in full, so it costs lot items and ships nothing
            // nonconforming: pa and aoq get no share.
            e.ati += m1 * lot;
        } else {
            // The whole second sample is counted, even where the total passes c2 before the sample
            // is finished.
            e.asn += m1 * n2;
            for (long d2 = 0; d2 <= n2; ++d2) {
                const Rational m = m1 * second(d1, d2);
                // The decision is on the total of both samples. With c2 = 4, a first count of 3 is
                // accepted with at most 1 more; there is no third outcome, so a larger total means
                // rejection.
                if (d1 + d2 <= c2) {
                    e.pa += m;
                    e.ati += m * (n1 + n2);
                    e.aoq += m * left(d1 + d2, n1 + n2);
                } else {
                    e.ati += m * lot;
                }
            }
        }
    }
    e.aoq /= lot;
    return e;
}

TEST(MultiStagePlans, DoublePlansAgreeWithExactFractions) {
    const struct {
        const char* name;
        sampling::Distribution kind;
        long lot;
        int n1, c1, r1, n2, c2;
        long num, den;
    } cases[] = {
        {"binomial 50,50 1,4 5,5", sampling::Distribution::Binomial, 1000, 50, 1, 5, 50, 4, 3, 100},
        {"binomial no first acceptance", sampling::Distribution::Binomial, 200, 20, -1, 3, 30, 2, 1,
         20},
        {"hypergeometric 20,20 0,3 4,4", sampling::Distribution::Hypergeometric, 100, 20, 0, 4, 20,
         3, 7, 100},
        {"hypergeometric nearly the whole lot", sampling::Distribution::Hypergeometric, 40, 20, 1,
         4, 19, 4, 1, 10},
    };
    for (const auto& c : cases) {
        // The last rejection number is c2 + 1, which leaves no undecided total. A first acceptance
        // number of -1 means no count can accept on the first sample.
        const sampling::StagePlan plan{{c.n1, c.n2}, {c.c1, c.c2}, {c.r1, c.c2 + 1}};
        // Stops at a row whose plan breaks the stage rules, before any figures are formed from it.
        ASSERT_EQ(sampling::CheckStages(plan, c.lot), "") << c.name;
        const sampling::OcModel model{c.kind, c.lot};
        // The library gets p as a double, the reference as a fraction. In the hypergeometric rows
        // p times the lot is a whole number (0.07 of 100 is 7, 0.1 of 40 is 4), so both describe
        // the same lot.
        const double p = static_cast<double>(c.num) / c.den;
        const bool hyper = c.kind == sampling::Distribution::Hypergeometric;
        const ExactStages e =
            ExactDouble(c.lot, c.n1, c.c1, c.r1, c.n2, c.c2, exact::Fraction(c.num, c.den),
                        model.Defectives(p), hyper);
        const sampling::StageOc got = sampling::EvaluatePlan(plan, model, c.lot, p);
        EXPECT_TRUE(Near(got.PA, exact::ToDouble(e.pa), 1e-13)) << c.name << " PA " << got.PA;
        EXPECT_TRUE(Near(got.ASN, exact::ToDouble(e.asn), 1e-13)) << c.name << " ASN " << got.ASN;
        EXPECT_TRUE(Near(got.ATI, exact::ToDouble(e.ati), 1e-13)) << c.name << " ATI " << got.ATI;
        EXPECT_TRUE(Near(got.AOQ, exact::ToDouble(e.aoq), 1e-12)) << c.name << " AOQ " << got.AOQ;
    }
}

// Any number of stages, enumerated count by count in fractions.
void ExactStagesFrom(const sampling::StagePlan& plan, int stage, long found, long drawn,
                     const Rational& reach, long lot, long defectives, const Rational& p,
                     bool hyper, ExactStages& e) {
    // One call covers one way of arriving here: found nonconforming in drawn items, with
    // probability reach. Adding reach * n on each arrival sums to the sample size times the chance
    // that the stage is needed.
    const long n = plan.SampleSizes[stage];
    e.asn += reach * n;
    for (long k = 0; k <= n; ++k) {
        const Rational m =
            reach * (hyper ? exact::HypergeometricMass(lot - drawn, defectives - found, n, k)
                           : exact::BinomialMass(n, k, p));
        // Impossible counts add nothing, so their whole branch of later stages is skipped.
        if (m == 0) continue;
        const long d = found + k, now = drawn + n;
        if (d <= plan.Accept[stage]) {
            // m already includes the chance of all earlier stages, so each decided path is added
            // once, at its full probability. The results accumulate in e across the recursion.
            e.pa += m;
            e.ati += m * now;
            e.aoq += m * (hyper ? Rational(defectives - d) : p * (lot - now));
        } else if (d >= plan.Reject[stage]) {
            e.ati += m * lot;
        } else {
            // The recursion has no check for the last stage. It ends because the last rejection
            // number is the acceptance number plus 1, so each count is decided there; a plan
            // without that would index past its lists. The caller therefore runs CheckStages
            // first.
            ExactStagesFrom(plan, stage + 1, d, now, m, lot, defectives, p, hyper, e);
        }
    }
}

TEST(MultiStagePlans, MultipleStagesAgreeWithExactFractions) {
    const struct {
        const char* name;
        // Sample sizes, then cumulative acceptance and rejection numbers. In the first row, 0 to 2
        // found in 10 items go on and 3 reject; after 20 items up to 1 accepts, 4 reject, and 2 or
        // 3 go on; after 30 items up to 3 accept.
        sampling::StagePlan plan;
        sampling::Distribution kind;
        long lot, num, den;
    } cases[] = {
        {"three stages binomial",
         {{10, 10, 10}, {-1, 1, 3}, {3, 4, 4}},
         sampling::Distribution::Binomial,
         200,
         6,
         100},
        {"four stages binomial",
         {{8, 8, 8, 8}, {0, 1, 2, 4}, {3, 4, 5, 5}},
         sampling::Distribution::Binomial,
         100,
         1,
         10},
        {"three stages hypergeometric",
         {{10, 10, 10}, {0, 1, 3}, {3, 4, 4}},
         sampling::Distribution::Hypergeometric,
         50,
         1,
         10},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(sampling::CheckStages(c.plan, c.lot), "") << c.name;
        const sampling::OcModel model{c.kind, c.lot};
        const double p = static_cast<double>(c.num) / c.den;
        const bool hyper = c.kind == sampling::Distribution::Hypergeometric;
        ExactStages e;
        // Starts at stage 0 with nothing found or drawn and probability 1.
        ExactStagesFrom(c.plan, 0, 0, 0, 1, c.lot, model.Defectives(p),
                        exact::Fraction(c.num, c.den), hyper, e);
        // Divided once here, after all paths are added; inside the recursion it would be repeated
        // at each level.
        e.aoq /= c.lot;
        const sampling::StageOc got = sampling::EvaluatePlan(c.plan, model, c.lot, p);
        EXPECT_TRUE(Near(got.PA, exact::ToDouble(e.pa), 1e-13)) << c.name << " PA " << got.PA;
        EXPECT_TRUE(Near(got.ASN, exact::ToDouble(e.asn), 1e-13)) << c.name << " ASN " << got.ASN;
        EXPECT_TRUE(Near(got.ATI, exact::ToDouble(e.ati), 1e-13)) << c.name << " ATI " << got.ATI;
        EXPECT_TRUE(Near(got.AOQ, exact::ToDouble(e.aoq), 1e-12)) << c.name << " AOQ " << got.AOQ;
    }
}

TEST(MultiStagePlans, NonsenseStagesAreNamed) {
    // Boundary cases are included: two samples of 50 fill a lot of 100 and must be refused, as the
    // total has to stay below the lot size. An acceptance number of 1 with rejection at 2 leaves
    // no count that would reach the second stage.
    const struct {
        const char* name;
        sampling::StagePlan plan;
        long lot;
        const char* says;
    } cases[] = {
        {"acceptance at rejection",
         {{50, 50}, {5, 6}, {5, 7}},
         1000,
         "acceptance number 5 is not below"},
        {"rejection beyond the sample",
         {{10, 10}, {1, 4}, {12, 5}},
         1000,
         "rejection number 12 is beyond the cumulative sample of 10"},
        {"last stage undecided", {{50, 50}, {1, 4}, {5, 6}}, 1000, "must be 5"},
        {"lists of different lengths", {{50, 50}, {1}, {5, 5}}, 1000, "one of each per stage"},
        {"stages beyond the lot", {{50, 50}, {1, 4}, {5, 5}}, 100, "not below the lot size 100"},
        {"empty sample", {{0}, {0}, {1}}, 100, "sample size 0 is below 1"},
        {"nothing goes on", {{50, 50}, {1, 4}, {2, 5}}, 1000, "leaves no count"},
        {"numbers fall", {{50, 50}, {3, 2}, {6, 3}}, 1000, "fall below"},
    };
    for (const auto& c : cases) {
        const std::string message = sampling::CheckStages(c.plan, c.lot);
        // Looks for a fragment, so the rest of the message may be reworded without breaking the
        // row. An accepted plan gives an empty message and fails here.
        EXPECT_NE(message.find(c.says), std::string::npos) << c.name << ": " << message;
    }
    // One-item stages, the most a lot allows: refused beyond kMostStages,
    // whose figures take a moment.
    const auto items = [](int stages) {
        sampling::StagePlan plan;
        for (int k = 0; k < stages; ++k) {
            plan.SampleSizes.push_back(1);
            // Before the last stage, -1 and 1 leave just the count 0 to go on, so each stage is
            // valid and the number of stages is the one thing at fault. The last stage accepts 0
            // and rejects 1.
            plan.Accept.push_back(k + 1 < stages ? -1 : 0);
            plan.Reject.push_back(k + 1 < stages ? 1 : 1);
        }
        return plan;
    };
    EXPECT_EQ(sampling::CheckStages(items(sampling::kMostStages), 1000), "");
    // The full text is compared, with the limit written out, so a change of kMostStages needs a
    // change here too.
    EXPECT_EQ(sampling::CheckStages(items(sampling::kMostStages + 1), 1000),
              "the plan has 21 stages; at most 20 are taken");
}

// The AOQL: at least every point of a fine table, and at a stationary point
// of P PA(P) for the binomial (d/dP of P F(c; n, P) = F(c; n, P) - P n
// f(c; n - 1, P), formed here independently in long double).
TEST(AoqlSearch, ReachesTheMaximum) {
    const struct {
        const char* name;
        sampling::StagePlan plan;
        sampling::Distribution kind;
        long lot;
    } cases[] = {
        {"n 5 c 1 N 20", sampling::StagePlan::Single(5, 1), sampling::Distribution::Binomial, 20},
        {"n 77 c 7 N 1000", sampling::StagePlan::Single(77, 7), sampling::Distribution::Binomial,
         1000},
        {"n 2000 c 3 N 5000", sampling::StagePlan::Single(2000, 3),
         sampling::Distribution::Binomial, 5000},
        {"poisson n 79 c 7", sampling::StagePlan::Single(79, 7), sampling::Distribution::Poisson,
         1000},
        {"double 50,50", {{50, 50}, {1, 4}, {5, 5}}, sampling::Distribution::Binomial, 1000},
        {"hypergeometric n 67 c 6", sampling::StagePlan::Single(67, 6),
         sampling::Distribution::Hypergeometric, 1000},
    };
    for (const auto& c : cases) {
        const sampling::OcModel model{c.kind, c.lot};
        const sampling::AoqlPoint found = sampling::FindAoql(c.plan, model, c.lot);
        const int points = 20000;
        double tableMax = 0;
        for (int k = 0; k <= points; ++k) {
            // The hypergeometric is defined for whole numbers of nonconforming items, so the table
            // point is moved to the nearest D / N: with a lot of 1000, k = 31 gives 1.55 items and
            // becomes 0.002.
            const double p = c.kind == sampling::Distribution::Hypergeometric
                                 ? std::round(c.lot * k / double(points)) / c.lot
                                 : k / double(points);
            tableMax = std::max(tableMax, sampling::EvaluatePlan(c.plan, model, c.lot, p).AOQ);
        }
        // One-sided, because the true peak may lie between two table points and exceed both. The
        // 1e-15 allows for rounding alone.
        EXPECT_GE(found.Aoql, tableMax - 1e-15) << c.name;
        EXPECT_NEAR(sampling::EvaluatePlan(c.plan, model, c.lot, found.At).AOQ, found.Aoql, 1e-15)
            << c.name;
        // The derivative below holds for a single binomial sample. There the AOQ is P PA(P) times
        // the constant (N - n) / N, which does not move the peak.
        if (c.kind == sampling::Distribution::Binomial && c.plan.Stages() == 1) {
            const long n = c.plan.SampleSizes[0], cc = c.plan.Accept[0];
            const long double p = found.At;
            long double cdf = 0, below = 0;
            for (long j = 0; j <= cc; ++j) {
                // Each mass is formed through logarithms, since the factorials for n = 2000 would
                // overflow even a long double. This needs P strictly between 0 and 1.
                cdf += std::exp(std::lgamma(n + 1.0L) - std::lgamma(j + 1.0L) -
                                std::lgamma(n - j + 1.0L) + j * std::log(p) +
                                (n - j) * std::log1p(-p));
            }
            // Despite its name this is a single mass, that of c in a sample of n - 1: lgamma(n) is
            // the logarithm of (n - 1)! and lgamma(n - cc) that of (n - 1 - cc)!.
            below = std::exp(std::lgamma(static_cast<long double>(n)) - std::lgamma(cc + 1.0L) -
                             std::lgamma(n - cc + 0.0L) + cc * std::log(p) +
                             (n - 1 - cc) * std::log1p(-p));
            const long double slope = cdf - p * n * below;
            // The slope is judged against PA, as its two terms are of that size and cancel at the
            // peak. It is not expected to be exactly 0, because the search returns a rounded P.
            EXPECT_LT(std::fabs(static_cast<double>(slope)), 1e-6 * cdf) << c.name;
            // A step of 1e-6 either way gives less (the peak is not an edge).
            for (const double step : {-1e-6, 1e-6}) {
                EXPECT_LE(sampling::EvaluatePlan(c.plan, model, c.lot, found.At + step).AOQ,
                          found.Aoql + 1e-16)
                    << c.name;
            }
        }
    }
}

}  // namespace
