#include "batch/plan_finder.h"

#include <algorithm>
#include <cmath>

#include "engine/acceptance.h"
#include "engine/draws.h"
#include "engine/replication.h"

namespace batch {

namespace {

// The engine's lot fractions and expected costs read the program-wide
// scenario; this puts one in place for a scope and the old one back after.
class ScopedScenario {
  public:
    explicit ScopedScenario(const engine::SamplingScenario& s)
        : saved_(engine::Scenario()), lot_(engine::CurrentLot()) {
        engine::Scenario() = s;
    }
    ~ScopedScenario() {
        engine::Scenario() = saved_;
        engine::CurrentLot() = lot_;
    }
    ScopedScenario(const ScopedScenario&) = delete;
    ScopedScenario& operator=(const ScopedScenario&) = delete;

  private:
    engine::SamplingScenario saved_;
    engine::LotQuality lot_;
};

// Terms below this are left out of a fraction's acceptance probability;
// all of them together move a cost by less than one part in 1e16.
constexpr double kNegligibleTerm = 1e-24;

// The K best plans seen so far, the worst of them on top of a heap.
class BestPlans {
  public:
    explicit BestPlans(int size) : size_(static_cast<size_t>(size)) { heap_.reserve(size_); }
    void Offer(int16_t n, int16_t c, double cost) {
        const Plan plan{n, c, cost};
        if (heap_.size() < size_) {
            heap_.push_back(plan);
            std::push_heap(heap_.begin(), heap_.end(), PlanBefore);
        } else if (PlanBefore(plan, heap_.front())) {
            std::pop_heap(heap_.begin(), heap_.end(), PlanBefore);
            heap_.back() = plan;
            std::push_heap(heap_.begin(), heap_.end(), PlanBefore);
        }
    }
    std::vector<Plan> Sorted() const {
        std::vector<Plan> plans = heap_;
        std::sort(plans.begin(), plans.end(), PlanBefore);
        return plans;
    }

  private:
    size_t size_;
    std::vector<Plan> heap_;
};

}  // namespace

std::vector<double> PeriodFractions(const engine::SamplingScenario& s) {
    ScopedScenario scoped(s);
    const int lots = s.Pmin == s.Pmax ? 1 : 2 * (s.LotsPerCycle + 1);
    std::vector<double> fractions;
    for (int i = 0; i < lots; ++i)
        fractions.push_back(engine::LotFraction(static_cast<int16_t>(i)));
    return fractions;
}

double PlanExpectedCost(const engine::SamplingScenario& s, const std::vector<double>& fractions,
                        int16_t n, int16_t c) {
    engine::SamplingScenario plan = s;
    plan.SampleSize = n;
    plan.AcceptNumber = c;
    ScopedScenario scoped(plan);
    long double sum = 0.0L;
    for (double p : fractions) {
        const double pa = engine::AcceptProbability(c, n, p, 1.0 - p);
        sum += engine::LotExpectedCosts(p, pa).Samp;
    }
    return static_cast<double>(sum / fractions.size());
}

ExtremeCosts ExtremeExpectedCosts(const engine::SamplingScenario& s,
                                  const std::vector<double>& fractions) {
    ScopedScenario scoped(s);
    long double sort = 0.0L, zero = 0.0L;
    for (double p : fractions) {
        const engine::ExpectedCosts x = engine::LotExpectedCosts(p, 0.0);
        sort += x.Sort;
        zero += x.Zero;
    }
    return {static_cast<double>(sort / fractions.size()),
            static_cast<double>(zero / fractions.size())};
}

bool PlanBefore(const Plan& a, const Plan& b) {
    if (a.ExpectedCost != b.ExpectedCost) return a.ExpectedCost < b.ExpectedCost;
    if (a.n != b.n) return a.n < b.n;
    return a.c < b.c;
}

PlanSearch FindPlans(const engine::SamplingScenario& s, int top) {
    PlanSearch result;
    result.Fractions = PeriodFractions(s);
    result.Extremes = ExtremeExpectedCosts(s, result.Fractions);
    result.BreakEven = s.K1 / s.K2;
    const int lotSize = s.LotSize;
    const size_t count = result.Fractions.size();

    // cost(n, c) = Sort - (N - n) * sum over fractions of weight * PA, the
    // mended formula averaged over the period: weight = (K1 - K2 p) / q / F.
    struct Fraction {
        long double lp, lq;
        double up, down;  // p / q and q / p, the step between neighbouring terms
        double weight;
        double p;
    };
    std::vector<Fraction> fr;
    for (double p : result.Fractions) {
        const double q = 1.0 - p;
        fr.push_back({std::log(static_cast<long double>(p)), std::log(static_cast<long double>(q)),
                      p / q, q / p, (s.K1 - s.K2 * p) / q / static_cast<double>(count), p});
    }
    // ln k! for the mode's term, and 1/k for the steps.
    std::vector<long double> logFactorial(lotSize + 1, 0.0L);
    for (int k = 1; k <= lotSize; ++k)
        logFactorial[k] = logFactorial[k - 1] + std::log((long double)k);
    std::vector<double> inverse(lotSize + 2, 0.0);
    for (int k = 1; k <= lotSize + 1; ++k) inverse[k] = 1.0 / k;

    BestPlans best(top);
    std::vector<double> change(lotSize + 1, 0.0);  // the step of the weighted PA sum at each c
    for (int n = 1; n < lotSize; ++n) {
        std::fill(change.begin(), change.begin() + n + 1, 0.0);
        int allOne = 0;  // the first c at which every fraction's PA is exactly 1
        for (const Fraction& f : fr) {
            int mode = static_cast<int>(std::floor((n + 1) * f.p));
            mode = std::clamp(mode, 0, n);
            const double peak = static_cast<double>(std::exp(logFactorial[n] - logFactorial[mode] -
                                                             logFactorial[n - mode] + mode * f.lp +
                                                             (n - mode) * f.lq));
            // Down from the mode and up from it at once: two independent
            // chains of products keep the multiplier busy.
            double below = 0.0, above = 0.0;
            change[mode] += f.weight * peak;
            double down = peak, up = peak;
            int low = mode, last = mode;
            bool goingDown = low > 0, goingUp = last < n;
            while (goingDown || goingUp) {
                if (goingDown) {  // term low - 1 from term low
                    down *= low * inverse[n - low + 1] * f.down;
                    if (down < kNegligibleTerm) {
                        goingDown = false;
                    } else {
                        --low;
                        below += down;
                        change[low] += f.weight * down;
                        goingDown = low > 0;
                    }
                }
                if (goingUp) {  // term last + 1 from term last
                    up *= (n - last) * inverse[last + 1] * f.up;
                    if (up < kNegligibleTerm) {
                        goingUp = false;
                    } else {
                        ++last;
                        above += up;
                        change[last] += f.weight * up;
                        goingUp = last < n;
                    }
                }
            }
            const double total = peak + below + above;
            result.Terms += (mode - low) + (last - mode);
            result.Terms += 1;
            // Past the last term kept the rest of the distribution is
            // negligible: from there on PA is 1 exactly.
            if (last < n) {
                change[last] += f.weight * (1.0 - total);
                allOne = std::max(allOne, last);
            } else {
                allOne = n;
            }
        }
        const double rest = lotSize - n;
        double weighted = 0.0;
        const int stop = std::min(allOne, n - 1);
        for (int c = 0; c <= stop; ++c) {
            weighted += change[c];
            best.Offer(static_cast<int16_t>(n), static_cast<int16_t>(c),
                       result.Extremes.Sort - rest * weighted);
        }
        // Every larger c gives the same cost; only the first few of them can
        // still be among the best.
        const double flat = result.Extremes.Sort - rest * weighted;
        for (int c = stop + 1; c < n && c <= stop + top; ++c) {
            best.Offer(static_cast<int16_t>(n), static_cast<int16_t>(c), flat);
        }
        result.SpaceTerms += static_cast<long long>(n) * static_cast<long long>(count);
    }
    result.Best = best.Sorted();
    return result;
}

}  // namespace batch
