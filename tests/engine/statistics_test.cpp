/*
 * Checks the means and the correlation of the sample and remainder rates, and the step that turns
 * cost sums into averages. The first test passes its own records to ComputeRateStatistics; the
 * others write to the program-wide records, totals and scenario, where Replications says how many
 * lots count. They therefore set the values they depend on themselves.
 */
#include "engine/statistics.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fills just the two rates; rests must be at least as long as samples, since one index reads both.
engine::RunStatistics RatesOf(const std::vector<double>& samples,
                              const std::vector<double>& rests) {
    std::vector<engine::ReplicationRecord> records(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        records[i].Sample = samples[i];
        records[i].RestP = rests[i];
    }
    return engine::ComputeRateStatistics(records);
}

// A rate without spread, or a single lot, leaves the correlation undefined: the flag is false and
// the value 0, not the result of 0 / 0. Rounding in the mean of equal values such as 0.7 must not
// pass for spread.
TEST(RateStatistics, Correlation) {
    const struct {
        const char* name;
        std::vector<double> samples, rests;
        double meanSample, meanRest;
        bool defined;
        double correlation;
    } cases[] = {
        {"Proportional", {0.2, 0.4, 0.6}, {0.1, 0.2, 0.3}, 0.4, 0.2, true, 1.0},
        {"Opposite", {0.2, 0.4, 0.6}, {0.3, 0.2, 0.1}, 0.4, 0.2, true, -1.0},
        {"NoSampleNonconforming",
         {0.0, 0.0, 0.0, 0.0},
         {0.1, 0.0, 0.05, 0.2},
         0.0,
         0.0875,
         false,
         0.0},
        {"ConstantSample", {0.2, 0.2, 0.2}, {0.1, 0.3, 0.2}, 0.2, 0.2, false, 0.0},
        {"ConstantRemainder", {0.1, 0.3, 0.2}, {0.7, 0.7, 0.7}, 0.2, 0.7, false, 0.0},
        {"SingleLot", {0.4}, {0.3}, 0.4, 0.3, false, 0.0},
    };
    for (const auto& c : cases) {
        const engine::RunStatistics st = RatesOf(c.samples, c.rests);
        EXPECT_NEAR(st.MeanSample, c.meanSample, 1e-12) << c.name;
        EXPECT_NEAR(st.MeanRestP, c.meanRest, 1e-12) << c.name;
        EXPECT_EQ(st.CorrelationDefined, c.defined) << c.name;
        EXPECT_NEAR(st.SampleRestCorrelation, c.correlation, 1e-9) << c.name;
    }
}

TEST(RateStatistics, ProgramWideUsesLotsPerformed) {
    auto& records = engine::Records();
    for (int i = 0; i < 40; ++i) {
        // Lots 37 to 39 hold 5.0, which would pull the mean far up if they were read. Among the
        // first 37, i % 3 is 0 thirteen times and 1 and 2 twelve times each, so the mean is 3.6 /
        // 37.
        records[i].Sample = i < 37 ? 0.1 * (i % 3) : 5.0;
        records[i].RestP = 0.01 * i;
    }
    engine::Scenario().Replications = 37;
    const engine::RunStatistics st = engine::ComputeRateStatistics();
    EXPECT_NEAR(st.MeanSample, (13 * 0.0 + 12 * 0.1 + 12 * 0.2) / 37, 1e-12);
    // The form without arguments also stores its result program-wide.
    EXPECT_EQ(engine::Statistics().MeanSample, st.MeanSample);
}

// 1234.50 / 50 gives 24.69. The sums are overwritten, so a second call would divide again; the
// maximum is no sum and stays 99.
TEST(CostAverages, DividesEverySumByLotsPerformed) {
    engine::RunTotals& t = engine::Totals();
    t = engine::RunTotals{};
    t.SortSum = 1234.50;
    t.ZeroSum = 100.0;
    t.SampSum = 50.0;
    t.SortExpSum = 25.0;
    t.ZeroExpSum = 75.0;
    t.SampExpSum = 5.0;
    t.SortMax = 99.0;
    engine::Scenario().Replications = 50;
    engine::FormCostAverages();
    EXPECT_DOUBLE_EQ(t.SortSum, 24.69);
    EXPECT_DOUBLE_EQ(t.ZeroSum, 2.0);
    EXPECT_DOUBLE_EQ(t.SampSum, 1.0);
    EXPECT_DOUBLE_EQ(t.SortExpSum, 0.5);
    EXPECT_DOUBLE_EQ(t.ZeroExpSum, 1.5);
    EXPECT_DOUBLE_EQ(t.SampExpSum, 0.1);
    EXPECT_EQ(t.SortMax, 99.0);
}

}  // namespace
