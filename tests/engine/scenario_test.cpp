/*
 * Checks the rules that bring the answers of the scenario dialogue into range. A table of passes
 * is replayed against the global scenario, one normalising call per answer in dialogue order, and
 * the complete result is compared with the expected one. The order matters because later limits
 * depend on earlier fields: the sample size on the lot size, the acceptance number on the sample
 * size. A fake clock makes the seeds predictable, and the remaining tests take single rules on
 * their own.
 */
#include "engine/scenario.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "engine/scenario_print.h"

namespace {

using engine::SamplingScenario;

// FakeClock is handed over as a plain function and can't carry state, so its reading lives here. A
// test sets it before the call that asks for a seed.
std::int64_t clockReading = 0;
std::int64_t FakeClock() {
    return clockReading;
}

// One pass of the dialogue: each answer is the typed number, or empty.
struct DialoguePass {
    const char* name;
    // An empty optional stands for a bare Enter, which is different from a typed 0: a typed Pmin
    // of 0.0 is raised to 0.01, while an empty reply keeps 0.10.
    std::optional<double> pmin, pmax;
    std::optional<long> lotsPerCycle;
    std::optional<double> k1, k2;
    std::optional<long> lotSize, sampleSize, acceptNumber, seed;
    // Expected result.
    double Pmin, Pmax;
    int LotsPerCycle;
    double K1, K2;
    int LotSize, SampleSize, AcceptNumber, StartupSeed;
};
// A failing case is named, not shown as its bytes.
void PrintTo(const DialoguePass& c, std::ostream* os) {
    *os << c.name;
}

// Applies the answers in the dialogue's order, an empty reply keeping the
// value in force, as the front end does.
void RunPass(SamplingScenario& s, const DialoguePass& d) {
    // The one-argument form checks the value already in the scenario and the two-argument form a
    // newly typed one. Both must run even for an empty reply, because an earlier answer may have
    // made the old value invalid.
    d.pmin ? engine::NormalisePmin(s, *d.pmin) : engine::NormalisePmin(s);
    d.pmax ? engine::NormalisePmax(s, *d.pmax) : engine::NormalisePmax(s);
    d.lotsPerCycle ? engine::NormaliseLotsPerCycle(s, *d.lotsPerCycle)
                   : engine::NormaliseLotsPerCycle(s);
    d.k1 ? engine::NormaliseK1(s, *d.k1) : engine::NormaliseK1(s);
    d.k2 ? engine::NormaliseK2(s, *d.k2) : engine::NormaliseK2(s);
    d.lotSize ? engine::NormaliseLotSize(s, *d.lotSize) : engine::NormaliseLotSize(s);
    d.sampleSize ? engine::NormaliseSampleSize(s, *d.sampleSize) : engine::NormaliseSampleSize(s);
    d.acceptNumber ? engine::NormaliseAcceptNumber(s, *d.acceptNumber)
                   : engine::NormaliseAcceptNumber(s);
    // The seed is the one answer that doesn't carry over. It starts from 0, and an empty reply
    // also passes 0, which selects the clock seed; a typed 123 becomes -123.
    s.StartupSeed = 0;
    engine::NormaliseStartupSeed(s, d.seed.value_or(0), FakeClock);
}

constexpr auto E = std::nullopt;

// Counts are cut to 16 bits before the range check. A typed lot size of 70000 becomes 70000 -
// 65536 = 4464; the same typed sample size also becomes 4464 and is then lowered to 4463, one
// below the lot. Equal fractions, typed or forced, set LotsPerCycle to 0.
const DialoguePass kPasses[] = {
    {"AllEmptyGivesDefaultsAndClockSeed", E, E, E, E, E, E, E, E, E, 0.10, 0.40, 24, 2.0, 8.0, 20,
     5, 1, -1000},
    {"PminAboveRangeRaisesPmaxAndDropsCycle", 0.6, E, 30, E, E, E, E, E, 5, 0.50, 0.50, 0, 2.0, 8.0,
     20, 5, 1, -5},
    {"PmaxBelowPminBecomesPmin", 0.30, 0.20, 7, E, E, E, E, E, 123, 0.30, 0.30, 0, 2.0, 8.0, 20, 5,
     1, -123},
    {"LowerBounds", 0.0, E, -4, 0.0, 0.0, 5, 0, -3, E, 0.01, 0.40, 0, 0.01, 0.01, 10, 1, 0, -1000},
    {"UpperBounds", 0.2, 0.9, 999, 75.0, 9999.0, 9999, 20, 9, E, 0.20, 0.50, 49, 50.0, 500.0, 5000,
     20, 9, -1000},
    {"SmallLotCutsSampleAndAcceptNumber", E, E, E, E, E, 5, 20, 9, E, 0.10, 0.40, 24, 2.0, 8.0, 10,
     9, 8, -1000},
    {"SampleOfOneForcesAcceptNumberZero", E, E, E, E, E, E, 1, 5, E, 0.10, 0.40, 24, 2.0, 8.0, 20,
     1, 0, -1000},
    {"TypedCountsKeepTheirLow16Bits", E, E, 65537, E, E, 70000, 70000, 65538, 70000, 0.10, 0.40, 1,
     2.0, 8.0, 4464, 4463, 2, -4464},
    {"SeedBeyond32767StaysNegative", E, E, E, E, E, E, E, E, 40000, 0.10, 0.40, 24, 2.0, 8.0, 20, 5,
     1, -25536},
};

class DialoguePassTest : public ::testing::TestWithParam<DialoguePass> {};

TEST_P(DialoguePassTest, NormalisesEveryField) {
    const DialoguePass& d = GetParam();
    // With this reading the clock seed is -1000, the value expected where a pass leaves the seed
    // empty.
    clockReading = 1000;
    // The scenario is global and keeps what the previous pass left in it, so the defaults have to
    // be restored before the replies are applied.
    engine::SetScenarioDefaults();
    SamplingScenario& s = engine::Scenario();
    RunPass(s, d);
    SamplingScenario expected;
    expected.Pmin = d.Pmin;
    expected.Pmax = d.Pmax;
    expected.LotsPerCycle = static_cast<int16_t>(d.LotsPerCycle);
    expected.K1 = d.K1;
    expected.K2 = d.K2;
    expected.LotSize = static_cast<int16_t>(d.LotSize);
    expected.SampleSize = static_cast<int16_t>(d.SampleSize);
    expected.AcceptNumber = static_cast<int16_t>(d.AcceptNumber);
    expected.StartupSeed = static_cast<int16_t>(d.StartupSeed);
    // RunPass doesn't ask for the replications, so this is the default and shows that the other
    // rules leave it alone.
    expected.Replications = 500;
    EXPECT_EQ(s, expected);
}

INSTANTIATE_TEST_SUITE_P(Scenario, DialoguePassTest, ::testing::ValuesIn(kPasses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Scenario, LoweringTheLotSizeCutsTheSampleInForce) {
    SamplingScenario s;
    s.LotSize = 100;
    s.SampleSize = 60;
    // Changing the lot size leaves the 60 in place for the moment. The empty sample reply that
    // follows cuts it to 19, one less than the new lot.
    engine::NormaliseLotSize(s, 20);
    engine::NormaliseSampleSize(s);
    EXPECT_EQ(s.SampleSize, 19);
}

// The range is 50 to 500, and it holds for a typed number as well as for the value in force.
TEST(Scenario, ReplicationsRule) {
    SamplingScenario s;
    engine::NormaliseReplications(s, 10);
    EXPECT_EQ(s.Replications, 50);
    engine::NormaliseReplications(s, 900);
    EXPECT_EQ(s.Replications, 500);
    s.Replications = 137;  // after a run stopped early: offered and kept
    engine::NormaliseReplications(s);
    EXPECT_EQ(s.Replications, 137);
    s.Replications = 10;
    engine::NormaliseReplications(s);
    EXPECT_EQ(s.Replications, 50);
}

// The result is the low 16 bits read as a signed number: 40000 - 65536 = -25536, and 32768 becomes
// -32768.
TEST(Scenario, ToInt16WrapsLikeACConversion) {
    const struct {
        long typed;
        int16_t kept;
    } cases[] = {
        {70000, 4464}, {40000, -25536}, {32767, 32767},   {32768, -32768},
        {65536, 0},    {-70000, -4464}, {-32768, -32768}, {-1, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::ToInt16(c.typed), c.kept) << c.typed;
}

// Only the low 16 bits of the seconds count. If they are positive they are negated, so 0x10005
// gives -5; if they already read as negative they stay, so 0xFFFF gives -1. Zero can't be made
// negative and is replaced by -13.
TEST(Scenario, ClockSeedIsAlwaysNegative) {
    const struct {
        std::int64_t seconds;
        int16_t seed;
    } cases[] = {
        {0, -13}, {0x30000, -13}, {0x8000, -32768}, {0x10005, -5}, {0xFFFF, -1}, {1000, -1000},
    };
    for (const auto& c : cases) {
        clockReading = c.seconds;
        EXPECT_EQ(engine::ClockSeed(FakeClock), c.seed) << c.seconds;
    }
    // Without an argument the real clock is used, so only the sign can be checked.
    EXPECT_LT(engine::ClockSeed(), 0);
}

}  // namespace
