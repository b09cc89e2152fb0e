/*
 * Turns the results of a run into averages and a correlation. Cost totals are divided in place,
 * while the rates go through RateSums one lot at a time and RateStatisticsFromSums turns those
 * sums into means and a correlation. The overload without arguments reads the current scenario and
 * records and replaces LastRunStatistics, which Statistics() hands out by reference, so callers
 * can overwrite it too.
 */
#include "engine/statistics.h"

#include <cmath>

#include "engine/extended.h"

namespace engine {

namespace {

RunStatistics LastRunStatistics;

}  // namespace

void FormCostAverages() {
    const int16_t lots = Scenario().Replications;
    // Guards the division below; with no lots the sums stay as they are.
    if (lots <= 0) return;
    const double r = lots;
    RunTotals& t = Totals();
    for (double* sum :
         {&t.SampSum, &t.SortSum, &t.ZeroSum, &t.SampExpSum, &t.SortExpSum, &t.ZeroExpSum}) {
        *sum = Stored(Extended{*sum} / r);
    }
}

void RateSums::Add(double x, double y) {
    // The first pair is the reference for the later ones: one differing value sets the flag for
    // good.
    if (Count == 0) {
        FirstX = x;
        FirstY = y;
    } else {
        if (x != FirstX) XVaries = true;
        if (y != FirstY) YVaries = true;
    }
    ++Count;
    Sx = Stored(Extended{Sx} + x);
    Sy = Stored(Extended{Sy} + y);
    Sxx = Stored(Sxx + Extended{x} * x);
    Syy = Stored(Syy + Extended{y} * y);
    Sxy = Stored(Sxy + Extended{y} * x);
}

RunStatistics RateStatisticsFromSums(const RateSums& sums) {
    RunStatistics out;
    if (sums.Count <= 0) return out;
    const double r = sums.Count;
    out.MeanSample = Stored(Extended{sums.Sx} / r);
    out.MeanRestP = Stored(Extended{sums.Sy} / r);
    // Centred sums without a second pass. For pairs (1,2), (2,4), (3,6) the means are 2 and 4, sxy
    // = 28 - 24 = 4, syy = 56 - 48 = 8 and sxx = 14 - 12 = 2, so the correlation is 4 / sqrt(16) =
    // 1.
    const double sxy = Stored(sums.Sxy - (Extended{out.MeanRestP} * r) * out.MeanSample);
    const double syy = Stored(sums.Syy - (Extended{out.MeanRestP} * r) * out.MeanRestP);
    const double sxx = Stored(sums.Sxx - (Extended{r} * out.MeanSample) * out.MeanSample);
    // The flags catch equal values whose centred sum rounding leaves slightly above zero.
    if (sums.XVaries && sums.YVaries && sxx > 0.0 && syy > 0.0) {
        out.SampleRestCorrelation = Stored(sxy / Extended{std::sqrt(Stored(Extended{sxx} * syy))});
        out.CorrelationDefined = true;
    }
    return out;
}

RunStatistics ComputeRateStatistics(std::span<const ReplicationRecord> records) {
    RateSums sums;
    for (const ReplicationRecord& r : records) sums.Add(r.Sample, r.RestP);
    return RateStatisticsFromSums(sums);
}

RunStatistics ComputeRateStatistics() {
    int lots = Scenario().Replications;
    if (lots < 0) lots = 0;
    // Keeps the span inside the record table.
    if (lots > kMaxReplications) lots = kMaxReplications;
    LastRunStatistics =
        ComputeRateStatistics(std::span<const ReplicationRecord>(Records().data(), lots));
    return LastRunStatistics;
}

RunStatistics& Statistics() {
    return LastRunStatistics;
}

}  // namespace engine
