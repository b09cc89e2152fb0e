// Double and multiple plans from two risk points against trying every plan
// of the stage lines, each priced by the general multi-stage evaluation.
#include "sampling/stage_design.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "sampling/exact.h"
#include "sampling/multistage.h"

namespace {

using exact::Rational;
using sampling::Distribution;

struct Tried {
    bool Met = false;
    double Asn = 0;
    sampling::StagePlan Plan;
};

// Every (n, below, above, c) in order, each plan of the space evaluated
// whole; a plan replaces the best only with a smaller ASN.
Tried TryEveryPlan(const sampling::TwoPointRisks& risks, const sampling::OcModel& model,
                   long maxSample, int stages) {
    const double slope = sampling::StageLineSlope(risks, model.Kind);
    const long lot = model.LotSize > 0 ? model.LotSize : maxSample + 1;
    Tried best;
    for (int n = 1; n * stages <= maxSample; ++n) {
        for (int below = 1 - n; below <= stages * n + 1; ++below) {
            for (int above = -n; above <= n; ++above) {
                for (int c = 0; c < stages * n; ++c) {
                    const std::optional<sampling::StagePlan> plan =
                        sampling::StageLinePlan(stages, n, slope, below, above, c);
                    if (!plan) continue;
                    EXPECT_EQ(sampling::CheckStages(*plan, lot), "");
                    const sampling::StageOc aql =
                        sampling::EvaluatePlan(*plan, model, lot, risks.Aql);
                    if (1 - aql.PA > risks.Alpha) continue;
                    if (sampling::EvaluatePlan(*plan, model, lot, risks.Rql).PA > risks.Beta)
                        continue;
                    if (!best.Met || aql.ASN < best.Asn * (1 - 1e-12))
                        best = {true, aql.ASN, *plan};
                }
            }
        }
    }
    return best;
}

struct SpaceCase {
    const char* name;
    sampling::TwoPointRisks risks;
    sampling::OcModel model;
    long maxSample;
    int stages;
    bool met;
};

// Its name, in the test's name.
void PrintTo(const SpaceCase& c, std::ostream* out) {
    *out << c.name;
}

const sampling::TwoPointRisks kLoose{0.05, 0.10, 0.30, 0.10};

// One test per row: trying every plan takes seconds under the sanitizers,
// and the rows run side by side.
const SpaceCase kSpaceCases[] = {
    {"DoubleBinomial", kLoose, {Distribution::Binomial, 0}, 30, 2, true},
    {"TripleBinomial", kLoose, {Distribution::Binomial, 0}, 30, 3, true},
    {"DoubleHypergeometricN40", kLoose, {Distribution::Hypergeometric, 40}, 39, 2, true},
    {"FourStagesHypergeometricN50",
     {0.04, 0.10, 0.24, 0.10},
     {Distribution::Hypergeometric, 50},
     49,
     4,
     true},
    {"DoublePoisson", {0.10, 0.05, 0.40, 0.10}, {Distribution::Poisson, 0}, 32, 2, true},
    {"SevenStagesPoisson", {0.10, 0.10, 0.50, 0.10}, {Distribution::Poisson, 0}, 28, 7, true},
    // Lots too small for the points: the space holds no plan that meets them.
    {"UnmeetableDoubleBinomial", kLoose, {Distribution::Binomial, 0}, 14, 2, false},
    {"UnmeetableTripleHypergeometricN30",
     {0.05, 0.05, 0.15, 0.05},
     {Distribution::Hypergeometric, 30},
     29,
     3,
     false},
};

class StageDesignSpace : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(StageDesignSpace, AgreesWithTryingEveryPlan) {
    const SpaceCase& c = GetParam();
    const sampling::StageDesign design =
        sampling::DesignStages(c.risks, c.model, c.maxSample, c.stages);
    const Tried want = TryEveryPlan(c.risks, c.model, c.maxSample, c.stages);
    ASSERT_EQ(design.Met, want.Met);
    EXPECT_EQ(design.Met, c.met);
    const long lot = c.model.LotSize > 0 ? c.model.LotSize : c.maxSample + 1;
    if (want.Met) {
        EXPECT_EQ(design.Plan.SampleSizes, want.Plan.SampleSizes);
        EXPECT_EQ(design.Plan.Accept, want.Plan.Accept);
        EXPECT_EQ(design.Plan.Reject, want.Plan.Reject);
        EXPECT_NEAR(design.AsnAql, want.Asn, 1e-9 * want.Asn);
        EXPECT_GE(design.PaAql, 1 - c.risks.Alpha);
        EXPECT_LE(design.PaRql, c.risks.Beta);
    } else if (design.Found) {
        // The closest meets the AQL point and misses the RQL.
        EXPECT_EQ(sampling::CheckStages(design.Plan, lot), "");
        EXPECT_GE(design.PaAql, 1 - c.risks.Alpha - 1e-12);
        EXPECT_GT(design.PaRql, c.risks.Beta);
    }
}

INSTANTIATE_TEST_SUITE_P(Spaces, StageDesignSpace, ::testing::ValuesIn(kSpaceCases),
                         [](const ::testing::TestParamInfo<SpaceCase>& info) {
                             return std::string(info.param.name);
                         });

// The probabilities of acceptance and rejection of a binomial plan at p, as
// fractions, stage by stage over the counts going on.
struct ExactDecision {
    Rational Accepted, Rejected;
};
ExactDecision ExactBinomial(const sampling::StagePlan& plan, const Rational& p) {
    ExactDecision out;
    std::vector<Rational> going{1};
    for (int k = 0; k < plan.Stages(); ++k) {
        const int n = plan.SampleSizes[k], a = plan.Accept[k], r = plan.Reject[k];
        std::vector<Rational> next(static_cast<size_t>(r));
        for (size_t d = 0; d < going.size(); ++d) {
            if (going[d] == 0) continue;
            for (int x = 0; x <= n; ++x) {
                const Rational w = going[d] * exact::BinomialMass(n, x, p);
                const long e = static_cast<long>(d) + x;
                if (e <= a) {
                    out.Accepted += w;
                } else if (e >= r) {
                    out.Rejected += w;
                } else {
                    next[static_cast<size_t>(e)] += w;
                }
            }
        }
        going.swap(next);
    }
    return out;
}

// Producer's risks far below what 1 - PA shows in a double: the design
// compares them in the tail, and the exact figures of its plan bear it out.
TEST(StageDesign, TinyProducersRisksAreMetInTheTail) {
    const struct {
        const char* name;
        double alpha;
        Rational alphaExact;
        int stages;
    } cases[] = {
        {"alpha 1e-18, double", 1e-18,
         Rational(1) / Rational(exact::Integer("1000000000000000000")), 2},
        {"alpha 1e-12, triple", 1e-12, Rational(1) / Rational(exact::Integer("1000000000000")), 3},
    };
    const sampling::OcModel binomial{Distribution::Binomial, 0};
    for (const auto& c : cases) {
        const sampling::TwoPointRisks risks{0.01, c.alpha, 0.30, 0.10};
        const sampling::StageDesign design = sampling::DesignStages(risks, binomial, 300, c.stages);
        ASSERT_TRUE(design.Met) << c.name;
        const ExactDecision aql = ExactBinomial(design.Plan, exact::Fraction(1, 100));
        const ExactDecision rql = ExactBinomial(design.Plan, exact::Fraction(3, 10));
        EXPECT_LE(aql.Rejected, c.alphaExact) << c.name;
        EXPECT_LE(rql.Accepted, Rational(1) / 10) << c.name;
        // One count less at the last stage rejects too often.
        sampling::StagePlan tighter = design.Plan;
        if (tighter.Accept.back() - 1 >= tighter.Reject[tighter.Stages() - 2] - 1) {
            --tighter.Accept.back();
            --tighter.Reject.back();
            EXPECT_GT(ExactBinomial(tighter, exact::Fraction(1, 100)).Rejected, c.alphaExact)
                << c.name;
        }
    }
}

}  // namespace
