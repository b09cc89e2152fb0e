#include "sampling/stage_design.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace sampling {

double StageLineSlope(const TwoPointRisks& risks, Distribution kind) {
    const double p1 = risks.Aql, p2 = risks.Rql;
    if (kind == Distribution::Poisson) return (p2 - p1) / std::log(p2 / p1);
    if (p2 >= 1.0) return 1.0;  // the limit as the RQL reaches an all-nonconforming lot
    const double toward = std::log1p(-p1) - std::log1p(-p2);
    return toward / (std::log(p2 / p1) + toward);
}

namespace {

// floor(s k n) for k = 1 .. K - 1, the line's count at the end of each stage.
std::vector<int> LineCounts(int stages, int n, double slope) {
    std::vector<int> b;
    for (int k = 1; k < stages; ++k) {
        b.push_back(static_cast<int>(std::floor(slope * k * static_cast<double>(n))));
    }
    return b;
}

// The numbers of the stages before the last; false when they leave the
// space (see StageLinePlan).
bool PrefixNumbers(const std::vector<int>& b, int n, int below, int above, std::vector<int>& a,
                   std::vector<int>& r) {
    if (below + above < 2 || below > b.back() + 1) return false;
    a.resize(b.size());
    r.resize(b.size());
    for (size_t k = 0; k < b.size(); ++k) {
        a[k] = std::max(-1, b[k] - below);
        r[k] = b[k] + above;
        if (r[k] < a[k] + 2 || r[k] > static_cast<long>(k + 1) * n) return false;
    }
    return true;
}

}  // namespace

std::optional<StagePlan> StageLinePlan(int stages, int n, double slope, int below, int above,
                                       int c) {
    if (stages < 2 || n < 1) return std::nullopt;
    std::vector<int> a, r;
    if (!PrefixNumbers(LineCounts(stages, n, slope), n, below, above, a, r)) return std::nullopt;
    if (c < 0 || c < r.back() - 1 || c > static_cast<long>(stages) * n - 1) return std::nullopt;
    StagePlan plan;
    plan.SampleSizes.assign(static_cast<size_t>(stages), n);
    plan.Accept = a;
    plan.Reject = r;
    plan.Accept.push_back(c);
    plan.Reject.push_back(c + 1);
    return plan;
}

bool MostPowerfulTestMeets(const TwoPointRisks& risks, const OcModel& model, long items) {
    // The count is sufficient for P in every model and its likelihood ratio
    // grows with it, so the most powerful test of size alpha rejects above t
    // and at t with probability g. A hair of slack keeps the bound from
    // excluding a plan that meets a risk to the last bit.
    const double alpha = risks.Alpha * (1 + 1e-9), beta = risks.Beta * (1 + 1e-9);
    const int m = static_cast<int>(items);
    const SampleCount atAql = model.First(m, risks.Aql);
    const SampleCount atRql = model.First(m, risks.Rql);
    long low = -1, high = atAql.High();  // Above(high) = 0 <= alpha; Above(-1) = 1 > alpha
    while (high - low > 1) {
        const long mid = low + (high - low) / 2;
        (atAql.Above(mid) <= alpha ? high : low) = mid;
    }
    const long t = high;
    const double mass = atAql.Mass(t);
    const double g = mass > 0 ? std::min(1.0, (alpha - atAql.Above(t)) / mass) : 0.0;
    return atRql.AtMost(t) - g * atRql.Mass(t) <= beta;
}

namespace {

// The masses and both tails of one stage's count for x = 0 .. Top, each tail
// from the smaller of its two sums so that neither cancels against 1; grown
// when a larger x is asked for. Summed in long double, kept in double: the
// search's sums of products need no more than the risks' own precision.
class CountRow {
  public:
    explicit CountRow(const SampleCount& count) : Count(count) {}
    void Reach(long x) {
        if (x <= Top || Top >= Count.High()) return;
        Build(std::min(Count.High(), std::max({x, 2 * Top, 16L})));
    }
    double Mass(long x) const { return x < 0 || x > Top ? 0.0 : Masses[x]; }
    double AtMost(long x) const {
        return x < 0 ? 0.0 : x > Top ? 1.0 : std::clamp(Low[x], 0.0, 1.0);
    }
    double Above(long x) const {
        return x < 0 ? 1.0 : x > Top ? 0.0 : std::clamp(High[x], 0.0, 1.0);
    }

  private:
    void Build(long top) {
        Top = top;
        const std::vector<long double> masses = Count.Masses(top);
        Masses.assign(masses.begin(), masses.end());
        Low.resize(Masses.size());
        High.resize(Masses.size());
        long double below = 0.0L;
        for (size_t x = 0; x < masses.size(); ++x) Low[x] = static_cast<double>(below += masses[x]);
        long double above = Count.Above(top);
        for (size_t x = masses.size(); x-- > 0;) {
            High[x] = static_cast<double>(above);
            above += masses[x];
        }
        for (size_t x = 0; x < Masses.size(); ++x) {
            if (Low[x] <= 0.5) {
                High[x] = 1.0 - Low[x];
            } else {
                Low[x] = 1.0 - High[x];
            }
        }
    }
    SampleCount Count;
    long Top = -1;
    std::vector<double> Masses, Low, High;
};

// The rows of one lot quality at one stage size: one for the binomial and
// the Poisson (a stage's count does not depend on what came before), one
// per stage and count found so far for the hypergeometric.
class PointRows {
  public:
    PointRows(const OcModel& model, int n, double p, int stages)
        : Model(model), Size(n), P(p), Hyper(model.Kind == Distribution::Hypergeometric) {
        if (!Hyper) Shared = std::make_unique<CountRow>(model.First(n, p));
        ByStage.resize(static_cast<size_t>(stages));
    }
    // Stage k (0-based) after `found` nonconforming items, good to x.
    CountRow& Row(int k, long found, long x) {
        CountRow* row = Shared.get();
        if (Hyper) {
            std::vector<std::unique_ptr<CountRow>>& rows = ByStage[static_cast<size_t>(k)];
            if (rows.size() <= static_cast<size_t>(found)) rows.resize(found + 1);
            std::unique_ptr<CountRow>& slot = rows[static_cast<size_t>(found)];
            if (!slot) {
                slot = std::make_unique<CountRow>(
                    Model.Next(Size, P, static_cast<long>(k) * Size, found));
            }
            row = slot.get();
        }
        row->Reach(x);
        return *row;
    }

  private:
    const OcModel& Model;
    int Size;
    double P;
    bool Hyper;
    std::unique_ptr<CountRow> Shared;
    std::vector<std::vector<std::unique_ptr<CountRow>>> ByStage;
};

// A floor under the ASN at the AQL of every plan of `stages` stages of n: a
// lot decided by stage k was rejected (at most alpha at the AQL) or accepted
// by a test on the k n items drawn that accepts at most beta at the RQL,
// which the most powerful such test bounds. So at least 1 - alpha - (its
// acceptance at the AQL) of the lots go on into stage k + 1.
double AsnFloor(const TwoPointRisks& risks, const OcModel& model, int stages, int n) {
    const double beta = risks.Beta * (1 + 1e-9);
    double floor = n;
    for (int k = 1; k < stages; ++k) {
        const int items = k * n;
        CountRow atAql(model.First(items, risks.Aql)), atRql(model.First(items, risks.Rql));
        long t = 0;  // accept below t, and at t with probability g
        for (atRql.Reach(t); atRql.AtMost(t) <= beta; atRql.Reach(++t)) {
        }
        atAql.Reach(t);
        const double mass = atRql.Mass(t);
        const double g = mass > 0 ? std::clamp((beta - atRql.AtMost(t - 1)) / mass, 0.0, 1.0) : 0.0;
        const double accepted = atAql.AtMost(t - 1) + g * atAql.Mass(t);
        floor += n * std::max(0.0, 1 - risks.Alpha * (1 + 1e-9) - accepted);
    }
    return floor * (1 - 1e-9);
}

// The stages before the last at one lot quality: what they sample, accept
// and reject, and the counts that go on into the last stage (from Lowest).
struct Prefix {
    double Asn = 0, AcceptedEarly = 0, RejectedEarly = 0;
    long Lowest = 0;
    std::vector<double> Going;
};

void EvaluatePrefix(PointRows& rows, int n, const std::vector<int>& a, const std::vector<int>& r,
                    Prefix& out) {
    out.Asn = out.AcceptedEarly = out.RejectedEarly = 0;
    out.Lowest = 0;
    out.Going.assign(1, 1.0);
    std::vector<double> next;
    for (size_t k = 0; k < a.size(); ++k) {
        const long first = a[k] + 1;
        next.assign(static_cast<size_t>(r[k] - first), 0.0);
        for (size_t i = 0; i < out.Going.size(); ++i) {
            const double w = out.Going[i];
            if (w == 0.0) continue;
            const long d = out.Lowest + static_cast<long>(i);
            out.Asn += w * n;
            CountRow& row = rows.Row(static_cast<int>(k), d, r[k] - 1 - d);
            out.AcceptedEarly += w * row.AtMost(a[k] - d);
            out.RejectedEarly += w * row.Above(r[k] - 1 - d);
            for (long e = std::max(first, d); e < r[k]; ++e) {
                next[static_cast<size_t>(e - first)] += w * row.Mass(e - d);
            }
        }
        out.Going.swap(next);
        out.Lowest = first;
    }
    for (double w : out.Going) out.Asn += w * n;
}

// The last stage with acceptance number c: the lots rejected in all, or
// accepted in all.
double RejectedWith(PointRows& rows, int last, const Prefix& prefix, long c) {
    double sum = prefix.RejectedEarly;
    for (size_t i = 0; i < prefix.Going.size(); ++i) {
        const long d = prefix.Lowest + static_cast<long>(i);
        sum += prefix.Going[i] * rows.Row(last, d, c - d).Above(c - d);
    }
    return sum;
}
double AcceptedWith(PointRows& rows, int last, const Prefix& prefix, long c) {
    double sum = prefix.AcceptedEarly;
    for (size_t i = 0; i < prefix.Going.size(); ++i) {
        const long d = prefix.Lowest + static_cast<long>(i);
        sum += prefix.Going[i] * rows.Row(last, d, c - d).AtMost(c - d);
    }
    return sum;
}

// The least c in [low, high] with `holds(c)`, which once true stays true as
// c grows; high + 1 when there is none. Galloping from low, as the answer
// lies near it.
template <typename Holds>
long LeastHolding(long low, long high, Holds&& holds) {
    if (low > high) return high + 1;
    long bad = low - 1, good = high + 1;
    for (long step = 1; bad + step <= high; step *= 2) {
        if (holds(bad + step)) {
            good = bad + step;
            break;
        }
        bad += step;
    }
    if (good == high + 1) {
        if (bad >= high) return high + 1;
        if (!holds(high)) return high + 1;
        good = high;
    }
    while (good - bad > 1) {
        const long mid = bad + (good - bad) / 2;
        (holds(mid) ? good : bad) = mid;
    }
    return good;
}

// The same, searched outward from `hint` (clamped into [low, high]): the
// answer of a neighbouring plan, usually a step or two away.
template <typename Holds>
long LeastHoldingNear(long low, long high, long hint, Holds&& holds) {
    if (low > high) return high + 1;
    hint = std::clamp(hint, low, high);
    if (!holds(hint)) return LeastHolding(hint + 1, high, holds);
    long good = hint, step = 1;
    while (good - step >= low && holds(good - step)) {
        good -= step;
        step *= 2;
    }
    long bad = std::max(low - 1, good - step);  // fails, or lies below the range
    while (good - bad > 1) {
        const long mid = bad + (good - bad) / 2;
        (holds(mid) ? good : bad) = mid;
    }
    return good;
}

struct Best {
    bool Met = false;
    double Asn = 0;
    int N = 0, Below = 0, Above = 0, C = 0;
};

// Every plan of stage size n, as described at DesignStages, that could beat
// `best`, or `ceiling` (the ASN of a plan found before, which no plan above
// it can be). Each bound that ends a loop is one the skipped plans cannot
// pass: a larger `above` only samples more and, with its least c, accepts
// more at the RQL; a larger `below` only samples more and rejects more early
// at the AQL; a first stage whose own acceptance at the RQL or rejection at
// the AQL is beyond the risk rules its numbers out whatever follows.
void SearchStageSize(const TwoPointRisks& risks, const OcModel& model, int stages, int n,
                     double slope, double ceiling, Best& best, long& tried) {
    const int last = stages - 1;
    const std::vector<int> b = LineCounts(stages, n, slope);
    PointRows atAql(model, n, risks.Aql, stages), atRql(model, n, risks.Rql, stages);
    // The first stage alone: r_1 at least the least r with P(X >= r) <= alpha
    // at the AQL, a_1 at most the largest a with P(X <= a) <= beta at the RQL.
    CountRow& first1 = atAql.Row(0, 0, n);
    CountRow& first2 = atRql.Row(0, 0, n);
    int leastReject = 1;
    while (leastReject <= n && first1.Above(leastReject - 1) > risks.Alpha) ++leastReject;
    int mostAccept = -1;
    while (mostAccept + 1 <= n && first2.AtMost(mostAccept + 1) <= risks.Beta) ++mostAccept;
    const int aboveLow = std::max(1, leastReject) - b[0];
    const int aboveHigh = n - b[0];
    const int belowLow = std::max(2 - aboveHigh, b[0] - mostAccept);
    const int belowHigh = b.back() + 1;
    std::vector<int> a, r;
    Prefix aql, rql;
    long lastC = 0;  // the last plan's least c for the AQL, where the next search starts
    // Every smaller `above` rejects too much early at the AQL, at this below
    // and every larger one.
    int aqlFrom = aboveLow;
    for (int below = belowLow; below <= belowHigh; ++below) {
        const int start = std::max(aqlFrom, 2 - below);
        bool endAll = false;
        for (int above = start; above <= aboveHigh; ++above) {
            if (!PrefixNumbers(b, n, below, above, a, r)) continue;
            ++tried;
            EvaluatePrefix(atAql, n, a, r, aql);
            const double asn = static_cast<double>(aql.Asn);
            if ((best.Met && !(asn < best.Asn * (1 - 1e-12))) || asn > ceiling) {
                // And at every larger below from here on, when its loop starts here too.
                endAll = above == start && start == aqlFrom;
                break;
            }
            if (aql.RejectedEarly > risks.Alpha) {
                if (above == aqlFrom) aqlFrom = above + 1;
                continue;
            }
            EvaluatePrefix(atRql, n, a, r, rql);
            // The least c this above allows already accepts too much at the
            // RQL: so does every larger c, and every larger above, whose
            // numbers and least c are all at least these.
            const long leastC = std::max(0, r.back() - 1);
            if (AcceptedWith(atRql, last, rql, leastC) > risks.Beta) break;
            const long c = LeastHoldingNear(
                leastC, static_cast<long>(stages) * n - 1, lastC,
                [&](long k) { return RejectedWith(atAql, last, aql, k) <= risks.Alpha; });
            if (c <= static_cast<long>(stages) * n - 1) lastC = c;
            if (c > static_cast<long>(stages) * n - 1) continue;
            if (AcceptedWith(atRql, last, rql, c) <= risks.Beta) {
                best = {true, asn, n, below, above, static_cast<int>(c)};
                break;
            }
        }
        if (endAll) break;
    }
}

// The closest plan when none meets both points: stages of n, no acceptance
// before the last, rejection numbers r_(K-1) = c + 1 and below it on the
// line, and the least c that meets the AQL.
bool ClosestPlan(const TwoPointRisks& risks, const OcModel& model, int stages, int n, double slope,
                 Best& out) {
    const std::vector<int> b = LineCounts(stages, n, slope);
    const int below = b.back() + 1;
    const long top = std::min<long>(static_cast<long>(stages) * n - 1, n - 1 + b.back() - b[0]);
    PointRows atAql(model, n, risks.Aql, stages);
    std::vector<int> a, r;
    Prefix prefix;
    const auto aboveFor = [&](long c) { return static_cast<int>(c + 1 - b.back()); };
    const long c = LeastHolding(0, top, [&](long k) {
        if (!PrefixNumbers(b, n, below, aboveFor(k), a, r)) return false;
        EvaluatePrefix(atAql, n, a, r, prefix);
        return RejectedWith(atAql, stages - 1, prefix, k) <= risks.Alpha;
    });
    if (c > top || !StageLinePlan(stages, n, slope, below, aboveFor(c), static_cast<int>(c)))
        return false;
    out = {false, 0, n, below, aboveFor(c), static_cast<int>(c)};
    return true;
}

}  // namespace

StageDesign DesignStages(const TwoPointRisks& risks, const OcModel& model, long maxSample,
                         int stages) {
    StageDesign design;
    design.Slope = StageLineSlope(risks, model.Kind);
    const long mostItems = std::min<long>(maxSample, kMostItemsWithoutLot);
    design.MostStageSize = static_cast<int>(mostItems / stages);
    if (design.MostStageSize < 1) return design;
    const long totalTop = static_cast<long>(design.MostStageSize) * stages;
    Best best;
    if (MostPowerfulTestMeets(risks, model, totalTop)) {
        // The least total on which any test meets both points: the most
        // powerful test's power only grows with the items it may look at.
        long low = 0, high = totalTop;
        while (high - low > 1) {
            const long mid = low + (high - low) / 2;
            (MostPowerfulTestMeets(risks, model, mid) ? high : low) = mid;
        }
        design.LeastStageSize = static_cast<int>((high + stages - 1) / stages);
        // A few stage sizes first, spread over where the design usually
        // lies, for a ceiling on the ASN that prunes the search in order
        // of n from the start; it decides nothing itself.
        double ceiling = std::numeric_limits<double>::infinity();
        for (const double factor : {1.15, 1.4, 1.8, 2.5, 3.5}) {
            const int n = static_cast<int>(std::lround(design.LeastStageSize * factor));
            if (n > design.MostStageSize || n > ceiling) break;
            Best first;
            SearchStageSize(risks, model, stages, n, design.Slope, ceiling, first,
                            design.PlansTried);
            if (first.Met) ceiling = std::min(ceiling, first.Asn * (1 + 1e-12));
        }
        for (int n = design.LeastStageSize; n <= design.MostStageSize; ++n) {
            if ((best.Met && !(n < best.Asn * (1 - 1e-12))) || n > ceiling) break;
            design.LastStageSize = n;
            const double floor = AsnFloor(risks, model, stages, n);
            if ((best.Met && floor >= best.Asn) || floor > ceiling) continue;
            SearchStageSize(risks, model, stages, n, design.Slope, ceiling, best,
                            design.PlansTried);
        }
    } else {
        design.LeastStageSize = design.MostStageSize + 1;  // none: no test on so few items
    }
    if (!best.Met && !ClosestPlan(risks, model, stages, design.MostStageSize, design.Slope, best))
        return design;
    design.Met = best.Met;
    design.Found = true;
    design.StageSize = best.N;
    design.Below = best.Below;
    design.Above = best.Above;
    design.Plan = *StageLinePlan(stages, best.N, design.Slope, best.Below, best.Above, best.C);
    const long lot = model.LotSize > 0 ? model.LotSize : mostItems + 1;
    const StageOc aql = EvaluatePlan(design.Plan, model, lot, risks.Aql);
    const StageOc rql = EvaluatePlan(design.Plan, model, lot, risks.Rql);
    design.PaAql = aql.PA;
    design.PaRql = rql.PA;
    design.AsnAql = aql.ASN;
    design.AsnRql = rql.ASN;
    return design;
}

}  // namespace sampling
