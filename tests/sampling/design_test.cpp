// Plan design: the two-point design and the Dodge-Romig plans against
// searches that try every plan directly.
#include "sampling/design.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sampling/aoql.h"
#include "sampling/multistage.h"

namespace {

using sampling::Distribution;

TEST(TwoPointDesign, CheckValues) {
    const sampling::TwoPointRisks risks{0.05, 0.05, 0.15, 0.10};
    const struct {
        const char* name;
        sampling::OcModel model;
        long maxSample;
        int n, c;
    } cases[] = {
        {"binomial", {sampling::Distribution::Binomial, 0}, 100000, 77, 7},
        {"hypergeometric N 1000", {sampling::Distribution::Hypergeometric, 1000}, 999, 67, 6},
        {"poisson", {sampling::Distribution::Poisson, 0}, 100000, 79, 7},
    };
    for (const auto& c : cases) {
        const sampling::DesignedPlan plan = sampling::DesignTwoPoint(risks, c.model, c.maxSample);
        EXPECT_TRUE(plan.Met) << c.name;
        EXPECT_EQ(plan.n, c.n) << c.name;
        EXPECT_EQ(plan.c, c.c) << c.name;
        EXPECT_GE(plan.PaAql, 0.95) << c.name;
        EXPECT_LE(plan.PaRql, 0.10) << c.name;
    }
}

// Producer's risks below what 1 - PA shows in a double (about 1e-16): the
// design meets them in the tail, or says it cannot.
TEST(TwoPointDesign, RisksBelowTheRoundingOfPaAreMetInTheTail) {
    const struct {
        const char* name;
        sampling::TwoPointRisks risks;
        long maxSample;
    } cases[] = {
        {"alpha and beta 1e-300", {0.01, 1e-300, 0.99, 1e-300}, 99999},
        {"alpha 1e-17", {0.01, 1e-17, 0.05, 0.10}, 99999},
        {"alpha 1e-20 in a small lot", {0.01, 1e-20, 0.05, 0.10}, 200},
    };
    const sampling::OcModel binomial{Distribution::Binomial, 0};
    for (const auto& c : cases) {
        const sampling::DesignedPlan plan =
            sampling::DesignTwoPoint(c.risks, binomial, c.maxSample);
        if (plan.n == 0) {  // not even the AQL met within the sizes tried
            EXPECT_FALSE(plan.Met) << c.name;
            continue;
        }
        const double producers = binomial.First(plan.n, c.risks.Aql).Above(plan.c);
        const double consumers = binomial.First(plan.n, c.risks.Rql).AtMost(plan.c);
        EXPECT_EQ(plan.Met, producers <= c.risks.Alpha && consumers <= c.risks.Beta)
            << c.name << ": n " << plan.n << " c " << plan.c << ", 1 - PA(AQL) " << producers;
        if (plan.Met) {
            // And one item fewer meets it with no c.
            for (int k = 0; k < plan.n - 1; ++k) {
                EXPECT_FALSE(binomial.First(plan.n - 1, c.risks.Aql).Above(k) <= c.risks.Alpha &&
                             binomial.First(plan.n - 1, c.risks.Rql).AtMost(k) <= c.risks.Beta)
                    << c.name << " c " << k;
            }
        }
    }
}

// Every (n, c) tried in order of n, then c: the first that meets both
// points is the design.
TEST(TwoPointDesign, AgreesWithTryingEveryPlan) {
    const struct {
        const char* name;
        sampling::TwoPointRisks risks;
        sampling::OcModel model;
        long maxSample;
    } cases[] = {
        {"tight binomial", {0.01, 0.05, 0.06, 0.10}, {sampling::Distribution::Binomial, 0}, 400},
        {"loose binomial", {0.10, 0.20, 0.40, 0.20}, {sampling::Distribution::Binomial, 0}, 400},
        {"hypergeometric N 200",
         {0.02, 0.10, 0.12, 0.10},
         {sampling::Distribution::Hypergeometric, 200},
         199},
        {"poisson", {0.02, 0.05, 0.08, 0.05}, {sampling::Distribution::Poisson, 0}, 400},
        {"unmeetable in 60", {0.05, 0.05, 0.08, 0.05}, {sampling::Distribution::Binomial, 0}, 60},
        // The closest plan lies at c = 1, past the c where the RQL went out of reach.
        {"unmeetable poisson in 48",
         {0.0015, 0.0016, 0.015, 0.00038},
         {sampling::Distribution::Poisson, 0},
         48},
        {"unmeetable hypergeometric N 40",
         {0.05, 0.01, 0.15, 0.01},
         {sampling::Distribution::Hypergeometric, 40},
         39},
    };
    for (const auto& c : cases) {
        const sampling::DesignedPlan plan = sampling::DesignTwoPoint(c.risks, c.model, c.maxSample);
        int wantN = 0, wantC = 0;
        for (int n = 1; n <= c.maxSample && wantN == 0; ++n) {
            for (int k = 0; k < n; ++k) {
                if (c.model.First(n, c.risks.Aql).AtMost(k) >= 1 - c.risks.Alpha &&
                    c.model.First(n, c.risks.Rql).AtMost(k) <= c.risks.Beta) {
                    wantN = n;
                    wantC = k;
                    break;
                }
            }
        }
        EXPECT_EQ(plan.Met, wantN != 0) << c.name;
        if (wantN != 0) {
            EXPECT_EQ(plan.n, wantN) << c.name;
            EXPECT_EQ(plan.c, wantC) << c.name;
        } else {
            // The closest: of every plan that meets the AQL, the least PA at the RQL.
            double least = 2.0;
            for (int n = 1; n <= c.maxSample; ++n) {
                for (int k = 0; k < n; ++k) {
                    if (c.model.First(n, c.risks.Aql).Above(k) <= c.risks.Alpha) {
                        least = std::min(least, c.model.First(n, c.risks.Rql).AtMost(k));
                    }
                }
            }
            EXPECT_GE(plan.PaAql, 1 - c.risks.Alpha) << c.name;
            EXPECT_GT(plan.PaRql, c.risks.Beta) << c.name;
            EXPECT_NEAR(plan.PaRql, least, 1e-15) << c.name << ": n " << plan.n << " c " << plan.c;
        }
    }
}

// Dodge-Romig plans against every (n, c) of the lot.
TEST(DodgeRomig, AgreesWithTryingEveryPlan) {
    const struct {
        const char* name;
        bool ltpd;  // else AOQL
        double limit, beta, average;
        sampling::OcModel model;
        long lot;
    } cases[] = {
        {"LTPD 0.05 binomial N 300",
         true,
         0.05,
         0.10,
         0.01,
         {sampling::Distribution::Binomial, 0},
         300},
        {"LTPD 0.10 hypergeometric N 150",
         true,
         0.10,
         0.10,
         0.02,
         {sampling::Distribution::Hypergeometric, 150},
         150},
        {"LTPD 0.08 poisson N 250",
         true,
         0.08,
         0.10,
         0.015,
         {sampling::Distribution::Poisson, 0},
         250},
        {"AOQL 0.02 binomial N 200",
         false,
         0.02,
         0,
         0.005,
         {sampling::Distribution::Binomial, 0},
         200},
        // A process average above the AOQL: nearly every lot is sorted, and
        // the plans of least ATI have large c, close to the lot size.
        {"AOQL 0.01 binomial N 80, average 0.05",
         false,
         0.01,
         0,
         0.05,
         {Distribution::Binomial, 0},
         80},
        {"AOQL 0.4 poisson N 60, average 0.9", false, 0.4, 0, 0.9, {Distribution::Poisson, 0}, 60},
        {"AOQL 0.03 hypergeometric N 40, average 0.15",
         false,
         0.03,
         0,
         0.15,
         {Distribution::Hypergeometric, 40},
         40},
        {"AOQL 0.03 hypergeometric N 120",
         false,
         0.03,
         0,
         0.01,
         {sampling::Distribution::Hypergeometric, 120},
         120},
    };
    for (const auto& c : cases) {
        const sampling::DesignedPlan plan =
            c.ltpd ? sampling::DesignLtpd(c.limit, c.beta, c.average, c.model, c.lot)
                   : sampling::DesignAoql(c.limit, c.average, c.model, c.lot);
        double bestAti = 1e300;
        int bestN = 0, bestC = 0;
        // No plan of n at or above the least ATI found can beat it (ATI >= n).
        for (int n = 1; n < c.lot && n < bestAti; ++n) {
            for (int k = 0; k < n; ++k) {
                const bool meets =
                    c.ltpd ? c.model.First(n, c.limit).AtMost(k) <= c.beta
                           : sampling::FindAoql(sampling::StagePlan::Single(n, k), c.model, c.lot)
                                     .Aoql <= c.limit;
                if (!meets) {
                    if (!c.ltpd) break;  // the AOQL only grows with c
                    continue;
                }
                const double ati =
                    n + c.model.First(n, c.average).Above(k) * static_cast<double>(c.lot - n);
                if (ati < bestAti - 1e-9) {
                    bestAti = ati;
                    bestN = n;
                    bestC = k;
                }
            }
        }
        ASSERT_TRUE(plan.Met) << c.name;
        EXPECT_NEAR(plan.Ati, bestAti, 1e-9) << c.name;
        EXPECT_EQ(plan.n, bestN) << c.name;
        EXPECT_EQ(plan.c, bestC) << c.name;
        if (c.ltpd) {
            EXPECT_LE(plan.PaRql, c.beta) << c.name;
        } else {
            EXPECT_LE(plan.Aoql, c.limit) << c.name;
        }
    }
}

TEST(DodgeRomig, UnmeetableSaysSoWithTheClosestPlan) {
    const sampling::OcModel binomial{sampling::Distribution::Binomial, 0};
    const sampling::DesignedPlan ltpd = sampling::DesignLtpd(0.001, 0.10, 0.0005, binomial, 100);
    EXPECT_FALSE(ltpd.Met);
    EXPECT_EQ(ltpd.n, 99);
    EXPECT_EQ(ltpd.c, 0);
    const sampling::DesignedPlan aoql = sampling::DesignAoql(0.00001, 0.0005, binomial, 100);
    EXPECT_FALSE(aoql.Met);
}

}  // namespace
