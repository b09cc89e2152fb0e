/*
 * Runs the lot simulation under a stub observer and compares each lot's costs, the run's totals
 * and the stop by key with arithmetic worked out again here. A test fills the program-wide
 * scenario through Use, calls RunReplications and then reads the engine's Records and Totals,
 * which the next run writes over. The generator's state also outlives a test, so the fixture
 * resets it before each one. FormCostAverages turns the sums into averages in place, so a test
 * that needs the plain sums has to read them first.
 */
#include "engine/replication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/acceptance.h"
#include "engine/generator.h"
#include "engine/statistics.h"

namespace {

using engine::ReplicationRecord;

// Writes down every call of the loop and reports a key after `stopAfter` lots.
class RecordingObserver : public engine::RunObserver {
  public:
    // The default of -1 never equals the lot count, which starts at 0 and rises, so such a run
    // goes to its full length.
    explicit RecordingObserver(int stopAfter = -1) : stopAfter_(stopAfter) {}
    void CounterUpdate(int16_t lotNumber) override { calls += "C" + std::to_string(lotNumber); }
    void ReportRow(const ReplicationRecord& record) override {
        calls += "R";
        // Keeps the address rather than a copy, so that a test can tell which element of the
        // records was reported.
        lastRow = &record;
    }
    bool KeyWaiting() override {
        calls += "K";
        // True on one call alone, the one that brings the count to stopAfter_.
        return ++lots_ == stopAfter_;
    }
    std::string calls;
    const ReplicationRecord* lastRow = nullptr;

  private:
    int stopAfter_;
    int lots_ = 0;
};

// Field order matters, because the tests fill this by position. Equal pmin and pmax with
// lotsPerCycle 0 hold the true fraction fixed from lot to lot.
struct Setting {
    double pmin, pmax;
    int16_t lotsPerCycle, lotSize, sampleSize, acceptNumber;
    double k1, k2;
};

class ReplicationTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::RestoreGenerator(engine::GeneratorState{}); }
    // The defaults go in first and the test's values on top; the other order would wipe them. The
    // fields are assigned directly, without the clamping of the Normalise functions.
    static void Use(const Setting& x, int16_t replications = 500, int16_t seed = -4321) {
        engine::SamplingScenario& s = engine::Scenario();
        engine::SetScenarioDefaults();
        s.Pmin = x.pmin;
        s.Pmax = x.pmax;
        s.LotsPerCycle = x.lotsPerCycle;
        s.LotSize = x.lotSize;
        s.SampleSize = x.sampleSize;
        s.AcceptNumber = x.acceptNumber;
        s.K1 = x.k1;
        s.K2 = x.k2;
        s.Replications = replications;
        s.StartupSeed = seed;
    }
};

// With N 20, n 5, c 1, K1 1 and K2 10, the items handled are N + rs + rr. In the first case that
// is 20 + 1 + 3 = 24: sorting costs 24 x 1 and zero inspection 4 x 10 = 40. Sampling inspects 5 +
// 1 items and reworks the 3 of the accepted remainder, 6 + 30 = 36. In the second case ds = 2
// exceeds c, so the whole lot is sorted and sampling costs the same 25 as sorting.
TEST_F(ReplicationTest, LotRecordCosts) {
    Use({0.1, 0.1, 0, 20, 5, 1, 1.0, 10.0});
    const struct {
        const char* name;
        int16_t ds, dr, rs, rr;
        int16_t taken;
        double sort, zero, samp;
    } cases[] = {
        {"AcceptedAtC", 1, 2, 1, 3, 24, 24.0, 40.0, 36.0},
        {"RejectedAboveC", 2, 2, 2, 3, 25, 25.0, 50.0, 25.0},
        {"NothingNonconforming", 0, 0, 0, 0, 20, 20.0, 0.0, 5.0},
    };
    for (const auto& c : cases) {
        const ReplicationRecord r = engine::LotRecord(0.1, c.ds, c.dr, c.rs, c.rr);
        EXPECT_EQ(r.TakenT, c.taken) << c.name;
        EXPECT_DOUBLE_EQ(r.SortCost, c.sort) << c.name;
        EXPECT_DOUBLE_EQ(r.ZeroCost, c.zero) << c.name;
        EXPECT_DOUBLE_EQ(r.SampCost, c.samp) << c.name;
        EXPECT_DOUBLE_EQ(r.Sample, c.ds / 5.0) << c.name;
        // The rates divide by the original 5 and 15 items and use ds and dr; the further items
        // counted in rs and rr do not enter.
        EXPECT_DOUBLE_EQ(r.RestP, c.dr / 15.0) << c.name;
    }
}

TEST_F(ReplicationTest, ExpectedSamplingCostMixesZeroAndSorting) {
    Use({0.1, 0.1, 0, 20, 5, 1, 1.0, 10.0});
    // K1 = K2 P: sampling costs the same as sorting whatever PA is.
    EXPECT_NEAR(engine::LotExpectedCosts(0.1, 0.91854).Samp, 20 / 0.9, 1e-12);
    // The fractions stay 0 here because p and pa are passed to LotExpectedCosts as arguments.
    const Setting settings[] = {{0, 0, 0, 200, 20, 1, 1.0, 20.0},
                                {0, 0, 0, 5000, 125, 3, 0.5, 300.0}};
    for (const Setting& x : settings) {
        Use(x);
        for (double p : {0.01, 0.1, 0.37, 0.5}) {
            const double pa = engine::AcceptProbability(x.acceptNumber, x.sampleSize, p, 1.0 - p);
            const engine::ExpectedCosts e = engine::LotExpectedCosts(p, pa);
            // Share of the lot that escapes inspection on average: the remainder N - n, when the
            // sample is accepted. For N 200 and n 20 it is 0.9 pa. That share costs what zero
            // inspection costs and the rest what sorting costs.
            const double w = (x.lotSize - x.sampleSize) * pa / x.lotSize;
            EXPECT_NEAR(e.Samp, w * e.Zero + (1 - w) * e.Sort, 1e-9 * e.Sort) << p;
        }
    }
}

// The binomial probability of at most c nonconforming items in a sample of
// n at fraction p, summed term by term with no help from the engine.
double AtMostC(int c, int n, double p) {
    double sum = 0, choose = 1;
    for (int k = 0; k <= c; ++k) {
        sum += choose * std::pow(p, k) * std::pow(1 - p, n - k);
        // Steps from one binomial coefficient to the next; for n = 5 it runs 1, 5, 10. Multiplying
        // before dividing keeps each value a whole number.
        choose = choose * (n - k) / (k + 1);
    }
    return sum;
}

// The expected costs of one lot in closed form: E = N / (1 - p) items are
// handled to end with N good ones; sampling sorts the remainder of a
// rejected lot and reworks what escapes from an accepted one.
struct ClosedForm {
    double sort, zero, samp;
};
ClosedForm ExpectedAt(const Setting& x, double p) {
    // p must stay below 1, or the division fails. For N 20 and p 0.5, e is 40 items.
    const double q = 1 - p, e = x.lotSize / q;
    const double pa = AtMostC(x.acceptNumber, x.sampleSize, p);
    return {x.k1 * e, x.k2 * p * e,
            x.k1 * e - (x.k1 - x.k2 * p) * (x.lotSize - x.sampleSize) * pa / q};
}

TEST_F(ReplicationTest, TotalsMatchTheRecords) {
    const Setting x{0.05, 0.30, 3, 60, 8, 1, 1.5, 12.0};
    Use(x, 120);
    RecordingObserver observer;
    engine::RunReplications(observer);
    ASSERT_EQ(engine::Scenario().Replications, 120);
    const auto& records = engine::Records();
    const engine::RunTotals& t = engine::Totals();
    double sort = 0, zero = 0, samp = 0, sortExp = 0, zeroExp = 0, sampExp = 0;
    double sampleMax = 0, restMax = 0;
    double sortMin = records[0].SortCost, sortMax = sortMin, sampMin = records[0].SampCost,
           sampMax = sampMin;
    for (int i = 0; i < 120; ++i) {
        const ReplicationRecord& r = records[i];
        // LotsPerCycle 3 gives a divisor of 4, so P climbs from 0.05 at lot 0 to 0.30 at lot 4 and
        // is back at 0.05 at lot 8. The factor 0.125 is half the distance between Pmin and Pmax.
        EXPECT_NEAR(r.TrueP, 0.05 + (1 - std::cos(i / 4.0 * 3.1415929)) * 0.125, 1e-12);
        sort += r.SortCost;
        zero += r.ZeroCost;
        samp += r.SampCost;
        const ClosedForm e = ExpectedAt(x, r.TrueP);
        sortExp += e.sort;
        zeroExp += e.zero;
        sampExp += e.samp;
        sampleMax = std::max(sampleMax, r.Sample);
        restMax = std::max(restMax, r.RestP);
        sortMin = std::min(sortMin, r.SortCost);
        sortMax = std::max(sortMax, r.SortCost);
        sampMin = std::min(sampMin, r.SampCost);
        sampMax = std::max(sampMax, r.SampCost);
        // Exact equality holds because a small whole number times 1.5 has no rounding in a double.
        EXPECT_EQ(r.TakenT * 1.5, r.SortCost);
    }
    EXPECT_DOUBLE_EQ(t.SortSum, sort);
    EXPECT_DOUBLE_EQ(t.ZeroSum, zero);
    EXPECT_DOUBLE_EQ(t.SampSum, samp);
    // The closed forms are summed in doubles, the engine works in extended
    // precision: agreement to a few parts in 10^12.
    EXPECT_NEAR(t.SortExpSum, sortExp, 1e-12 * sortExp);
    EXPECT_NEAR(t.ZeroExpSum, zeroExp, 1e-12 * zeroExp);
    EXPECT_NEAR(t.SampExpSum, sampExp, 1e-12 * sampExp);
    EXPECT_EQ(t.SampleMax, sampleMax);
    EXPECT_EQ(t.RestPMax, restMax);
    EXPECT_EQ(t.SortMin, sortMin);
    EXPECT_EQ(t.SortMax, sortMax);
    EXPECT_EQ(t.SampMin, sampMin);
    EXPECT_EQ(t.SampMax, sampMax);
    EXPECT_LT(t.ZeroMin, t.ZeroMax);
}

// The 37th key test answers true while the loop is at index 36. The lot in hand is still counted
// and reported, and Replications drops from 500 to 37, which later becomes the divisor of the
// averages.
TEST_F(ReplicationTest, KeyDuringLot36EndsTheRunWith37) {
    Use({0.1, 0.4, 24, 20, 5, 1, 2.0, 8.0}, 500);
    RecordingObserver observer(37);
    engine::RunReplications(observer);
    EXPECT_EQ(engine::Scenario().Replications, 37);
    std::string expected;
    for (int i = 1; i <= 37; ++i) expected += "C" + std::to_string(i) + "RK";
    EXPECT_EQ(observer.calls, expected);
    EXPECT_EQ(observer.lastRow, &engine::Records()[36]);

    const double sum = engine::Totals().SortSum;
    engine::FormCostAverages();
    EXPECT_DOUBLE_EQ(engine::Totals().SortSum, sum / 37);
}

TEST_F(ReplicationTest, SameSeedAndHistoryRepeatTheRun) {
    const Setting x{0.1, 0.4, 4, 100, 10, 1, 1.0, 10.0};
    Use(x, 60, -2024);
    RecordingObserver first;
    engine::RunReplications(first);
    // A copy, since the next run reuses the same records.
    const ReplicationRecord a = engine::Records()[59];
    // Setting the seed again through Use is not enough for a repeat: the generator must also start
    // from the same state.
    engine::RestoreGenerator(engine::GeneratorState{});
    Use(x, 60, -2024);
    RecordingObserver second;
    engine::RunReplications(second);
    EXPECT_EQ(engine::Records()[59].SampCost, a.SampCost);
    EXPECT_EQ(engine::Records()[59].TakenT, a.TakenT);
    // A second run without a new definition continues the streams.
    engine::RunReplications(second);
    EXPECT_NE(engine::Records()[59].TakenT * 1000 + engine::Records()[58].TakenT,
              a.TakenT * 1000 + engine::Records()[58].TakenT);
}

// Over a few thousand lots at a fixed P, each strategy's average observed cost
// agrees with its average expected cost within 4 standard errors.  In every
// setting the sampling cost without the remainder's division by 1 - P lies
// well outside that band, so a formula that drops it cannot pass.
TEST_F(ReplicationTest, ObservedCostsAverageToExpectedCosts) {
    const Setting settings[] = {
        {0.10, 0.10, 0, 200, 20, 2, 1.0, 30.0},
        {0.30, 0.30, 0, 50, 10, 3, 2.0, 5.0},
        {0.05, 0.05, 0, 1000, 50, 5, 1.0, 60.0},
        {0.50, 0.50, 0, 20, 5, 1, 2.0, 8.0},
    };
    constexpr int kRuns = 16;
    for (const Setting& x : settings) {
        Use(x, 500, -777);
        double sum[3] = {}, squares[3] = {}, expected[3] = {};
        int lots = 0;
        for (int run = 0; run < kRuns; ++run) {
            // A run ended by a key lowers this field, so it is set anew before each run.
            engine::Scenario().Replications = 500;
            RecordingObserver observer;
            engine::RunReplications(observer);
            engine::FormCostAverages();
            const engine::RunTotals& t = engine::Totals();
            // The sums are per-lot averages by now. The 16 runs have 500 lots each, so equal
            // weights give the average over 8000 lots.
            expected[0] += t.SortExpSum / kRuns;
            expected[1] += t.ZeroExpSum / kRuns;
            expected[2] += t.SampExpSum / kRuns;
            for (int i = 0; i < 500; ++i) {
                const ReplicationRecord& r = engine::Records()[i];
                const double costs[3] = {r.SortCost, r.ZeroCost, r.SampCost};
                for (int k = 0; k < 3; ++k) {
                    sum[k] += costs[k];
                    squares[k] += costs[k] * costs[k];
                }
                ++lots;
            }
        }
        // Declared outside the loop because the last value, that of the sampling strategy, is used
        // again below.
        double band = 0;
        for (int k = 0; k < 3; ++k) {
            const double mean = sum[k] / lots;
            const double sd = std::sqrt((squares[k] - lots * mean * mean) / (lots - 1));
            band = 4 * sd / std::sqrt(lots);
            EXPECT_NEAR(mean, expected[k], band)
                << "strategy " << k << " at P " << x.pmin << " N " << x.lotSize;
        }
        const double p = x.pmin, pa = AtMostC(x.acceptNumber, x.sampleSize, p);
        // At P 0.5, N 20, n 5, c 1, K1 2 and K2 8, pa is 6/32. This gives 80 + 5.625 = 85.625,
        // while the full formula gives 80 + 11.25 = 91.25.
        const double undivided =
            x.k1 * x.lotSize / (1 - p) - (x.k1 - x.k2 * p) * (x.lotSize - x.sampleSize) * pa;
        EXPECT_GT(std::fabs(undivided - sum[2] / lots), 2 * band)
            << "setting cannot tell the formulas apart at P " << p << " N " << x.lotSize;
    }
}

// P has to be fixed: if it moved from lot to lot, sample and remainder would rise and fall
// together and correlate.
TEST_F(ReplicationTest, SampleAndRemainderAreUncorrelatedAtFixedP) {
    Use({0.2, 0.2, 0, 100, 20, 2, 1.0, 10.0});
    RecordingObserver observer;
    engine::RunReplications(observer);
    const engine::RunStatistics st = engine::ComputeRateStatistics();
    ASSERT_TRUE(st.CorrelationDefined);
    // The standard error of the correlation of 500 independent pairs is about 1 / sqrt(500), so
    // the limit is four of them, about 0.18.
    EXPECT_LT(std::fabs(st.SampleRestCorrelation), 4 / std::sqrt(500.0));
    EXPECT_NEAR(st.MeanSample, 0.2, 0.01);
    EXPECT_NEAR(st.MeanRestP, 0.2, 0.01);
}

}  // namespace
