// Wald's sequential test: its lines from the closed forms, the truncated
// walk's exact OC and ASN against every sequence of a short walk and a
// simulation on the engine's generator, and Wald's approximations at the
// two points they are built to meet.
#include "sampling/sequential.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/generator.h"

namespace {

const sampling::SequentialRisks kRisks{0.01, 0.05, 0.06, 0.10};

TEST(SequentialPlan, LinesFromTheClosedForms) {
    const sampling::SequentialPlan plan = sampling::DesignSequential(kRisks);
    const double d = std::log(0.06 * 0.99 / (0.01 * 0.94));
    EXPECT_NEAR(plan.H1, std::log(0.95 / 0.10) / d, 1e-14);
    EXPECT_NEAR(plan.H2, std::log(0.90 / 0.05) / d, 1e-14);
    EXPECT_NEAR(plan.S, std::log(0.99 / 0.94) / d, 1e-14);
    // Three times the single plan of the two points (n = 110, c = 3).
    EXPECT_EQ(plan.Truncation, 330);
}

// Every sequence of a walk of at most `m` items, each ending where the
// lines end it.
void Enumerate(const sampling::SequentialPlan& plan, double p, int m, int d, double weight,
               double& accepted, double& asn) {
    const double acceptLine = -plan.H1 + plan.S * m, rejectLine = plan.H2 + plan.S * m;
    if (m > 0) {
        const bool last = m == plan.Truncation;
        const bool accept = last ? d < plan.S * m + (plan.H2 - plan.H1) / 2 : d <= acceptLine;
        const bool reject = last ? !accept : d >= rejectLine;
        if (accept || reject) {
            if (accept) accepted += weight;
            asn += weight * m;
            return;
        }
    }
    Enumerate(plan, p, m + 1, d + 1, weight * p, accepted, asn);
    Enumerate(plan, p, m + 1, d, weight * (1 - p), accepted, asn);
}

TEST(SequentialPlan, TheWalkAgainstEverySequence) {
    const sampling::SequentialPlan plans[] = {
        {0.8, 1.1, 0.3, 12}, {1.5, 0.7, 0.15, 14}, {0.5, 0.5, 0.45, 9}};
    for (const auto& plan : plans) {
        for (const double p : {0.0, 0.05, 0.2, 0.4, 0.7, 1.0}) {
            double accepted = 0, asn = 0;
            Enumerate(plan, p, 0, 0, 1.0, accepted, asn);
            const sampling::SequentialPoint exact = sampling::EvaluateSequential(plan, p);
            EXPECT_NEAR(exact.PA, accepted, 1e-14) << plan.H1 << " p " << p;
            EXPECT_NEAR(exact.ASN, asn, 1e-12) << plan.H1 << " p " << p;
        }
    }
}

TEST(SequentialPlan, TheWalkAgainstASimulationOnTheEnginesGenerator) {
    const sampling::SequentialPlan plan = sampling::DesignSequential(kRisks);
    int16_t seed = -7;
    for (const double p : {0.01, 0.03, 0.06}) {
        const int walks = 20000;
        double accepted = 0, items = 0, squares = 0;
        for (int w = 0; w < walks; ++w) {
            int d = 0, m = 0;
            bool accept = false;
            while (true) {
                ++m;
                d += engine::NextUniform(seed) <= p ? 1 : 0;
                if (m == plan.Truncation) {
                    accept = d < plan.S * m + (plan.H2 - plan.H1) / 2;
                    break;
                }
                if (d <= -plan.H1 + plan.S * m) {
                    accept = true;
                    break;
                }
                if (d >= plan.H2 + plan.S * m) break;
            }
            accepted += accept;
            items += m;
            squares += static_cast<double>(m) * m;
        }
        const sampling::SequentialPoint exact = sampling::EvaluateSequential(plan, p);
        const double pa = accepted / walks, asn = items / walks;
        const double paError = std::sqrt(exact.PA * (1 - exact.PA) / walks);
        const double asnError = std::sqrt((squares / walks - asn * asn) / walks);
        EXPECT_NEAR(pa, exact.PA, 4 * paError) << p;
        EXPECT_NEAR(asn, exact.ASN, 4 * asnError) << p;
    }
}

TEST(SequentialPlan, WaldsApproximationsMeetTheirPoints) {
    const auto at1 = sampling::WaldApproximation(kRisks, kRisks.Aql);
    const auto at2 = sampling::WaldApproximation(kRisks, kRisks.Rql);
    ASSERT_TRUE(at1 && at2);
    EXPECT_NEAR(at1->PA, 1 - kRisks.Alpha, 1e-9);
    EXPECT_NEAR(at2->PA, kRisks.Beta, 1e-9);
    // At P = 0 the walk drifts straight to the acceptance line: h1 / s items.
    const sampling::SequentialPlan plan = sampling::DesignSequential(kRisks);
    EXPECT_NEAR(sampling::WaldApproximation(kRisks, 0.0)->ASN, plan.H1 / plan.S, 1e-9);
    EXPECT_EQ(sampling::WaldApproximation(kRisks, 1.0)->PA, 0.0);
    // At the slope the drift vanishes and the ASN is h1 h2 / (s (1 - s)).
    const auto atSlope = sampling::WaldApproximation(kRisks, plan.S);
    ASSERT_TRUE(atSlope);
    EXPECT_NEAR(atSlope->ASN, plan.H1 * plan.H2 / (plan.S * (1 - plan.S)), 1e-6);
}

}  // namespace
