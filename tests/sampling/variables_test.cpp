// Variables plans against the closed forms, an independent integral for the
// unknown sigma, and a peer's published designs.
#include "sampling/variables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using sampling::Sigma;

long double Phi(long double x) {
    return 0.5L * std::erfc(-x / std::sqrt(2.0L));
}

// z with Phi(z) = 1 - p, by bisection on Phi itself.
long double UpperZ(long double p) {
    long double low = -40, high = 40;
    for (int k = 0; k < 200; ++k) {
        const long double mid = 0.5L * (low + high);
        (1 - Phi(mid) > p ? low : high) = mid;
    }
    return 0.5L * (low + high);
}

// PA with an unknown sigma as the mean over s: (n - 1) s^2 / sigma^2 = u is
// chi-square with n - 1 degrees of freedom, and given s the sample mean's
// index passes k with probability Phi(sqrt(n) (z - k s / sigma)).  Simpson's
// rule in t = sqrt(u), where the integrand is smooth (expects n >= 3).
long double UnknownSigmaReference(int n, double k, double p) {
    const int df = n - 1;
    const long double z = UpperZ(p), root = std::sqrt(static_cast<long double>(n));
    const long double top = std::sqrt(df + 60 * std::sqrt(2.0L * df));
    const int steps = 40000;
    const long double h = top / steps;
    const long double logNorm = -(df / 2.0L) * std::log(2.0L) - std::lgamma(df / 2.0L);
    // The chi-square density at t^2 times dt's 2t: 2 t^(df - 1) e^(-t^2 / 2) / norm.
    const auto f = [&](long double t) {
        if (t <= 0) return 0.0L;
        const long double weight = 2 * std::exp(logNorm + (df - 1) * std::log(t) - t * t / 2);
        return weight * Phi(root * (z - k * t / std::sqrt(static_cast<long double>(df))));
    };
    long double sum = f(0) + f(top);
    for (int i = 1; i < steps; ++i) sum += (i % 2 ? 4 : 2) * f(i * h);
    return sum * h / 3;
}

TEST(VariablesPlan, AcceptanceAgreesWithTheClosedFormAndTheIntegral) {
    const struct {
        int n;
        double k, p;
    } cases[] = {{15, 1.901648, 0.01}, {15, 1.901648, 0.06}, {42, 1.905285, 0.06},
                 {5, 1.2, 0.2}, {100, 2.5, 0.003}, {3, 0.5, 0.4}};
    for (const auto& c : cases) {
        const long double z = UpperZ(c.p);
        EXPECT_NEAR(sampling::VariablesAccept(c.n, c.k, Sigma::Known, c.p),
                    static_cast<double>(Phi((z - c.k) * std::sqrt(static_cast<long double>(c.n)))),
                    1e-12)
            << c.n << " " << c.p;
        EXPECT_NEAR(sampling::VariablesAccept(c.n, c.k, Sigma::Unknown, c.p),
                    static_cast<double>(UnknownSigmaReference(c.n, c.k, c.p)), 1e-9)
            << c.n << " " << c.p;
    }
    EXPECT_EQ(sampling::VariablesAccept(10, 1.5, Sigma::Unknown, 0.0), 1.0);
    EXPECT_EQ(sampling::VariablesAccept(10, 1.5, Sigma::Known, 1.0), 0.0);
}

// The peer's designs for AQL 0.01, alpha 0.05, RQL 0.06, beta 0.10, with k
// holding the producer's point exactly.
TEST(VariablesPlan, DesignsMatchThePublishedOnes) {
    const sampling::VariablesRisks risks{0.01, 0.05, 0.06, 0.10};
    const sampling::VariablesPlan known = sampling::DesignVariables(risks, Sigma::Known);
    EXPECT_TRUE(known.Met);
    EXPECT_EQ(known.n, 15);
    EXPECT_NEAR(known.k, 1.901648, 5e-7);
    EXPECT_NEAR(known.PaAql, 0.95, 1e-12);
    EXPECT_NEAR(known.PaRql, 0.089565, 5e-7);
    const sampling::VariablesPlan unknown = sampling::DesignVariables(risks, Sigma::Unknown);
    EXPECT_TRUE(unknown.Met);
    EXPECT_EQ(unknown.n, 42);
    EXPECT_NEAR(unknown.k, 1.905285, 5e-7);
    EXPECT_NEAR(unknown.PaAql, 0.95, 1e-12);
    EXPECT_NEAR(unknown.PaRql, 0.095370, 5e-7);
}

TEST(VariablesPlan, LeastNOverATableOfRisks) {
    const sampling::VariablesRisks table[] = {
        {0.005, 0.05, 0.03, 0.10}, {0.02, 0.10, 0.08, 0.05}, {0.001, 0.01, 0.01, 0.01},
        {0.05, 0.05, 0.15, 0.10}};
    for (const auto& risks : table) {
        for (const Sigma sigma : {Sigma::Known, Sigma::Unknown}) {
            const sampling::VariablesPlan plan = sampling::DesignVariables(risks, sigma);
            ASSERT_TRUE(plan.Met) << risks.Aql;
            EXPECT_NEAR(plan.PaAql, 1 - risks.Alpha, 1e-10) << risks.Aql;
            EXPECT_LE(plan.PaRql, risks.Beta) << risks.Aql;
            // n - 1 with its own producer's k fails the consumer's point.
            if (plan.n > (sigma == Sigma::Unknown ? 2 : 1)) {
                const int m = plan.n - 1;
                // k of m holding the producer's point: PA(AQL) = 1 - alpha.
                double low = -10, high = 10;
                for (int i = 0; i < 200; ++i) {
                    const double mid = 0.5 * (low + high);
                    (sampling::VariablesAccept(m, mid, sigma, risks.Aql) > 1 - risks.Alpha ? low
                                                                                           : high) =
                        mid;
                }
                EXPECT_GT(sampling::VariablesAccept(m, low, sigma, risks.Rql), risks.Beta)
                    << risks.Aql << " n " << plan.n;
            }
        }
    }
}

TEST(VariablesDecision, IndexEstimateAndTheEdgeOfK) {
    const std::vector<double> values{10.1, 10.3, 9.8, 10.0, 10.2};
    const sampling::VariablesDecision upper =
        sampling::DecideVariables(values, 11.0, true, 1.9, std::nullopt);
    EXPECT_NEAR(upper.Mean, 10.08, 1e-12);
    EXPECT_NEAR(upper.Sd, std::sqrt(0.148 / 4), 1e-12);
    EXPECT_NEAR(upper.QualityIndex, 0.92 / std::sqrt(0.148 / 4), 1e-12);
    EXPECT_TRUE(upper.Accept);
    // x = 1/2 - Q sqrt(5) / 8 < 0: nothing beyond the limit is estimated.
    EXPECT_EQ(upper.FractionOutside, 0.0);
    const sampling::VariablesDecision lower =
        sampling::DecideVariables(values, 9.9, false, 1.0, 0.2);
    EXPECT_NEAR(lower.QualityIndex, 0.9, 1e-12);
    EXPECT_FALSE(lower.Accept);
    EXPECT_NEAR(lower.FractionOutside, static_cast<double>(Phi(-0.9L * std::sqrt(5.0L / 4))),
                1e-12);
    // Q exactly k accepts.
    const sampling::VariablesDecision edge = sampling::DecideVariables({1, 3}, 4, true, 1.0, 2.0);
    EXPECT_EQ(edge.QualityIndex, 1.0);
    EXPECT_TRUE(edge.Accept);
    // With s and n = 4 the beta form is I_x(1, 1) = x = 1/2 - Q sqrt(4) / 6.
    const sampling::VariablesDecision beta =
        sampling::DecideVariables({-1, -1, 1, 1}, 1.0, true, 0.0, std::nullopt);
    EXPECT_NEAR(beta.QualityIndex, 1 / std::sqrt(4.0 / 3), 1e-12);
    EXPECT_NEAR(beta.FractionOutside, 0.5 - beta.QualityIndex / 3, 1e-12);
}

TEST(VariablesDecision, MeasurementsAreReadOneALine) {
    std::vector<double> values;
    std::string error;
    EXPECT_TRUE(sampling::ParseMeasurements("# widths\n1.5\n\n  -2e-1 \r\n3\n", values, error));
    EXPECT_EQ(values, (std::vector<double>{1.5, -0.2, 3}));
    const struct {
        const char* text;
        const char* message;
    } bad[] = {{"1\nabc\n", "line 2: 'abc' is not a number"},
               {"1\n2 3\n", "line 2: '2 3' is not a number"},
               {"inf\n", "line 1: 'inf' is not a number"},
               {"1e999\n", "line 1: '1e999' is not a number"},
               {"# nothing\n\n", "no measurements"}};
    for (const auto& b : bad) {
        EXPECT_FALSE(sampling::ParseMeasurements(b.text, values, error)) << b.text;
        EXPECT_EQ(error, b.message) << b.text;
    }
}

}  // namespace
