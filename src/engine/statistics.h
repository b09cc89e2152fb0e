// Run statistics: cost averages formed in place from the run totals, and the
// sample and remainder nonconformance rates with their correlation.
#pragma once

#include <cstdint>
#include <span>

#include "engine/replication.h"

namespace engine {

// MeanSample and MeanRestP average the records' Sample and RestP;
// SampleRestCorrelation is their Pearson correlation. The correlation has no
// value when either rate does not vary over the run (all values equal, or a
// centred sum of squares that comes out zero or negative through rounding):
// then CorrelationDefined is false, SampleRestCorrelation is 0.0 and the
// division is not made; the screen and report show their own text for it.
struct RunStatistics {
    double MeanSample = 0.0;
    double MeanRestP = 0.0;
    double SampleRestCorrelation = 0.0;
    bool CorrelationDefined = false;
};

// Divides the six sums of Totals() in place by Scenario().Replications, the
// number of lots performed, so that they hold averages. Call once per run,
// after RunReplications; does nothing when no lot was performed.
void FormCostAverages();

// The five sums of the rate statistics, added lot by lot in lot order (the
// chart of the rates accumulates them while it plots).
struct RateSums {
    double Sx = 0.0, Sy = 0.0, Sxx = 0.0, Syy = 0.0, Sxy = 0.0;
    int16_t Count = 0;
    bool XVaries = false, YVaries = false;
    double FirstX = 0.0, FirstY = 0.0;
    void Add(double x, double y);  // x = Sample, y = RestP of the next lot
};

// Statistics from accumulated sums (none when Count is 0).
RunStatistics RateStatisticsFromSums(const RateSums& sums);

// Statistics over the given records, in order.
RunStatistics ComputeRateStatistics(std::span<const ReplicationRecord> records);

// Statistics over the first Scenario().Replications records of the last run;
// the result is also kept as Statistics().
RunStatistics ComputeRateStatistics();
RunStatistics& Statistics();

}  // namespace engine
