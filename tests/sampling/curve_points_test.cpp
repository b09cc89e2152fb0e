// The lot qualities read off an OC curve, against the curve itself: PA at
// the point found is the value asked for, and a step either side crosses it.
#include "sampling/curve_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using sampling::Distribution;
using sampling::StagePlan;

// PA of (n, c) at P summed term by term in long double: exact enough to
// tell the sides of a root 1e-10 apart.
long double BinomialAccept(int n, int c, long double p) {
    long double term = std::pow(1.0L - p, n), sum = 0;
    for (int k = 0; k <= c; ++k) {
        sum += term;
        term = term * (n - k) / (k + 1) * p / (1.0L - p);
    }
    return sum;
}

TEST(CurvePoints, BinomialRootsAreWhereTheCurveCrossesEachValue) {
    const struct { int n, c; } plans[] = {{5, 1}, {77, 7}, {125, 3}, {1000, 20}, {20, 0}};
    for (const auto& plan : plans) {
        const sampling::CurvePoints points = sampling::ReadCurvePoints(
            StagePlan::Single(plan.n, plan.c), {Distribution::Binomial, 0}, plan.n + 1);
        const struct {
            double pa;
            std::optional<double> p;
        } read[] = {{0.95, points.P95}, {0.50, points.P50}, {0.10, points.P10}};
        for (const auto& r : read) {
            ASSERT_TRUE(r.p) << plan.n << "," << plan.c << " at " << r.pa;
            // The root to 1e-10: PA is above the value just before it and below just after.
            EXPECT_GT(BinomialAccept(plan.n, plan.c, *r.p - 1e-10), r.pa) << plan.n << " " << r.pa;
            EXPECT_LT(BinomialAccept(plan.n, plan.c, *r.p + 1e-10), r.pa) << plan.n << " " << r.pa;
        }
        EXPECT_LT(*points.P95, *points.P50);
        EXPECT_LT(*points.P50, *points.P10);
    }
}

TEST(CurvePoints, EdgesOfTheModels) {
    // A Poisson plan of one item accepts e^-1 of lots of nothing but
    // nonconforming items: PA never falls to 0.10.
    const sampling::CurvePoints poisson =
        sampling::ReadCurvePoints(StagePlan::Single(1, 0), {Distribution::Poisson, 0}, 2);
    EXPECT_TRUE(poisson.P50);
    EXPECT_NEAR(*poisson.P50, std::log(2.0), 1e-12);
    EXPECT_FALSE(poisson.P10);

    // The hypergeometric moves in whole items: the first D / N at or below
    // each value, and PA of one item fewer above it.
    const sampling::OcModel hyper{Distribution::Hypergeometric, 50};
    const StagePlan plan = StagePlan::Single(10, 1);
    for (const double pa : {0.95, 0.50, 0.10}) {
        const std::optional<double> p = sampling::QualityAtAcceptance(plan, hyper, 50, pa);
        ASSERT_TRUE(p);
        const double d = *p * 50;
        EXPECT_EQ(d, std::round(d));
        EXPECT_LE(sampling::EvaluatePlan(plan, hyper, 50, *p).PA, pa);
        EXPECT_GT(sampling::EvaluatePlan(plan, hyper, 50, (d - 1) / 50).PA, pa);
    }

    // A two-stage plan's curve falls too.
    StagePlan twice;
    twice.SampleSizes = {50, 50};
    twice.Accept = {1, 4};
    twice.Reject = {5, 5};
    const sampling::OcModel binomial{Distribution::Binomial, 1000};
    const std::optional<double> p50 = sampling::QualityAtAcceptance(twice, binomial, 1000, 0.5);
    ASSERT_TRUE(p50);
    EXPECT_NEAR(sampling::EvaluatePlan(twice, binomial, 1000, *p50).PA, 0.5, 1e-11);
}

}  // namespace
