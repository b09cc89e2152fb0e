#include "sampling/multistage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace sampling {

StagePlan StagePlan::Single(int n, int c) {
    return {{n}, {c}, {c + 1}};
}

long StagePlan::Cumulative(int stage) const {
    long sum = 0;
    for (int k = 0; k <= stage && k < Stages(); ++k) sum += SampleSizes[k];
    return sum;
}

std::string CheckStages(const StagePlan& plan, long lotSize) {
    char text[200];
    const int stages = plan.Stages();
    if (stages == 0) return "a plan needs at least one stage";
    if (stages > kMostStages) {
        std::snprintf(text, sizeof text, "the plan has %d stages; at most %d are taken", stages,
                      kMostStages);
        return text;
    }
    if (static_cast<int>(plan.Accept.size()) != stages ||
        static_cast<int>(plan.Reject.size()) != stages) {
        std::snprintf(text, sizeof text,
                      "the plan has %d sample sizes, %zu acceptance numbers and %zu rejection "
                      "numbers: one of each per stage",
                      stages, plan.Accept.size(), plan.Reject.size());
        return text;
    }
    for (int k = 0; k < stages; ++k) {
        const int n = plan.SampleSizes[k], c = plan.Accept[k], r = plan.Reject[k];
        const long drawn = plan.Cumulative(k);
        const bool last = k == stages - 1;
        if (n < 1) {
            std::snprintf(text, sizeof text, "stage %d: sample size %d is below 1", k + 1, n);
            return text;
        }
        if (c < (last ? 0 : -1)) {
            std::snprintf(text, sizeof text, "stage %d: acceptance number %d is below %d", k + 1, c,
                          last ? 0 : -1);
            return text;
        }
        if (c >= r) {
            std::snprintf(text, sizeof text,
                          "stage %d: acceptance number %d is not below the rejection number %d",
                          k + 1, c, r);
            return text;
        }
        if (r > drawn) {
            std::snprintf(text, sizeof text,
                          "stage %d: rejection number %d is beyond the cumulative sample of %ld",
                          k + 1, r, drawn);
            return text;
        }
        if (last && r != c + 1) {
            std::snprintf(text, sizeof text,
                          "stage %d: the last stage decides, so its rejection number must be %d "
                          "(acceptance number + 1), not %d",
                          k + 1, c + 1, r);
            return text;
        }
        if (!last && r < c + 2) {
            std::snprintf(text, sizeof text,
                          "stage %d: rejection number %d leaves no count that goes on to stage %d",
                          k + 1, r, k + 2);
            return text;
        }
        if (k > 0 && (c < plan.Accept[k - 1] || r < plan.Reject[k - 1])) {
            std::snprintf(text, sizeof text,
                          "stage %d: the cumulative numbers %d and %d fall below stage %d's %d "
                          "and %d",
                          k + 1, c, r, k, plan.Accept[k - 1], plan.Reject[k - 1]);
            return text;
        }
    }
    if (lotSize > 0 && plan.Total() >= lotSize) {
        std::snprintf(text, sizeof text,
                      "the stages draw %ld items in all, which is not below the lot size %ld",
                      plan.Total(), lotSize);
        return text;
    }
    if (lotSize <= 0 && plan.Total() > kMostItemsWithoutLot) {
        std::snprintf(text, sizeof text,
                      "the stages draw %ld items in all; without a lot size at most %ld are taken",
                      plan.Total(), kMostItemsWithoutLot);
        return text;
    }
    return "";
}

namespace {

// Below this many counts going on into a stage or out of it, each count's
// tails and masses are formed on their own (the figures of small plans stay
// as they always were); from it on, those of a binomial or Poisson stage
// come from one table, which keeps a plan with wide bands of counts going
// on linear in the band instead of quadratic.
constexpr size_t kTableFrom = 64;

// AtMost and Above of one count for x = 0..top. Each comes from the smaller
// of its two sums, the lower tail summed up from 0 or the upper one down from
// Above(top) (formed directly), so that neither cancels against 1.
class TailTable {
  public:
    TailTable(const SampleCount& count, long top) {
        const std::vector<long double> mass = count.Masses(top);
        Low.resize(mass.size());
        High.resize(mass.size());
        long double below = 0.0L;
        for (size_t x = 0; x < mass.size(); ++x) Low[x] = below += mass[x];
        long double above = count.Above(top);
        for (size_t x = mass.size(); x-- > 0;) {
            High[x] = above;
            above += mass[x];
        }
        for (size_t x = 0; x < mass.size(); ++x) {
            (Low[x] <= 0.5L ? High[x] : Low[x]) = 1.0L - (Low[x] <= 0.5L ? Low[x] : High[x]);
        }
    }
    long double AtMost(long x) const { return x < 0 ? 0.0L : Clamp(Low[x]); }
    long double Above(long x) const { return x < 0 ? 1.0L : Clamp(High[x]); }

  private:
    static long double Clamp(long double v) { return std::clamp(v, 0.0L, 1.0L); }
    std::vector<long double> Low, High;
};

}  // namespace

StageOc EvaluatePlan(const StagePlan& plan, const OcModel& model, long lotSize, double p) {
    StageOc out;
    out.P = p;
    const bool hyper = model.Kind == Distribution::Hypergeometric;
    const long defectives = hyper ? model.Defectives(p) : 0;
    // The probabilities of the counts found so far among the lots still
    // undecided, by count.
    std::vector<long double> going(1, 1.0L);
    long drawn = 0;
    long double pa = 0, aoq = 0, ati = 0, asn = 0;
    for (int k = 0; k < plan.Stages(); ++k) {
        const int n = plan.SampleSizes[k], a = plan.Accept[k], r = plan.Reject[k];
        std::vector<long double> next(static_cast<size_t>(std::max(r, 1)), 0.0L);
        const long shipped = lotSize - drawn - n;  // left uninspected in an accepted lot
        // Binomial and Poisson: the stage's count is the same whatever was
        // found before, its masses formed once for every count.
        const SampleCount stageCount = model.Next(n, p, drawn, 0);
        const bool wide =
            going.size() >= kTableFrom || static_cast<size_t>(r - a - 1) >= kTableFrom;
        std::vector<double> shared;
        std::optional<TailTable> table;
        if (!hyper) {
            if (wide) {
                table.emplace(stageCount, r - 1);
                for (long double m : stageCount.Masses(r - 1))
                    shared.push_back(static_cast<double>(m));
            } else {
                for (long e = 0; e < r; ++e) shared.push_back(stageCount.Mass(e));
            }
        }
        for (size_t d = 0; d < going.size(); ++d) {
            const long double w = going[d];
            if (w == 0.0L) continue;
            asn += w * n;
            const long found = static_cast<long>(d);
            const SampleCount count = hyper ? model.Next(n, p, drawn, found) : stageCount;
            const long double accept = table ? table->AtMost(a - found) : count.AtMost(a - found);
            const long double reject =
                table ? table->Above(r - 1 - found) : count.Above(r - 1 - found);
            pa += w * accept;
            ati += w * (accept * (drawn + n) + reject * lotSize);
            if (hyper) {
                aoq += w * ((defectives - found) * accept - count.PartialMean(a - found));
            } else {
                aoq += w * accept * p * shipped;
            }
            const long firstGoing = std::max<long>(a + 1, found);
            if (hyper && wide && firstGoing < r) {
                const std::vector<long double> mass =
                    count.Masses(firstGoing - found, r - 1 - found);
                for (long e = firstGoing; e < r; ++e) {
                    next[static_cast<size_t>(e)] += w * mass[static_cast<size_t>(e - firstGoing)];
                }
                continue;
            }
            for (long e = std::max<long>(a + 1, found); e < r; ++e) {
                next[static_cast<size_t>(e)] +=
                    w * (hyper ? count.Mass(e - found) : shared[static_cast<size_t>(e - found)]);
            }
        }
        going.swap(next);
        drawn += n;
    }
    out.PA = static_cast<double>(std::clamp(pa, 0.0L, 1.0L));
    out.AOQ = static_cast<double>(std::max(0.0L, aoq / lotSize));
    out.ATI = static_cast<double>(ati);
    out.ASN = static_cast<double>(asn);
    return out;
}

double StageWork(const StagePlan& plan, Distribution kind) {
    const bool hyper = kind == Distribution::Hypergeometric;
    double work = 0.0;
    long going = 1;  // counts going on into the stage
    for (int k = 0; k < plan.Stages(); ++k) {
        const long n = plan.SampleSizes[k], a = plan.Accept[k], r = plan.Reject[k];
        const long band = std::max<long>(r - std::max<long>(a + 1, 0), 0);
        // Hypergeometric: each count sums its tails over the sample and forms
        // the band's masses from its own distribution, the dearer step.
        // Binomial and Poisson: one table of the stage, then the band read per
        // count. The weights are measured costs of a step of each loop.
        const double g = static_cast<double>(going);
        work += hyper ? g * (static_cast<double>(n) + 60.0 * static_cast<double>(band))
                      : static_cast<double>(n + r) + 12.0 * g * static_cast<double>(band + 1);
        going = std::max<long>(band, 1);
    }
    return work;
}

std::vector<double> FractionRange(double from, double to, double step) {
    std::vector<double> range;
    const long steps = static_cast<long>(std::floor((to - from) / step + 1e-9));
    for (long k = 0; k <= steps; ++k) range.push_back(std::min(to, from + k * step));
    return range;
}

}  // namespace sampling
