// The replication loop: one simulated lot per replication, the observed cost
// of each inspection strategy, the expected costs and the run-wide totals.
#pragma once

#include <array>
#include <cstdint>

#include "engine/scenario.h"

namespace engine {

// The outcome of one lot; the field names are the report's column names.
struct ReplicationRecord {
    double TrueP = 0.0;     // the lot's fraction nonconforming P
    double Sample = 0.0;    // d_s / n, nonconforming fraction found in the sample
    double RestP = 0.0;     // d_r / (N - n), nonconforming fraction of the remainder
    int16_t TakenT = 0;     // items inspected when the lot is sorted: N + r_r + r_s
    double SortCost = 0.0;  // observed cost of 100% sorting
    double ZeroCost = 0.0;  // observed cost of zero inspection
    double SampCost = 0.0;  // observed cost of acceptance sampling
};

// Run-wide accumulators. The six sums hold averages once FormCostAverages has
// divided them by the number of lots performed.
struct RunTotals {
    double SortSum = 0.0, ZeroSum = 0.0, SampSum = 0.0;
    double SortExpSum = 0.0, ZeroExpSum = 0.0, SampExpSum = 0.0;
    double SortMax = 0.0, SortMin = 0.0, ZeroMax = 0.0, ZeroMin = 0.0;
    double SampMax = 0.0, SampMin = 0.0;
    double SampleMax = 0.0, RestPMax = 0.0;
};

using RecordTable = std::array<ReplicationRecord, kMaxReplications>;

// The program-wide table of records (the first Replications are the last
// run's) and the totals of the last run.
RecordTable& Records();
RunTotals& Totals();

// What the loop calls after each lot, in this order: CounterUpdate with the
// number of lots done so far (i + 1), ReportRow with the lot's record, then
// KeyWaiting; true ends the run after this lot (the key is not read).
class RunObserver {
  public:
    virtual ~RunObserver() = default;
    virtual void CounterUpdate(int16_t lotNumber) = 0;
    virtual void ReportRow(const ReplicationRecord& record) = 0;
    virtual bool KeyWaiting() = 0;
};

// The record of a lot at fraction p whose sample held ds and remainder dr
// nonconforming items, replaced with rs and rr draws, under the current
// scenario's N, n, c, K1 and K2.
ReplicationRecord LotRecord(double p, int16_t ds, int16_t dr, int16_t rs, int16_t rr);

// Expected costs of the three strategies for a lot at fraction p whose
// acceptance probability is pa, under the current scenario, with
// E = N / (1 - p): sorting K1 E, zero inspection K2 p E, and sampling
//   K1 E - (K1 - K2 p) (N - n) pa / (1 - p):
// every item of an accepted remainder costs 1 / (1 - p) items in
// expectation, as the observed costs' replacement draws do.
// The terms are kept in extended precision until they are added to the sums.
struct ExpectedCosts {
    long double Sort = 0.0, Zero = 0.0, Samp = 0.0;
};
ExpectedCosts LotExpectedCosts(double p, double pa);

// Simulates Scenario().Replications lots (at most kMaxReplications) for the
// current scenario. On return the first Replications records are filled,
// Totals() holds sums, maxima and minima, and Replications holds the number
// of lots actually performed (lowered when KeyWaiting stopped the run).
void RunReplications(RunObserver& observer);

}  // namespace engine
