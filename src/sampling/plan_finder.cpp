#include "sampling/plan_finder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <variant>

#include "engine/acceptance.h"
#include "engine/draws.h"
#include "engine/replication.h"
#include "sampling/cores.h"
#include "sampling/oc_models.h"
#include "sampling/scoped_scenario.h"

namespace sampling {

namespace {

// Terms below this are left out of a fraction's acceptance probability;
// all of them together move a cost by less than one part in 1e16.
constexpr double kNegligibleTerm = 1e-24;
// When sorting is cheapest and the best plans differ from it by less than
// the cost can show, they differ only in terms far below kNegligibleTerm
// (a plan (n, 0) accepts with probability Q^n): the search is then made
// again keeping every term a double holds, so that those plans are ranked
// by what they truly cost, not by which of them a cut-off left at zero.
constexpr double kEveryTerm = 1e-290;
constexpr double kShownDifference = 1e-15;
// The terms a first, rough search keeps: enough to tell the sample sizes
// that cannot reach the best plans from those that can, with fewer terms.
constexpr double kSketchTerm = 1e-8;

// A fraction's binomial terms are formed outward from the mode in two
// chains of products: term c + kStep (kStep = -1 down, +1 up) is term c times
// stepAt[c] times the fraction's q / p (down) or p / q (up). A chain ends
// where its next term would fall below `cut`, or at c = `end`; each term is
// written into the fraction's row at its c, and `sum` adds the terms past
// the mode in their order.
struct Chain {
    double term = 0.0, sum = 0.0;
    int at = 0;  // the c of `term`
};

template <int kStep>
void Extend(Chain& chain, double scale, const double* stepAt, double* row, int end, double cut) {
    double term = chain.term, sum = chain.sum;
    int at = chain.at;
    while (at != end) {
        const double next = term * (stepAt[at] * scale);
        if (next < cut) break;
        term = next;
        at += kStep;
        sum += next;
        row[at] = next;
    }
    chain = {term, sum, at};
}

// Each term waits on the multiply before it, so one chain alone leaves the
// processor idle most of the time. The chains of two fractions go side by
// side in pairs of doubles, each lane with the multiplies and adds its chain
// makes alone (so the same terms to the bit), while every chain of the group
// goes on; the rest of each chain then goes on alone.
using Two = double __attribute__((vector_size(16)));

// Two fractions' chains in one direction.

template <int kStep>
void ExtendTwo(Chain& a, Chain& b, double scaleA, double scaleB, const double* stepAt, double* rowA,
               double* rowB, int end, double cut) {
    const int room = std::min(kStep * (end - a.at), kStep * (end - b.at));
    Two term = {a.term, b.term}, sum = {a.sum, b.sum};
    const Two scale = {scaleA, scaleB}, floor = {cut, cut};
    const double* stepA = stepAt + a.at;
    const double* stepB = stepAt + b.at;
    double* toA = rowA + a.at + kStep;
    double* toB = rowB + b.at + kStep;
    int k = 0;
    for (; k < room; ++k) {
        const Two next = term * (Two{stepA[kStep * k], stepB[kStep * k]} * scale);
        const auto low = next < floor;
        if (low[0] | low[1]) break;
        term = next;
        sum += next;
        toA[kStep * k] = next[0];
        toB[kStep * k] = next[1];
    }
    a = {term[0], sum[0], a.at + kStep * k};
    b = {term[1], sum[1], b.at + kStep * k};
    Extend<kStep>(a, scaleA, stepAt, rowA, end, cut);
    Extend<kStep>(b, scaleB, stepAt, rowB, end, cut);
}

// Both directions of two fractions, four chains.
void ExtendFour(Chain* down, Chain* up, const double* scaleDown, const double* scaleUp,
                const double* lowerAt, const double* upperAt, double* rowA, double* rowB, int n,
                double cut) {
    const int room = std::min({down[0].at, down[1].at, n - up[0].at, n - up[1].at});
    Two termDown = {down[0].term, down[1].term}, sumDown = {down[0].sum, down[1].sum};
    Two termUp = {up[0].term, up[1].term}, sumUp = {up[0].sum, up[1].sum};
    const Two byDown = {scaleDown[0], scaleDown[1]}, byUp = {scaleUp[0], scaleUp[1]};
    const Two floor = {cut, cut};
    const double* downA = lowerAt + down[0].at;
    const double* downB = lowerAt + down[1].at;
    const double* upA = upperAt + up[0].at;
    const double* upB = upperAt + up[1].at;
    double* toDownA = rowA + down[0].at - 1;
    double* toDownB = rowB + down[1].at - 1;
    double* toUpA = rowA + up[0].at + 1;
    double* toUpB = rowB + up[1].at + 1;
    int k = 0;
    for (; k < room; ++k) {
        const Two nextDown = termDown * (Two{downA[-k], downB[-k]} * byDown);
        const Two nextUp = termUp * (Two{upA[k], upB[k]} * byUp);
        const auto low = (nextDown < floor) | (nextUp < floor);
        if (low[0] | low[1]) break;
        termDown = nextDown;
        termUp = nextUp;
        sumDown += nextDown;
        sumUp += nextUp;
        toDownA[-k] = nextDown[0];
        toDownB[-k] = nextDown[1];
        toUpA[k] = nextUp[0];
        toUpB[k] = nextUp[1];
    }
    for (int j = 0; j < 2; ++j) {
        down[j] = {termDown[j], sumDown[j], down[j].at - k};
        up[j] = {termUp[j], sumUp[j], up[j].at + k};
    }
    ExtendTwo<-1>(down[0], down[1], scaleDown[0], scaleDown[1], lowerAt, rowA, rowB, 0, cut);
    ExtendTwo<1>(up[0], up[1], scaleUp[0], scaleUp[1], upperAt, rowA, rowB, n, cut);
}

// to[c] += weight * from[c] for c in first..last, two at a time.
void AddWeighted(double* to, const double* from, double weight, int first, int last) {
    const Two times = {weight, weight};
    int c = first;
    for (; c < last; c += 2) {
        Two sum, term;
        std::memcpy(&sum, to + c, sizeof sum);
        std::memcpy(&term, from + c, sizeof term);
        sum += times * term;
        std::memcpy(to + c, &sum, sizeof sum);
    }
    if (c == last) to[c] += weight * from[c];
}

// The ranking of the search: by excess over the better extreme, then smaller
// n, then smaller c (a total order).
bool PlanRanksBefore(const Plan& a, const Plan& b) {
    if (a.Excess != b.Excess) return a.Excess < b.Excess;
    if (a.SampleSize != b.SampleSize) return a.SampleSize < b.SampleSize;
    return a.AcceptNumber < b.AcceptNumber;
}

// The K best plans seen so far, the worst of them on top of a heap.
class BestPlans {
  public:
    explicit BestPlans(int size) : size_(static_cast<size_t>(size)) { heap_.reserve(size_); }
    void Offer(int16_t n, int16_t c, double cost, double excess) {
        const Plan plan{n, c, cost, excess};
        if (heap_.size() < size_) {
            heap_.push_back(plan);
            std::push_heap(heap_.begin(), heap_.end(), PlanRanksBefore);
        } else if (PlanRanksBefore(plan, heap_.front())) {
            std::pop_heap(heap_.begin(), heap_.end(), PlanRanksBefore);
            heap_.back() = plan;
            std::push_heap(heap_.begin(), heap_.end(), PlanRanksBefore);
        }
    }
    std::vector<Plan> Sorted() const {
        std::vector<Plan> plans = heap_;
        std::sort(plans.begin(), plans.end(), PlanRanksBefore);
        return plans;
    }

  private:
    size_t size_;
    std::vector<Plan> heap_;
};

}  // namespace

std::vector<double> PeriodFractions(const CyclePrior& cycle) {
    engine::SamplingScenario s;
    s.Pmin = cycle.Pmin;
    s.Pmax = cycle.Pmax;
    s.LotsPerCycle = cycle.LotsPerCycle;
    ScopedScenario scoped(s);
    const int lots = s.Pmin == s.Pmax ? 1 : 2 * (s.LotsPerCycle + 1);
    std::vector<double> fractions;
    for (int i = 0; i < lots; ++i)
        fractions.push_back(engine::LotFraction(static_cast<int16_t>(i)));
    return fractions;
}

namespace {

ExtremeCosts ExtremeExpectedCosts(const engine::SamplingScenario& s,
                                  const std::vector<double>& fractions,
                                  const std::vector<double>& weights) {
    ScopedScenario scoped(s);
    long double sort = 0.0L, zero = 0.0L;
    for (size_t k = 0; k < fractions.size(); ++k) {
        const engine::ExpectedCosts x = engine::LotExpectedCosts(fractions[k], 0.0);
        sort += static_cast<long double>(weights[k]) * x.Sort;
        zero += static_cast<long double>(weights[k]) * x.Zero;
    }
    return {static_cast<double>(sort), static_cast<double>(zero)};
}

// The terms a search keeps: down to kSketchTerm, with the mode's term
// formed in double (the sketch), or down to kNegligibleTerm or kEveryTerm,
// with the mode's term from its logarithm in long double.
enum class Terms { Sketch, Negligible, Every };

// The plans of the sample sizes `sizes` (ascending); with `leastExcess`,
// each size's least excess over its acceptance numbers is kept there, at [n].
PlanSearch SearchPlans(const engine::SamplingScenario& s, const std::vector<double>& fractions,
                       const std::vector<double>& weights, int top, Terms terms,
                       const std::vector<int>& sizes, std::vector<double>* leastExcess = nullptr) {
    const double negligible = terms == Terms::Sketch       ? kSketchTerm
                              : terms == Terms::Negligible ? kNegligibleTerm
                                                           : kEveryTerm;
    const bool roughPeaks = terms == Terms::Sketch;
    PlanSearch result;
    result.Fractions = fractions;
    result.Weights = weights;
    result.Extremes = ExtremeExpectedCosts(s, result.Fractions, result.Weights);
    result.BreakEven = s.K1 / s.K2;
    const int lotSize = s.LotSize;
    const size_t count = result.Fractions.size();
    const bool sortBetter = result.Extremes.Sort <= result.Extremes.Zero;

    // cost(n, c) = Sort - (N - n) * sum over fractions of weight * PA, the
    // mended formula averaged over the fractions: weight = w (K1 - K2 p) / q
    // for a fraction of weight w.
    struct Fraction {
        long double lp, lq;
        double up, down;  // p / q and q / p, the step between neighbouring terms
        double weight;
        double p;
    };
    std::vector<Fraction> fr;
    long double allWeights = 0.0L;  // the sum of every fraction's weight: PA = 1 for all
    for (size_t k = 0; k < count; ++k) {
        const double p = result.Fractions[k];
        const double q = 1.0 - p;
        const double weight = (s.K1 - s.K2 * p) / q * result.Weights[k];
        allWeights += weight;
        fr.push_back({std::log(static_cast<long double>(p)), std::log(static_cast<long double>(q)),
                      p / q, p > 0.0 ? q / p : 0.0, weight, p});
    }
    // ln k! for the mode's term, and 1/k for the steps.
    std::vector<long double> logFactorial(lotSize + 1, 0.0L);
    for (int k = 1; k <= lotSize; ++k)
        logFactorial[k] = logFactorial[k - 1] + std::log((long double)k);
    std::vector<double> inverse(lotSize + 2, 0.0);
    for (int k = 1; k <= lotSize + 1; ++k) inverse[k] = 1.0 / k;

    // The lot sizes are shared out among threads, n = first, first + threads,
    // ...; each keeps its own best plans, and the merge is exact, as the
    // ranking is a total order.
    struct Share {
        explicit Share(int top) : best(top) {}
        BestPlans best;
        long long terms = 0;
    };
    // As many threads as the work is worth: one per 200 items of the lot, or
    // more for a long history, at most 16 and the processors it may use.
    const long worth = std::max<long>(lotSize / 200, static_cast<long>(lotSize) * count / 20000);
    const int threads = std::min({UsableCores(), static_cast<int>(std::clamp(worth, 1L, 16L)),
                                  std::max(1, static_cast<int>(sizes.size()))});
    std::vector<Share> shares(static_cast<size_t>(threads), Share(top));
    const auto work = [&](int first, Share& share) {
        BestPlans& best = share.best;
        // The step of the weighted PA sum at each c: the terms formed, and what
        // the terms left out add where a fraction's PA becomes 1.
        std::vector<double> change(lotSize + 1, 0.0), rest1(lotSize + 1, 0.0);
        std::vector<double> tail(lotSize + 2, 0.0);  // tail[c]: the weighted terms from c up
        std::vector<double> lower(lotSize + 1), upper(lotSize + 1);
        std::vector<double> rows[2];  // rows[j][c]: the term of c of the pair's fraction j
        for (std::vector<double>& row : rows) row.resize(static_cast<size_t>(lotSize) + 1);
        const double cut = negligible;
        for (size_t at = static_cast<size_t>(first); at < sizes.size(); at += threads) {
            const int n = sizes[at];
            std::fill(change.begin(), change.begin() + n + 1, 0.0);
            std::fill(rest1.begin(), rest1.begin() + n + 1, 0.0);
            // The steps between neighbouring terms but for the fraction's
            // q / p or p / q, the same for every fraction: term k - 1 from
            // term k, and term k + 1 from term k.
            for (int k = 0; k <= n; ++k) {
                lower[k] = k * inverse[n - k + 1];
                upper[k] = (n - k) * inverse[k + 1];
            }
            int allOne = 0;  // the first c at which every fraction's PA is exactly 1
            // Two fractions at a time, their four chains side by side, each
            // into its fraction's row; the rows go into `change` in the
            // fractions' order, so every sum is the one of the fractions
            // taken one by one.
            for (size_t pair = 0; pair < count; pair += 2) {
                const size_t lanes = std::min<size_t>(2, count - pair);
                Chain down[2], up[2];
                double peak[2] = {0.0, 0.0};
                for (size_t j = 0; j < lanes; ++j) {
                    const Fraction& f = fr[pair + j];
                    const int mode = std::clamp(static_cast<int>(std::floor((n + 1) * f.p)), 0, n);
                    const long double power = logFactorial[n] - logFactorial[mode] -
                                              logFactorial[n - mode] + mode * f.lp +
                                              (n - mode) * f.lq;
                    peak[j] = f.p == 0.0   ? 1.0
                              : roughPeaks ? std::exp(static_cast<double>(power))
                                           : static_cast<double>(std::exp(power));
                    rows[j][static_cast<size_t>(mode)] = peak[j];
                    down[j] = up[j] = {peak[j], 0.0, mode};
                }
                if (lanes == 2) {
                    const double byDown[2] = {fr[pair].down, fr[pair + 1].down};
                    const double byUp[2] = {fr[pair].up, fr[pair + 1].up};
                    ExtendFour(down, up, byDown, byUp, lower.data(), upper.data(), rows[0].data(),
                               rows[1].data(), n, cut);
                } else {
                    const Fraction& f = fr[pair];
                    Extend<-1>(down[0], f.down, lower.data(), rows[0].data(), 0, cut);
                    Extend<1>(up[0], f.up, upper.data(), rows[0].data(), n, cut);
                }
                for (size_t j = 0; j < lanes; ++j) {
                    const double weight = fr[pair + j].weight;
                    const int low = down[j].at, last = up[j].at;
                    AddWeighted(change.data(), rows[j].data(), weight, low, last);
                    const double total = peak[j] + down[j].sum + up[j].sum;
                    share.terms += last - low + 1;
                    // Past the last term kept the rest of the distribution is
                    // negligible: from there on PA is 1 exactly.
                    if (last < n) {
                        rest1[last] += weight * (1.0 - total);
                        allOne = std::max(allOne, last);
                    } else {
                        allOne = n;
                    }
                }
            }
            const double rest = lotSize - n;
            const int stop = std::min(allOne, n - 1);
            // The terms beyond each c, summed down from the top so that a small
            // upper tail is not the difference of two sums near 1.
            tail[allOne + 1] = 0.0;
            for (int c = allOne; c >= 0; --c) tail[c] = tail[c + 1] + change[c];
            const double ahead = n * static_cast<double>(allWeights);
            double weighted = 0.0, least = INFINITY;
            const auto offer = [&](int c) {
                const double beyond = c < allOne ? tail[c + 1] : 0.0;
                const double excess = sortBetter ? -rest * weighted : ahead + rest * beyond;
                least = std::min(least, excess);
                best.Offer(static_cast<int16_t>(n), static_cast<int16_t>(c),
                           result.Extremes.Sort - rest * weighted, excess);
            };
            for (int c = 0; c <= stop; ++c) {
                weighted += change[c] + rest1[c];
                offer(c);
            }
            // Every larger c gives the same cost; only the first few of them can
            // still be among the best.
            for (int c = stop + 1; c < n && c <= stop + top; ++c) offer(c);
            if (leastExcess != nullptr) (*leastExcess)[static_cast<size_t>(n)] = least;
        }
    };
    std::vector<std::thread> running;
    for (int t = 1; t < threads; ++t) running.emplace_back(work, t, std::ref(shares[t]));
    work(0, shares[0]);
    for (std::thread& t : running) t.join();
    BestPlans best(top);
    for (const Share& share : shares) {
        for (const Plan& plan : share.best.Sorted())
            best.Offer(plan.SampleSize, plan.AcceptNumber, plan.ExpectedCost, plan.Excess);
        result.Terms += share.terms;
    }
    // The whole space, whichever sizes were searched: n fractions' terms for each n.
    result.SpaceTerms =
        static_cast<long long>(lotSize - 1) * lotSize / 2 * static_cast<long long>(count);
    result.Best = best.Sorted();
    return result;
}

// The sample sizes whose plans can still be among the best `top` of the
// searches with terms down to kNegligibleTerm and to kEveryTerm, from the
// sketch. Terms left out move a plan's weighted PA sum by less than 2 (n + 1)
// times the cut per fraction on each side of the mode, times the fraction's
// |weight|. The sketch's mode's term is good to about 1e-15 and its chains
// then round apart from the searches' by at most n 2.2e-16 of each term;
// every search sums in the same order (rounding of a few (F + n) 1e-16 of
// the weights for F fractions). Both together come to far less than 2e-8 of
// the weights. So no excess, (N - n) or n times such sums, differs between
// the sketch and either search by more than `moved` below, and a size whose
// least excess in the sketch lies more than twice that above the sketch's
// top-th plan has every plan behind `top` plans in either search.
std::vector<int> SizesThatCanReach(const engine::SamplingScenario& s, const PlanSearch& sketch,
                                   const std::vector<double>& leastExcess) {
    double weights = 0.0;
    for (size_t k = 0; k < sketch.Fractions.size(); ++k) {
        const double p = sketch.Fractions[k];
        weights += std::fabs((s.K1 - s.K2 * p) / (1.0 - p) * sketch.Weights[k]);
    }
    const double lotSize = s.LotSize;
    const double moved =
        lotSize * weights * (2e-8 + 4.0 * (lotSize + 1.0) * (kSketchTerm + kNegligibleTerm));
    // With fewer plans than `top` the last is the worst of all: every size stays.
    const double reach = sketch.Best.back().Excess + 2.0 * moved;
    std::vector<int> sizes;
    for (int n = 1; n < s.LotSize; ++n) {
        if (leastExcess[static_cast<size_t>(n)] <= reach) sizes.push_back(n);
    }
    return sizes;
}

// Over weighted fractions, keeping the terms down to kNegligibleTerm; when
// sorting is the better extreme and the best plan costs no visibly more than
// it (beats it or ties with it), again keeping every term. Both over the
// sample sizes that a sketch with fewer terms leaves able to reach the best
// `top` (or over every size).
PlanSearch SearchDiscrete(const engine::SamplingScenario& s, const std::vector<double>& fractions,
                          const std::vector<double>& weights, int top, Sizes among) {
    std::vector<int> sizes;
    for (int n = 1; n < s.LotSize; ++n) sizes.push_back(n);
    long long sketchTerms = 0;
    if (among == Sizes::Reachable) {
        std::vector<double> leastExcess(static_cast<size_t>(std::max<int>(s.LotSize, 1)), INFINITY);
        const PlanSearch sketch =
            SearchPlans(s, fractions, weights, top, Terms::Sketch, sizes, &leastExcess);
        sizes = SizesThatCanReach(s, sketch, leastExcess);
        sketchTerms = sketch.Terms;
    }
    PlanSearch result = SearchPlans(s, fractions, weights, top, Terms::Negligible, sizes);
    const Plan& best = result.Best.front();
    if (result.Extremes.Sort <= result.Extremes.Zero &&
        best.Excess <= kShownDifference * result.Extremes.Sort) {
        const long long firstTerms = result.Terms;
        result = SearchPlans(s, fractions, weights, top, Terms::Every, sizes);
        result.Terms += firstTerms;
    }
    result.Terms += sketchTerms;
    return result;
}

PlanSearch SearchBeta(const engine::SamplingScenario& s, double a, double b, int top) {
    PlanSearch result;
    const long double la = a, lb = b, lotSize = s.LotSize;
    const long double scale = (la + lb - 1) / (lb - 1);
    result.Extremes.Sort = static_cast<double>(s.K1 * lotSize * scale);
    result.Extremes.Zero = static_cast<double>(s.K2 * lotSize * la / (lb - 1));
    result.BreakEven = s.K1 / s.K2;
    const bool sortBetter = result.Extremes.Sort <= result.Extremes.Zero;
    // The mean of (K1 - K2 P) / Q: the weight of a plan that accepts every lot.
    const long double allWeights = (s.K1 * (la + lb - 1) - s.K2 * la) / (lb - 1);
    BestPlans best(top);
    std::vector<long double> mass, term, tail;
    for (int n = 1; n < s.LotSize; ++n) {
        mass = SampleCount::BetaBinomial(n, a, b - 1).Masses(n);
        term.assign(mass.size(), 0.0L);
        for (int j = 0; j <= n; ++j) {
            term[j] = scale * mass[j] * (s.K1 - s.K2 * (la + j) / (la + lb + n - 1));
        }
        tail.assign(mass.size() + 1, 0.0L);
        for (int j = n; j >= 0; --j) tail[j] = tail[j + 1] + term[j];
        const long double rest = s.LotSize - n;
        long double weighted = 0.0L;
        for (int c = 0; c < n; ++c) {
            weighted += term[c];
            const long double excess =
                sortBetter ? -rest * weighted : n * allWeights + rest * tail[c + 1];
            best.Offer(static_cast<int16_t>(n), static_cast<int16_t>(c),
                       static_cast<double>(result.Extremes.Sort - rest * weighted),
                       static_cast<double>(excess));
        }
        result.SpaceTerms += n;
        result.Terms += n + 1;
    }
    result.Best = best.Sorted();
    return result;
}

}  // namespace

PlanSearch FindPlans(const engine::SamplingScenario& s, const Prior& prior, int top, Sizes among) {
    struct Search {
        const engine::SamplingScenario& s;
        int top;
        Sizes among;
        PlanSearch operator()(const CyclePrior& cycle) const {
            const std::vector<double> fractions = PeriodFractions(cycle);
            return SearchDiscrete(s, fractions,
                                  std::vector<double>(fractions.size(), 1.0 / fractions.size()),
                                  top, among);
        }
        PlanSearch operator()(const DiscretePrior& d) const {
            return SearchDiscrete(s, d.Fractions, d.Weights, top, among);
        }
        PlanSearch operator()(const BetaPrior& beta) const {
            return SearchBeta(s, beta.A, beta.B, top);
        }
    };
    return std::visit(Search{s, top, among}, prior);
}

}  // namespace sampling
