/*
 * Prices single and double sampling plans the long way, as a yardstick for faster searches. Given
 * fractions go through the engine's formulas under a scoped scenario, while the beta prior and
 * double plans are summed from probability masses in long double. AllPlans sends each plan of a
 * lot down the first route and sorts with PlanBefore, so the front element is the cheapest.
 */
#include "sampling/reference.h"

#include <algorithm>
#include <cmath>

#include "engine/acceptance.h"
#include "engine/draws.h"
#include "engine/replication.h"
#include "sampling/oc_models.h"
#include "sampling/scoped_scenario.h"

namespace reference {

double PlanExpectedCost(const engine::SamplingScenario& s, const std::vector<double>& fractions,
                        int16_t n, int16_t c) {
    return PlanExpectedCost(s, fractions,
                            std::vector<double>(fractions.size(), 1.0 / fractions.size()), n, c);
}

// The weights are used as given, so they must match fractions in length and sum to one for the
// result to be an average.
double PlanExpectedCost(const engine::SamplingScenario& s, const std::vector<double>& fractions,
                        const std::vector<double>& weights, int16_t n, int16_t c) {
    engine::SamplingScenario plan = s;
    plan.SampleSize = n;
    plan.AcceptNumber = c;
    // LotExpectedCosts takes just p and pa, so n, c and the costs reach it through this scenario,
    // which must stay in scope for the whole loop.
    sampling::ScopedScenario scoped(plan);
    long double sum = 0.0L;
    for (size_t k = 0; k < fractions.size(); ++k) {
        const double p = fractions[k];
        // The logarithms of the acceptance probability need P > 0; at 0
        // every sample is free of nonconforming items.
        const double pa = p > 0.0 ? engine::AcceptProbability(c, n, p, 1.0 - p) : 1.0;
        sum += static_cast<long double>(weights[k]) * engine::LotExpectedCosts(p, pa).Samp;
    }
    return static_cast<double>(sum);
}

double BetaPlanExpectedCost(const engine::SamplingScenario& s, double a, double b, int n, int c) {
    const long double la = a, lb = b;
    // The cost divides by 1 - p, which turns a Beta(a, b) prior into Beta(a, b - 1) times a
    // constant; hence the lowered parameter here and the - 1 in the mean of p given j below. It
    // needs b > 1.
    const sampling::SampleCount count = sampling::SampleCount::BetaBinomial(n, a, b - 1);
    long double sum = 0.0L;
    for (int j = 0; j <= c; ++j) {
        sum += count.Mass(j) * (s.K1 - s.K2 * (la + j) / (la + lb + n - 1));
    }
    // That constant is the prior mean of 1 / (1 - p): a = 1, b = 3 gives 3 / 2.
    const long double scale = (la + lb - 1) / (lb - 1);
    return static_cast<double>(s.K1 * s.LotSize * scale - (s.LotSize - n) * scale * sum);
}

double DoublePlanExpectedCost(const engine::SamplingScenario& s,
                              const std::vector<double>& fractions,
                              const std::vector<double>& weights,
                              const sampling::DoublePlan& plan) {
    long double sum = 0.0L;
    for (size_t f = 0; f < fractions.size(); ++f) {
        const double p = fractions[f];
        const long double q = 1.0L - p;
        const sampling::SampleCount one = sampling::SampleCount::Binomial(plan.n1, p);
        const sampling::SampleCount two = sampling::SampleCount::Binomial(plan.n2, p);
        const long double accept1 = one.AtMost(plan.c1);
        long double accept2 = 0.0L;
        // Counts strictly between c1 and r1 call for the second sample, which may add at most c2 -
        // d more. With c1 = 1, r1 = 4, c2 = 4, d = 2 leaves room for 2 and d = 3 for 1.
        for (int d = std::max(0, plan.c1 + 1); d < plan.r1; ++d) {
            accept2 += one.Mass(d) * static_cast<long double>(two.AtMost(plan.c2 - d));
        }
        const long double lot = s.LotSize;
        // Acceptance spares the items not yet sampled, fewer after a second sample. The division
        // by q requires p < 1.
        sum += weights[f] * (s.K1 * lot / q -
                             (s.K1 - s.K2 * p) / q *
                                 ((lot - plan.n1) * accept1 + (lot - plan.n1 - plan.n2) * accept2));
    }
    return static_cast<double>(sum);
}

bool PlanBefore(const sampling::Plan& a, const sampling::Plan& b) {
    // Exact comparison, not a tolerance, keeps this a strict weak ordering, as std::sort requires.
    if (a.ExpectedCost != b.ExpectedCost) return a.ExpectedCost < b.ExpectedCost;
    if (a.SampleSize != b.SampleSize) return a.SampleSize < b.SampleSize;
    return a.AcceptNumber < b.AcceptNumber;
}

std::vector<sampling::Plan> AllPlans(const engine::SamplingScenario& s,
                                     const std::vector<double>& fractions,
                                     const std::vector<double>& weights) {
    std::vector<sampling::Plan> all;
    // Stopping at n = LotSize - 1 and c = n - 1 gives N(N - 1) / 2 plans, 6 for a lot of 4 and
    // none for a lot of 1.
    for (int n = 1; n < s.LotSize; ++n) {
        for (int c = 0; c < n; ++c) {
            all.push_back({static_cast<int16_t>(n), static_cast<int16_t>(c),
                           PlanExpectedCost(s, fractions, weights, static_cast<int16_t>(n),
                                            static_cast<int16_t>(c))});
        }
    }
    std::sort(all.begin(), all.end(), PlanBefore);
    return all;
}

}  // namespace reference
