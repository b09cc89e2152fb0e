/*
 * Simulates lots one at a time and books, for each, the observed cost of three inspection
 * strategies beside the expected ones. RunReplications draws the counts, LotRecord turns them into
 * a record without changing any state, and LotExpectedCosts supplies the expectations; both
 * results feed the run totals. Records and totals live in two file-level objects that the next run
 * overwrites. The scenario's Replications is input and output at once: lots wanted before the run,
 * lots done after it.
 */
#include "engine/replication.h"

#include "engine/acceptance.h"
#include "engine/draws.h"
#include "engine/extended.h"

namespace engine {

namespace {

RecordTable LastRunRecords;
RunTotals LastRunTotals;

void TakeExtremes(double cost, double& min, double& max) {
    if (cost < min) min = cost;
    if (cost > max) max = cost;
}

}  // namespace

RecordTable& Records() {
    return LastRunRecords;
}
RunTotals& Totals() {
    return LastRunTotals;
}

// With N 20, n 5, c 1, K1 2 and K2 8, the counts ds 1, dr 3, rs 1, rr 4 accept the lot: sampling
// costs 8 * 4 + 2 * (5 + 1) = 44. With ds 2 and rs 3 the lot is rejected and costs the same as
// sorting, 2 * (20 + 4 + 3) = 54.
ReplicationRecord LotRecord(double p, int16_t ds, int16_t dr, int16_t rs, int16_t rr) {
    const SamplingScenario& s = Scenario();
    ReplicationRecord r;
    r.TrueP = p;
    r.Sample = Stored(Extended{1.0} * ds / s.SampleSize);
    // Needs n < N, which the SampleSize rule of the scenario ensures.
    r.RestP = Stored(Extended{1.0} * dr / (s.LotSize - s.SampleSize));
    r.TakenT = static_cast<int16_t>(s.LotSize + rr + rs);
    r.SortCost = Stored(Extended{s.K1} * r.TakenT);
    r.ZeroCost = Stored(Extended{s.K2} * (rr + rs));
    r.SampCost = ds > s.AcceptNumber
                     ? r.SortCost
                     : Stored(Extended{s.K2} * rr + Extended{s.K1} * (s.SampleSize + rs));
    return r;
}

// Needs p < 1. For p 0.2, N 20, n 5, K1 2, K2 8: q is 0.8 and e is 25, so sorting gives 50, zero
// inspection 40 and sampling 50 - 7.5 pa. Once p exceeds K1 / K2 the bracket turns negative and
// acceptance adds cost.
ExpectedCosts LotExpectedCosts(double p, double pa) {
    const SamplingScenario& s = Scenario();
    const double q = Stored(1.0L - p);
    const double e = Stored(Extended{1.0} * s.LotSize / q);
    ExpectedCosts x;
    x.Zero = Extended{e} * s.K2 * p;
    x.Sort = Extended{s.K1} * e;
    x.Samp = Extended{s.K1} * e -
             (Extended{s.K1} - Extended{s.K2} * p) * (s.LotSize - s.SampleSize) * pa / q;
    return x;
}

void RunReplications(RunObserver& observer) {
    SamplingScenario& s = Scenario();
    const int16_t n = s.SampleSize;
    const int16_t c = s.AcceptNumber;
    const int16_t rest = static_cast<int16_t>(s.LotSize - n);
    int lots = s.Replications;
    // The record table has a fixed size, so a larger count would write past its end.
    if (lots > kMaxReplications) lots = kMaxReplications;

    RunTotals& t = LastRunTotals;
    // FormCostAverages divides the sums in place, so old averages must be cleared here. The cost
    // extremes need no reset because the first lot sets them.
    t.SortSum = t.ZeroSum = t.SampSum = 0.0;
    t.SortExpSum = t.ZeroExpSum = t.SampExpSum = 0.0;
    t.SampleMax = t.RestPMax = 0.0;

    for (int i = 0; i < lots; ++i) {
        const double p = LotFraction(static_cast<int16_t>(i));
        const double pa = AcceptProbability(c, n);
        // The draws in this order fix which uniform values each one takes.
        const int16_t ds = CountNonconforming(n);
        const int16_t dr = CountNonconforming(rest);
        const int16_t rs = DrawsToReplace(ds);
        const int16_t rr = DrawsToReplace(dr);

        ReplicationRecord& r = LastRunRecords[i];
        r = LotRecord(p, ds, dr, rs, rr);
        if (r.Sample > t.SampleMax) t.SampleMax = r.Sample;
        if (r.RestP > t.RestPMax) t.RestPMax = r.RestP;

        t.SampSum = Stored(Extended{t.SampSum} + r.SampCost);
        t.SortSum = Stored(Extended{t.SortSum} + r.SortCost);
        t.ZeroSum = Stored(Extended{t.ZeroSum} + r.ZeroCost);
        // Each expected cost is added to its sum within one expression.
        const ExpectedCosts x = LotExpectedCosts(p, pa);
        t.ZeroExpSum = Stored(t.ZeroExpSum + x.Zero);
        t.SortExpSum = Stored(t.SortExpSum + x.Sort);
        t.SampExpSum = Stored(t.SampExpSum + x.Samp);

        // The first lot sets both ends; starting from zero would leave every minimum stuck at 0.
        if (i == 0) {
            t.SampMax = t.SampMin = r.SampCost;
            t.SortMax = t.SortMin = r.SortCost;
            t.ZeroMax = t.ZeroMin = r.ZeroCost;
        } else {
            TakeExtremes(r.SampCost, t.SampMin, t.SampMax);
            TakeExtremes(r.SortCost, t.SortMin, t.SortMax);
            TakeExtremes(r.ZeroCost, t.ZeroMin, t.ZeroMax);
        }

        observer.CounterUpdate(static_cast<int16_t>(i + 1));
        observer.ReportRow(r);
        // Asked only after the lot is fully booked, so the sums and the stored count agree: a key
        // seen at i = 9 leaves 10.
        if (observer.KeyWaiting()) {
            s.Replications = static_cast<int16_t>(i + 1);
            return;
        }
    }
    s.Replications = static_cast<int16_t>(lots);
}

}  // namespace engine
