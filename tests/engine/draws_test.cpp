/*
 * Checks the fraction of each lot and the two drawing loops, first on hand-worked values, then on
 * averages. Sequence takes the generator's place and records how many values were used; the last
 * test names no source and so draws through the program's generator and the scenario's seed.
 * Scenario and CurrentLot are shared state that the tests set as needed, and LotFraction writes
 * CurrentLot besides returning the fraction.
 */
#include "engine/draws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Hands out a fixed sequence of uniform values and counts what was taken.
struct Sequence {
    std::vector<float> values;
    size_t taken = 0;
    // at() throws when a loop draws more values than the row supplies, so an overrun fails the
    // test.
    float operator()() { return values.at(taken++); }
};

TEST(LotFraction, FollowsTheCycle) {
    const struct {
        const char* name;
        double pmin, pmax;
        // Counts the lots strictly between a Pmin lot and the next Pmax lot: with 1 the sequence
        // repeats after 4 lots, with 0 after 2.
        int16_t lotsPerCycle;
        std::vector<double> expected;
    } cases[] = {
        {"Stable", 0.10, 0.10, 0, {0.10, 0.10, 0.10}},
        {"OneLotBetween", 0.02, 0.10, 1, {0.02, 0.06, 0.10, 0.06, 0.02}},
        {"Alternating", 0.05, 0.20, 0, {0.05, 0.20, 0.05, 0.20}},
    };
    engine::SamplingScenario& s = engine::Scenario();
    for (const auto& c : cases) {
        s.Pmin = c.pmin;
        s.Pmax = c.pmax;
        s.LotsPerCycle = c.lotsPerCycle;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const double p = engine::LotFraction(static_cast<int16_t>(i));
            EXPECT_NEAR(p, c.expected[i], 1e-6) << c.name << " lot " << i;
            EXPECT_EQ(engine::CurrentLot().P, p);
            EXPECT_EQ(engine::CurrentLot().Q, 1.0 - p);
        }
    }
    s.Pmin = s.Pmax = 0.10;
    EXPECT_EQ(engine::LotFraction(7), 0.10);  // exactly Pmin, no cosine
}

TEST(Draws, CountAndReplaceWithGivenValues) {
    const struct {
        const char* name;
        int16_t k;
        double p;
        std::vector<float> values;
        int16_t count, draws;
        // First row at p = 0.5: of 0.5, 0.7, 0.25 two are at or below p, so the count is 2 from 3
        // values. Replacing 3 items passes over 0.5 and 0.25 and accepts 0.7, 0.9 and 0.8, which
        // makes 5 draws.
        size_t takenByCount, takenByDraws;
    } cases[] = {
        {"ValueEqualToPIsNonconforming", 3, 0.5, {0.5f, 0.7f, 0.25f, 0.9f, 0.8f, 0.6f}, 2, 5, 3, 5},
        {"ReplaceSkipsNonconforming", 3, 0.10, {0.95f, 0.01f, 0.50f, 0.30f}, 1, 4, 3, 4},
        {"ZeroDrawsNothing", 0, 0.10, {}, 0, 0, 0, 0},
        {"NegativeDrawsNothing", -2, 0.10, {}, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Sequence forCount{c.values};
        EXPECT_EQ(engine::CountNonconforming(c.k, c.p, forCount), c.count) << c.name;
        EXPECT_EQ(forCount.taken, c.takenByCount) << c.name;
        Sequence forDraws{c.values};
        EXPECT_EQ(engine::DrawsToReplace(c.k, c.p, forDraws), c.draws) << c.name;
        EXPECT_EQ(forDraws.taken, c.takenByDraws) << c.name;
    }
}

TEST(Draws, ProgramDrawsUseTheScenarioSeed) {
    engine::RestoreGenerator(engine::GeneratorState{});
    engine::Scenario().StartupSeed = -99;
    engine::CurrentLot() = {0.3, 0.7};
    EXPECT_EQ(engine::CountNonconforming(0), 0);
    EXPECT_EQ(engine::DrawsToReplace(0), 0);
    EXPECT_EQ(engine::Scenario().StartupSeed, -99);  // nothing drawn yet
    const int16_t count = engine::CountNonconforming(1000);
    // The first draw uses up the negative seed and sets it to 1, so later draws carry on without
    // reseeding.
    EXPECT_EQ(engine::Scenario().StartupSeed, 1);
    // The standard deviation is sqrt(1000 * 0.3 * 0.7) = 14.5, so 60 allows about four of them.
    EXPECT_NEAR(count, 300, 60);
    // Replacing k items at P takes k / (1 - P) draws on average (variance
    // k P / (1 - P)^2 per call): 100 calls for 50 items at 0.3 average 71.4.
    double draws = 0;
    for (int i = 0; i < 100; ++i) draws += engine::DrawsToReplace(50);
    // Four standard errors of the average: 4 * sqrt(0.306) is about 2.2 around 71.4.
    EXPECT_NEAR(draws / 100, 50 / 0.7, 4 * std::sqrt(50 * 0.3 / 0.49 / 100));
}

}  // namespace
