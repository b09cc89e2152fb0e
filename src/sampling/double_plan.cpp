#include "sampling/double_plan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <tuple>

#include "sampling/cores.h"
#include "sampling/oc_models.h"
#include "sampling/plan_finder.h"

namespace sampling {

namespace {

constexpr int kCounts = kDoubleAcceptCeiling + 1;  // room for the counts 0..C
// The sums over the fractions for kBlock second-sample counts at once; a row
// of both[d][k] holds whole blocks.
constexpr int kBlock = 8;
constexpr int kRow = (kCounts + kBlock - 1) / kBlock * kBlock;
using Two = double __attribute__((vector_size(16)));
static_assert(kBlock == 8, "the block's four pairs are written out");

Two Load(const double* from) {
    Two two;
    std::memcpy(&two, from, sizeof two);
    return two;
}

// Binomial masses of the counts 0..counts - 1 in a sample of n at p, from
// Q^n upward in long double (whose range keeps Q^n of any lot).
void LowMasses(int n, double p, int counts, long double* mass) {
    const long double q = 1.0L - p;
    mass[0] = std::pow(q, n);
    for (int k = 0; k + 1 < counts; ++k) {
        mass[k + 1] = k < n ? mass[k] * (n - k) / (k + 1) * p / q : 0.0L;
    }
}

// For one pair of sample sizes, the best acceptance and rejection numbers:
// firstAccept[c1 + 1] is the weighted acceptance after the first sample
// with at most c1 found, both[d][k] that of a first count d followed by at
// most k in the second sample. The plans with c2 below `from` are counted
// but not priced (a search before priced them: both[d][k] for d + k below
// `from` need not be there).
void ChooseNumbers(int n1, int n2, int lotSize, int topAccept, int from, double sortCost,
                   const double* firstAccept, const double (*both)[kRow], double& best,
                   DoubleSearch& result) {
    const double rest1 = lotSize - n1, rest2 = lotSize - n1 - n2;
    // A c2 has c1 = min(c2 - 1, r1 top - 2) down to -1: min(c2 + 1, n1) plans.
    for (int c2 = 1; c2 < from && c2 <= topAccept; ++c2) result.Plans += std::min(c2 + 1, n1);
    for (int c2 = std::max(from, 1); c2 <= topAccept; ++c2) {
        // going[j]: the weighted acceptance after the second sample of
        // the counts 0..j - 1 of the first, times what it spares.
        double going[kCounts + 1];
        going[0] = 0.0;
        for (int d = 0; d <= c2; ++d) going[d + 1] = going[d] + rest2 * both[d][c2 - d];
        // For each c1 the best r1: the largest going[r1] over
        // c1 + 2 <= r1 <= min(c2 + 1, n1).
        const int topR = std::min(c2 + 1, n1);
        double bestGoing = -INFINITY;
        int bestR = 0;
        for (int c1 = std::min(c2 - 1, topR - 2); c1 >= -1; --c1) {
            const int r = c1 + 2;
            if (r <= topR && (bestR == 0 || going[r] > bestGoing)) {
                // r1 = r is the newest choice; the larger ones were
                // considered for the c1 before.
                bestGoing = going[r];
                bestR = r;
            }
            const double saving = rest1 * firstAccept[c1 + 1] + bestGoing - going[c1 + 1];
            const double cost = sortCost - saving;
            ++result.Plans;
            if (cost < best) {
                best = cost;
                result.Found = true;
                result.Best = {n1, c1, bestR, n2, c2, cost};
            }
        }
    }
}

// Runs `priceFirst(i1, part, best)` for every first sample size i1 on
// several threads (one per 16 sizes, at most 16 and the processors it may
// use), each with its own best plan, and keeps the plan the loop
// in order of i1 alone would keep: the least cost, and among equal costs the
// first in that order (n1, n2, c2 up, c1 down).
template <typename PriceFirst>
DoubleSearch OverFirstSizes(int sizes, PriceFirst&& priceFirst) {
    const int threads = std::min(UsableCores(), std::clamp(sizes / 16, 1, 16));
    std::vector<DoubleSearch> parts(static_cast<size_t>(threads));
    std::vector<double> bests(static_cast<size_t>(threads), INFINITY);
    const auto run = [&](int t) {
        for (int i1 = t; i1 < sizes; i1 += threads) priceFirst(i1, parts[t], bests[t]);
    };
    std::vector<std::thread> running;
    for (int t = 1; t < threads; ++t) running.emplace_back(run, t);
    run(0);
    for (std::thread& t : running) t.join();
    const auto order = [](const DoublePlan& d) { return std::tuple(d.n1, d.n2, d.c2, -d.c1); };
    DoubleSearch result;
    for (const DoubleSearch& part : parts) {
        result.Plans += part.Plans;
        if (!part.Found) continue;
        const double cost = part.Best.ExpectedCost, kept = result.Best.ExpectedCost;
        if (!result.Found || cost < kept ||
            (cost == kept && order(part.Best) < order(result.Best))) {
            result.Found = true;
            result.Best = part.Best;
        }
    }
    return result;
}

}  // namespace

int DoubleAcceptLimit(int bestSingleC) {
    return std::clamp(bestSingleC + 4, kDoubleAcceptFloor, kDoubleAcceptCeiling);
}

int DoubleStep(int lotSize, size_t fractions, int acceptLimit) {
    const double counts = acceptLimit + 1.0;
    double most = 1000.0;
    if (fractions == 0) {
        most = std::min(most, std::sqrt(2e9 / (counts * counts * counts / 6.0)));
    } else {
        const double f = static_cast<double>(fractions);
        most = std::min({most, std::sqrt(1.1e10 / (f * counts * counts)), 4e6 / (f * counts)});
    }
    const int sizes = std::max(1, static_cast<int>(std::floor(most)));
    return std::max(1, (lotSize - 1 + sizes - 1) / sizes);
}

namespace {

// The sample sizes a search prices: n1 from First, n2 from Second (both
// ascending), every pair with n1 + n2 <= N - 1.
struct SizeGrid {
    std::vector<int> First, Second;
    int Step = 1;

    // step, 2 step, ... up to N - 1 for both.
    static SizeGrid Coarse(int lotSize, int step) {
        SizeGrid grid;
        grid.Step = step;
        for (int n = step; n <= lotSize - 1; n += step) grid.First.push_back(n);
        grid.Second = grid.First;
        return grid;
    }
    // Every size within a step of the plan's n1 and n2.
    static SizeGrid Around(const DoublePlan& plan, int lotSize, int step) {
        SizeGrid grid;
        const auto near = [&](int centre, std::vector<int>& sizes) {
            for (int n = std::max(1, centre - step + 1);
                 n <= std::min(lotSize - 2, centre + step - 1); ++n) {
                sizes.push_back(n);
            }
        };
        near(plan.n1, grid.First);
        near(plan.n2, grid.Second);
        return grid;
    }
    // Every size that either list holds, ascending, once.
    std::vector<int> All() const {
        std::vector<int> all = First;
        all.insert(all.end(), Second.begin(), Second.end());
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }
};

size_t IndexOf(const std::vector<int>& sizes, int n) {
    return static_cast<size_t>(std::lower_bound(sizes.begin(), sizes.end(), n) - sizes.begin());
}

DoubleSearch SearchFractions(const engine::SamplingScenario& s,
                             const std::vector<double>& fractions,
                             const std::vector<double>& weights, int limit, int from,
                             const SizeGrid& grid) {
    const int lotSize = s.LotSize;
    const int counts = limit + 1;
    const std::vector<int> sizes = grid.All();
    const size_t count = fractions.size();
    long double sortCost = 0.0L;
    std::vector<double> weight(count);
    for (size_t f = 0; f < count; ++f) {
        const double q = 1.0 - fractions[f];
        weight[f] = weights[f] * (s.K1 - s.K2 * fractions[f]) / q;
        sortCost += weights[f] * s.K1 * static_cast<long double>(lotSize) / q;
    }
    // first[i][d][f]: weight times the mass of d in a sample of sizes[i];
    // below[i][f][k]: the probability of at most k in a second sample of
    // sizes[i], in rows of `stride` (room for a block from any count,
    // zeros past the limit).
    const size_t stride = static_cast<size_t>(counts + kBlock - 1);
    std::vector<double> first(sizes.size() * counts * count);
    std::vector<double> below(sizes.size() * count * stride, 0.0);
    std::vector<long double> mass(counts);
    for (size_t i = 0; i < sizes.size(); ++i) {
        for (size_t f = 0; f < count; ++f) {
            LowMasses(sizes[i], fractions[f], counts, mass.data());
            long double cumulative = 0.0L;
            for (int k = 0; k < counts; ++k) {
                cumulative += mass[k];
                first[(i * counts + k) * count + f] = static_cast<double>(weight[f] * mass[k]);
                below[(i * count + f) * stride + k] =
                    static_cast<double>(std::min(1.0L, cumulative));
            }
        }
    }
    const int firstSizes = static_cast<int>(grid.First.size());
    DoubleSearch result = OverFirstSizes(firstSizes, [&](int i1, DoubleSearch& part, double& best) {
        double both[kCounts][kRow];       // both[d1][k]: sum over f of first[d1] below[k]
        double firstAccept[kCounts + 1];  // [c1 + 1]: sum over d1 <= c1 of first
        const int n1 = grid.First[static_cast<size_t>(i1)];
        const double* f1 = &first[IndexOf(sizes, n1) * counts * count];
        firstAccept[0] = 0.0;
        for (int d = 0; d < counts; ++d) {
            double sum = 0.0;
            for (size_t f = 0; f < count; ++f) sum += f1[d * count + f];
            firstAccept[d + 1] = firstAccept[d] + sum;
        }
        for (const int n2 : grid.Second) {
            if (n1 + n2 > lotSize - 1) break;
            const int topAccept = std::min(limit, n1 + n2 - 1);
            const double* b2 = &below[IndexOf(sizes, n2) * count * stride];
            // Each sum adds its products in the fractions' order, kBlock
            // sums side by side, for d + k from `from` (a block may reach
            // past d + k = topAccept: those sums are not read).
            for (int d = 0; d <= topAccept; ++d) {
                const double* x = f1 + d * count;
                for (int k = std::max(0, from - d); d + k <= topAccept; k += kBlock) {
                    Two sum0 = {}, sum1 = {}, sum2 = {}, sum3 = {};
                    const double* y = b2 + k;
                    for (size_t f = 0; f < count; ++f, y += stride) {
                        const Two times = {x[f], x[f]};
                        sum0 += times * Load(y);
                        sum1 += times * Load(y + 2);
                        sum2 += times * Load(y + 4);
                        sum3 += times * Load(y + 6);
                    }
                    const Two sums[kBlock / 2] = {sum0, sum1, sum2, sum3};
                    std::memcpy(&both[d][k], sums, sizeof sums);
                }
            }
            ChooseNumbers(n1, n2, lotSize, topAccept, from, static_cast<double>(sortCost),
                          firstAccept, both, best, part);
        }
    });
    result.Step = grid.Step;
    return result;
}

DoubleSearch SearchBeta(const engine::SamplingScenario& s, double a, double b, int limit, int from,
                        const SizeGrid& grid) {
    const int lotSize = s.LotSize;
    const int counts = limit + 1;
    const double sortCost =
        static_cast<double>(s.K1 * static_cast<long double>(lotSize) * (a + b - 1) / (b - 1));
    // term[m][d] for every total sample m = 1 .. N - 1 and d <= the limit:
    // the mean over the prior of (K1 - K2 P) / Q times the binomial
    // probability of d in m, the closed form of the single-plan search,
    //   (a + b - 1) / (b - 1) BB(d; m) (K1 - K2 (a + d) / (a + b + m - 1)).
    std::vector<long double> term(static_cast<size_t>(lotSize) * counts, 0.0L);
    const long double la = a, lb = b;
    for (int m = 1; m < lotSize; ++m) {
        const std::vector<long double> mass =
            SampleCount::BetaBinomial(m, a, b - 1).Masses(std::min(m, counts - 1));
        for (int d = 0; d < counts && d <= m; ++d) {
            term[static_cast<size_t>(m) * counts + d] =
                (la + lb - 1) / (lb - 1) * mass[d] * (s.K1 - s.K2 * (la + d) / (la + lb + m - 1));
        }
    }
    // Under the beta prior, d1 in n1 and d2 in n2 together are d1 + d2 in
    // n1 + n2 split hypergeometrically: C(n1, d1) C(n2, d2) / C(n1 + n2, d1 + d2),
    // from a table of C(n, k) for k up to the limit (below 1e40 for any lot).
    std::vector<long double> choose(static_cast<size_t>(lotSize) * counts, 0.0L);
    for (int n = 0; n < lotSize; ++n) {
        long double c = 1.0L;
        for (int k = 0; k < counts && k <= n; ++k) {
            choose[static_cast<size_t>(n) * counts + k] = c;
            c = c * (n - k) / (k + 1);
        }
    }
    const auto binomial = [&](int n, int k) { return choose[static_cast<size_t>(n) * counts + k]; };
    const int firstSizes = static_cast<int>(grid.First.size());
    DoubleSearch result = OverFirstSizes(firstSizes, [&](int i1, DoubleSearch& part, double& best) {
        double both[kCounts][kRow];
        double firstAccept[kCounts + 1];
        const int n1 = grid.First[static_cast<size_t>(i1)];
        firstAccept[0] = 0.0;
        for (int d = 0; d < counts; ++d) {
            firstAccept[d + 1] =
                firstAccept[d] + static_cast<double>(term[static_cast<size_t>(n1) * counts + d]);
        }
        for (const int n2 : grid.Second) {
            const int m = n1 + n2;
            if (m > lotSize - 1) break;
            const int topAccept = std::min(limit, m - 1);
            for (int d1 = 0; d1 <= topAccept; ++d1) {
                long double sum = 0.0L;
                for (int d2 = 0; d1 + d2 <= topAccept; ++d2) {
                    if (d1 <= n1 && d2 <= n2) {
                        const long double split =
                            binomial(n1, d1) * binomial(n2, d2) / binomial(m, d1 + d2);
                        sum += split * term[static_cast<size_t>(m) * counts + d1 + d2];
                    }
                    both[d1][d2] = static_cast<double>(sum);
                }
            }
            ChooseNumbers(n1, n2, lotSize, topAccept, from, sortCost, firstAccept, both, best,
                          part);
        }
    });
    result.Step = grid.Step;
    return result;
}

// One search of the space of acceptance limit `limit` on `grid`, pricing
// the plans with c2 >= `from` (the others are counted).
DoubleSearch SearchOnce(const engine::SamplingScenario& s, const Prior& prior, int limit,
                        const SizeGrid& grid, int from = 1) {
    if (const BetaPrior* beta = std::get_if<BetaPrior>(&prior)) {
        return SearchBeta(s, beta->A, beta->B, limit, from, grid);
    }
    if (const DiscretePrior* history = std::get_if<DiscretePrior>(&prior)) {
        return SearchFractions(s, history->Fractions, history->Weights, limit, from, grid);
    }
    const std::vector<double> fractions = PeriodFractions(std::get<CyclePrior>(prior));
    return SearchFractions(s, fractions,
                           std::vector<double>(fractions.size(), 1.0 / fractions.size()), limit,
                           from, grid);
}

size_t PriorFractions(const Prior& prior) {
    if (std::holds_alternative<BetaPrior>(prior)) return 0;
    if (const DiscretePrior* history = std::get_if<DiscretePrior>(&prior)) {
        return history->Fractions.size();
    }
    return PeriodFractions(std::get<CyclePrior>(prior)).size();
}

// Keeps the cheaper of two results (the earlier one on a tie), adding up
// the plans priced.
// Whether it was.
bool KeepBetter(DoubleSearch& kept, const DoubleSearch& next) {
    kept.Plans += next.Plans;
    if (next.Found && (!kept.Found || next.Best.ExpectedCost < kept.Best.ExpectedCost)) {
        kept.Found = true;
        kept.Best = next.Best;
        return true;
    }
    return false;
}

}  // namespace

DoubleSearch FindDoublePlan(const engine::SamplingScenario& s, const Prior& prior, int acceptLimit,
                            int step) {
    const size_t fractions = PriorFractions(prior);
    int limit = std::clamp(acceptLimit, 1, kDoubleAcceptCeiling);
    const int firstStep = step > 0 ? step : DoubleStep(s.LotSize, fractions, limit);
    const SizeGrid coarse = SizeGrid::Coarse(s.LotSize, firstStep);
    DoubleSearch result = SearchOnce(s, prior, limit, coarse);
    result.StartLimit = limit;
    // A best plan whose c2 is the limit may be beaten by one beyond it: the
    // space is searched once more, as wide as kMostWidening times the first
    // search's work allows (it goes with (C + 1)^2), up to the ceiling.
    if (result.Found && result.Best.c2 == limit && limit < kDoubleAcceptCeiling) {
        const int base = std::max(limit, kDoubleAcceptFloor) + 1;
        const int wider =
            std::min(kDoubleAcceptCeiling,
                     static_cast<int>(std::floor(std::sqrt(kMostWidening) * base)) - 1);
        if (wider > limit) {
            // Its plans with c2 up to the first limit are the first search's,
            // priced to the same bits (the masses of a count do not depend on
            // the limit): none of them is cheaper than the plan kept, and the
            // plan kept changes only for a cheaper one. They are counted, not
            // priced again.
            const int first = limit;
            limit = wider;
            KeepBetter(result, SearchOnce(s, prior, limit, coarse, first + 1));
        }
    }
    result.AcceptLimit = limit;
    // Sizes in steps: every size within a step of the best, one by one, and
    // again about each better plan found (the cost is flat along a ridge of
    // n1 and n2, which this walks), kRefinements times at most.
    if (result.Found && result.Step > 1) {
        result.Refined = true;
        for (int k = 0; k < kRefinements; ++k) {
            const DoubleSearch near =
                SearchOnce(s, prior, limit, SizeGrid::Around(result.Best, s.LotSize, result.Step));
            if (!KeepBetter(result, near)) break;
        }
    }
    return result;
}

}  // namespace sampling
