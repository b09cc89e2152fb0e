#include "engine/replication.h"

#include "engine/acceptance.h"
#include "engine/draws.h"

namespace engine {

namespace {

RecordTable records;
RunTotals totals;

void TakeExtremes(double cost, double& min, double& max) {
    if (cost < min) min = cost;
    if (cost > max) max = cost;
}

}  // namespace

RecordTable& Records() { return records; }
RunTotals& Totals() { return totals; }

void RunReplications(RunObserver& observer) {
    SamplingScenario& s = Scenario();
    const int16_t lotSize = s.LotSize;
    const int16_t n = s.SampleSize;
    const int16_t c = s.AcceptNumber;
    const int16_t rest = static_cast<int16_t>(lotSize - n);
    const double k1 = s.K1;
    const double k2 = s.K2;
    int lots = s.Replications;
    if (lots > kMaxReplications) lots = kMaxReplications;

    RunTotals& t = totals;
    t.SortSum = t.ZeroSum = t.SampSum = 0.0;
    t.SortExpSum = t.ZeroExpSum = t.SampExpSum = 0.0;
    t.SampleMax = t.RestPMax = 0.0;

    for (int i = 0; i < lots; ++i) {
        ReplicationRecord& r = records[i];
        const double p = LotFraction(static_cast<int16_t>(i));
        r.TrueP = p;
        const double pa = AcceptProbability(c, n);

        const int16_t ds = CountNonconforming(n);
        r.Sample = static_cast<double>(ds) / n;
        if (r.Sample > t.SampleMax) t.SampleMax = r.Sample;
        const int16_t dr = CountNonconforming(rest);
        r.RestP = static_cast<double>(dr) / rest;
        if (r.RestP > t.RestPMax) t.RestPMax = r.RestP;
        const int16_t rs = DrawsToReplace(ds);
        const int16_t rr = DrawsToReplace(dr);

        r.TakenT = static_cast<int16_t>(lotSize + rr + rs);
        r.SortCost = r.TakenT * k1;
        r.ZeroCost = (rr + rs) * k2;
        r.SampCost = ds > c ? r.SortCost : rr * k2 + (n + rs) * k1;

        t.SampSum += r.SampCost;
        t.SortSum += r.SortCost;
        t.ZeroSum += r.ZeroCost;

        const double q = CurrentLot().Q;
        const double e = lotSize / q;
        t.ZeroExpSum += e * k2 * p;
        t.SortExpSum += k1 * e;
        t.SampExpSum += k1 * e - (k1 - k2 * p) * rest * pa / q;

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
        if (observer.KeyWaiting()) {
            s.Replications = static_cast<int16_t>(i + 1);
            return;
        }
    }
    s.Replications = static_cast<int16_t>(lots);
}

}  // namespace engine
