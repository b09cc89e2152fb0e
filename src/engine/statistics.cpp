#include "engine/statistics.h"

#include <cmath>

namespace engine {

namespace {

RunStatistics statistics;

}  // namespace

void FormCostAverages() {
    const int16_t lots = Scenario().Replications;
    if (lots <= 0) return;
    const double r = lots;
    RunTotals& t = Totals();
    t.SampSum /= r;
    t.SortSum /= r;
    t.ZeroSum /= r;
    t.SampExpSum /= r;
    t.SortExpSum /= r;
    t.ZeroExpSum /= r;
}

void RateSums::Add(double x, double y) {
    if (Count == 0) {
        FirstX = x;
        FirstY = y;
    } else {
        if (x != FirstX) XVaries = true;
        if (y != FirstY) YVaries = true;
    }
    ++Count;
    Sx += x;
    Sy += y;
    Sxx += x * x;
    Syy += y * y;
    Sxy += y * x;
}

RunStatistics RateStatisticsFromSums(const RateSums& sums) {
    RunStatistics out;
    if (sums.Count <= 0) return out;
    const double r = sums.Count;
    out.MeanSample = sums.Sx / r;
    out.MeanRestP = sums.Sy / r;
    const double sxy = sums.Sxy - (out.MeanRestP * r) * out.MeanSample;
    const double syy = sums.Syy - (out.MeanRestP * r) * out.MeanRestP;
    const double sxx = sums.Sxx - (r * out.MeanSample) * out.MeanSample;
    if (sums.XVaries && sums.YVaries && sxx > 0.0 && syy > 0.0) {
        out.SampleRestCorrelation = sxy / std::sqrt(sxx * syy);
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
    if (lots > kMaxReplications) lots = kMaxReplications;
    statistics = ComputeRateStatistics(std::span<const ReplicationRecord>(Records().data(), lots));
    return statistics;
}

RunStatistics& Statistics() { return statistics; }

}  // namespace engine
