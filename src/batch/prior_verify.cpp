/*
 * Simulates a plan lot by lot, with each lot's P drawn from the prior, and prices sorting, no
 * inspection and sampling on the same draws. Every cost goes into a Column beside the cost
 * expected for that P, and the columns become means and standard errors at the end. The run works
 * in the program-wide scenario, which still holds the plan afterwards.
 */
#include "batch/prior_verify.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/acceptance.h"
#include "engine/draws.h"
#include "engine/generator.h"
#include "engine/replication.h"

namespace batch {

namespace {

// P is drawn afresh for every lot, so the spread of the costs about their
// overall mean is all error: the lots' P vary by chance, not by plan.
struct Column {
    std::vector<double> Costs;
    long double Expected = 0;
    void Add(double cost, long double expected) {
        Costs.push_back(cost);
        Expected += expected;
    }
    Observed Result(int lots) const {
        long double sum = 0, squares = 0;
        for (double x : Costs) sum += x;
        const long double mean = sum / lots;
        for (double x : Costs) squares += (x - mean) * (x - mean);
        Observed o;
        o.Mean = static_cast<double>(mean);
        o.Expected = static_cast<double>(Expected / lots);
        // Costs 10, 14 and 12 have mean 12 and squares summing to 8, so the error is sqrt(8 / 2 /
        // 3), about 1.15. One lot gives 0 instead of a division by zero.
        o.StandardError =
            lots > 1 ? static_cast<double>(std::sqrt(squares / (lots - 1) / lots)) : 0.0;
        return o;
    }
};

}  // namespace

Verification VerifyPlanPrior(const engine::SamplingScenario& scenario, const DiscretePrior& prior,
                             int16_t n, int16_t c, int16_t lots) {
    engine::SamplingScenario& s = engine::Scenario();
    s = scenario;
    s.SampleSize = n;
    s.AcceptNumber = c;
    Verification v;
    // The seed is recorded before the first draw, since the generator works on StartupSeed itself.
    v.Seed = s.StartupSeed;
    v.Lots = lots;
    std::vector<double> cumulative;
    double sum = 0;
    // Weights 2, 3, 5 become 2, 5, 10. They need not add up to 1, because u is scaled by their
    // sum.
    for (double w : prior.Weights) cumulative.push_back(sum += w);
    const auto next = [&s]() { return engine::NextUniform(s.StartupSeed); };
    const long rest = s.LotSize - n;
    Column sort, zero, samp;
    for (int i = 0; i < lots; ++i) {
        const double u = static_cast<double>(next()) * sum;
        // Picks the first running total above u: with 2, 5, 10 and u = 4 that is index 1. The
        // limit covers a u that reaches the sum.
        const size_t k = std::min<size_t>(
            static_cast<size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), u) -
                                cumulative.begin()),
            prior.Fractions.size() - 1);
        const double p = prior.Fractions[k];
        // These four calls share one stream of uniform values, so changing their order changes the
        // results for a given seed.
        const int16_t inSample = engine::CountNonconforming(n, p, next);
        const int16_t inRest = engine::CountNonconforming(static_cast<int16_t>(rest), p, next);
        const long sampleDraws = engine::DrawsToReplace(inSample, p, next);
        const long restDraws = engine::DrawsToReplace(inRest, p, next);
        const double sortCost = static_cast<double>(s.LotSize + sampleDraws + restDraws) * s.K1;
        const double zeroCost = static_cast<double>(sampleDraws + restDraws) * s.K2;
        // An accepted lot pays K1 for the sample and its replacements and K2 for each draw the
        // rest needs; a rejected one costs as much as sorting.
        const double sampCost =
            inSample <= c ? restDraws * s.K2 + (n + sampleDraws) * s.K1 : sortCost;
        const double pa = p > 0.0 ? engine::AcceptProbability(c, n, p, 1.0 - p) : 1.0;
        const engine::ExpectedCosts e = engine::LotExpectedCosts(p, pa);
        sort.Add(sortCost, e.Sort);
        zero.Add(zeroCost, e.Zero);
        samp.Add(sampCost, e.Samp);
    }
    v.Sort = sort.Result(lots);
    v.Zero = zero.Result(lots);
    v.Samp = samp.Result(lots);
    return v;
}

}  // namespace batch
