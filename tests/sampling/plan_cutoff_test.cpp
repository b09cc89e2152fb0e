// The plan search leaves out binomial terms too small to matter.  At the
// largest lots the tails it drops hold the most terms, so there a cutoff
// set too high would move the costs; here they are checked against whole
// binomial sums in long double, every term from k = 0 included.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sampling/plan_finder.h"

namespace {

// P(at most c nonconforming in a sample of n) at fraction p: every term,
// from (1 - p)^n upwards by the ratio of neighbouring terms.
long double AcceptProbability(int n, int c, double p) {
    const long double q = 1.0L - p;
    long double term = std::pow(q, n);
    long double sum = term;
    for (int k = 0; k < c; ++k) {
        term *= static_cast<long double>(n - k) / (k + 1) * p / q;
        sum += term;
    }
    return sum;
}

// Expected cost per lot of the plan, averaged over the fractions: sorting
// costs K1 N / q; a plan saves (K1 - K2 p)(N - n) PA / q of it.
long double PlanCost(const engine::SamplingScenario& s, const std::vector<double>& fractions, int n,
                     int c) {
    long double sum = 0.0L;
    for (double p : fractions) {
        const long double q = 1.0L - p;
        sum += s.K1 * s.LotSize / q - (s.K1 - static_cast<long double>(s.K2) * p) *
                                          (s.LotSize - n) * AcceptProbability(n, c, p) / q;
    }
    return sum / fractions.size();
}

// The search's sums in double are good to a few parts in 1e16 here; a
// cutoff of 1e-12 instead of its own already moves them by 5e-13.
constexpr double kTolerance = 1e-14;

TEST(PlanCutoff, LargeLotCostsAgreeWithWholeSums) {
    struct Case {
        const char* Name;
        double Pmin, Pmax;
        int16_t LotsPerCycle;
        double K1, K2;
        int16_t LotSize;
    };
    const Case cases[] = {
        {"largest lot, cycle across K1/K2", 0.02, 0.10, 4, 1.0, 20.0, 5000},
        {"largest lot, wide cycle", 0.01, 0.50, 2, 2.0, 8.0, 5000},
        {"large lot, fixed P near K1/K2", 0.26, 0.26, 0, 2.0, 8.0, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        engine::SamplingScenario s;
        s.Pmin = c.Pmin;
        s.Pmax = c.Pmax;
        s.LotsPerCycle = c.LotsPerCycle;
        s.K1 = c.K1;
        s.K2 = c.K2;
        s.LotSize = c.LotSize;
        s.SampleSize = 1;
        s.AcceptNumber = 0;
        const int top = 40;
        const sampling::PlanSearch search = sampling::FindPlans(s, sampling::ScenarioCycle(s), top);
        ASSERT_EQ(search.Best.size(), static_cast<size_t>(top));
        for (const sampling::Plan& plan : search.Best) {
            const long double reference =
                PlanCost(s, search.Fractions, plan.SampleSize, plan.AcceptNumber);
            const double error =
                static_cast<double>(std::fabs((plan.ExpectedCost - reference) / reference));
            EXPECT_LT(error, kTolerance)
                << "n " << plan.SampleSize << " c " << plan.AcceptNumber << ": "
                << plan.ExpectedCost << " vs " << static_cast<double>(reference);
        }
    }
}

}  // namespace
