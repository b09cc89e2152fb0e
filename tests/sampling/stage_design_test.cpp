// Double and multiple plans from two risk points against trying every plan
// of the stage lines, each priced by the general multi-stage evaluation.
#include "sampling/stage_design.h"

#include <gtest/gtest.h>

#include <optional>

#include "sampling/multistage.h"

namespace {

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

TEST(StageDesign, AgreesWithTryingEveryPlan) {
    const sampling::TwoPointRisks loose{0.05, 0.10, 0.30, 0.10};
    const struct {
        const char* name;
        sampling::TwoPointRisks risks;
        sampling::OcModel model;
        long maxSample;
        int stages;
    } cases[] = {
        {"double binomial", loose, {Distribution::Binomial, 0}, 40, 2},
        {"triple binomial", loose, {Distribution::Binomial, 0}, 45, 3},
        {"double hypergeometric N 40", loose, {Distribution::Hypergeometric, 40}, 39, 2},
        {"four stages hypergeometric N 50",
         {0.04, 0.10, 0.24, 0.10},
         {Distribution::Hypergeometric, 50},
         49,
         4},
        {"double poisson", {0.10, 0.05, 0.40, 0.10}, {Distribution::Poisson, 0}, 40, 2},
        {"seven stages poisson", {0.10, 0.10, 0.50, 0.10}, {Distribution::Poisson, 0}, 35, 7},
        // Lots too small for the points: the space holds no plan that meets them.
        {"unmeetable double binomial", loose, {Distribution::Binomial, 0}, 14, 2},
        {"unmeetable triple hypergeometric N 30",
         {0.05, 0.05, 0.15, 0.05},
         {Distribution::Hypergeometric, 30},
         29,
         3},
    };
    for (const auto& c : cases) {
        const sampling::StageDesign design =
            sampling::DesignStages(c.risks, c.model, c.maxSample, c.stages);
        const Tried want = TryEveryPlan(c.risks, c.model, c.maxSample, c.stages);
        ASSERT_EQ(design.Met, want.Met) << c.name;
        const long lot = c.model.LotSize > 0 ? c.model.LotSize : c.maxSample + 1;
        if (want.Met) {
            EXPECT_EQ(design.Plan.SampleSizes, want.Plan.SampleSizes) << c.name;
            EXPECT_EQ(design.Plan.Accept, want.Plan.Accept) << c.name;
            EXPECT_EQ(design.Plan.Reject, want.Plan.Reject) << c.name;
            EXPECT_NEAR(design.AsnAql, want.Asn, 1e-9 * want.Asn) << c.name;
            EXPECT_GE(design.PaAql, 1 - c.risks.Alpha) << c.name;
            EXPECT_LE(design.PaRql, c.risks.Beta) << c.name;
        } else if (design.Found) {
            // The closest meets the AQL point and misses the RQL.
            EXPECT_EQ(sampling::CheckStages(design.Plan, lot), "") << c.name;
            EXPECT_GE(design.PaAql, 1 - c.risks.Alpha - 1e-12) << c.name;
            EXPECT_GT(design.PaRql, c.risks.Beta) << c.name;
        }
    }
}

}  // namespace
