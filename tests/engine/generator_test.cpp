/*
 * Holds the engine's generator to a slow literal model of it, bit for bit. The model fills a
 * 100-entry table from its 32-bit generator, lets the 16-bit one choose a slot, returns that entry
 * and refills it. A negative seed asks for reseeding, and the generator that meets it first sets
 * it to 1, so engine and model are driven with separate seed variables that start alike. The
 * engine's state outlives a call: the fixture clears it before each of its tests, and
 * SaveGenerator and RestoreGenerator let tests compare or plant it.
 */
#include "engine/generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>

#include "engine/generator_internal.h"

namespace {

// The generator written out literally: Schrage steps in 16- and 32-bit
// arithmetic and the products formed in extended precision.
struct ReferenceGenerator {
    float table[100] = {};
    // The two generators are seeded independently, because either can be called directly before
    // the other has run.
    bool filled = false, seeded16 = false, seeded32 = false;
    int16_t s1 = 0, s2 = 0, s3 = 0;
    int32_t t1 = 0, t2 = 0;

    // Computes a * s mod m without the large product, given m = a * q + r, as in 157 * 206 + 21 =
    // 32363. For s = 1000, k is 4 and 157 * 176 - 4 * 21 = 27548, which is 157000 mod 32363.
    static int16_t Schrage16(int16_t s, int a, int m, int q, int r) {
        const int16_t k = static_cast<int16_t>(s / q);
        int16_t v = static_cast<int16_t>(a * (s - k * q) - k * r);
        // One addition is enough: s = 206 gives 0 - 21 = -21, and adding 32363 makes 32342 = 157 *
        // 206.
        if (v < 0) v = static_cast<int16_t>(v + m);
        return v;
    }
    static int32_t Schrage32(int32_t s, int32_t a, int32_t m, int32_t q, int32_t r) {
        const int32_t k = s / q;
        // The product stays within 32 bits because s - k * q is below q: at most 40014 * 53667 =
        // 2147431338.
        int32_t v = a * (s - k * q) - k * r;
        if (v < 0) v += m;
        return v;
    }
    float U16(int16_t& seed) {
        if (seed < 0 || !seeded16) {
            // Negating -32768 wraps back to -32768 in 16 bits, so the next line turns that seed
            // into 1.
            int16_t k = seed < 0 ? static_cast<int16_t>(-seed) : seed;
            if (k < 1) k = 1;
            // 31656 is one less than the smallest of the three moduli, so no component can start
            // at a multiple of its modulus and stick at 0.
            if (k > 31656) k = 31656;
            s1 = s2 = s3 = k;
            seeded16 = true;
            seed = 1;
        }
        s1 = Schrage16(s1, 157, 32363, 206, 21);
        s2 = Schrage16(s2, 146, 31727, 217, 45);
        s3 = Schrage16(s3, 142, 31657, 222, 133);
        int16_t z = static_cast<int16_t>(s1 - s2);
        // Subtracting above 706 keeps the sum with s3 inside 16 bits: 706 + 31656 = 32362 is the
        // largest result. After the last correction z lies in 1 to 32362.
        if (z > 706) z = static_cast<int16_t>(z - 32362);
        z = static_cast<int16_t>(z + s3);
        if (z < 1) z = static_cast<int16_t>(z + 32362);
        // The product is formed in long double and rounded to float once; going through double
        // could round twice and change the last bit.
        return static_cast<float>(static_cast<long double>(z) * 3.0899e-5);
    }
    float U32(int16_t& seed) {
        if (seed < 0 || !seeded32) {
            // Has the same 16-bit wrap as U16 but no upper cap, since any 16-bit seed is far below
            // both moduli.
            int32_t k = seed < 0 ? static_cast<int16_t>(-seed) : seed;
            if (k < 1) k = 1;
            t1 = t2 = k;
            seeded32 = true;
            seed = 1;
        }
        t1 = Schrage32(t1, 40014, 2147483563, 53668, 12211);
        t2 = Schrage32(t2, 40692, 2147483399, 52774, 3791);
        int32_t z = t1 - t2;
        if (z < 1) z += 2147483562;
        return static_cast<float>(static_cast<long double>(z) * 4.656613e-10);
    }
    float Next(int16_t& seed) {
        if (!filled) {
            filled = true;
            // The fill comes before the first U16 call, so on a first run the 32-bit generator
            // gets the user's seed and U16 then finds 1.
            for (float& f : table) f = U32(seed);
        }
        // U16 runs before the refill below, so once the table is filled a new negative seed
        // reaches only the 16-bit generator. The cast truncates: 0.5 gives 49.5 and slot 49.
        int j = static_cast<int>(100.0L * U16(seed) - 0.5L);
        if (j < 0) j = 0;
        if (j > 99) j = 99;
        const float result = table[j];
        // The refill overwrites the slot, so its old value has to be taken out first.
        table[j] = U32(seed);
        return result;
    }
};

class GeneratorTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::RestoreGenerator(engine::GeneratorState{}); }
};

TEST_F(GeneratorTest, FreshProcessSequence) {
    int16_t seed = -12345;
    // Fixed bit patterns catch an error that engine and model might share, which the side-by-side
    // tests would miss.
    const uint32_t expected[] = {0x3F7F0092, 0x3EF4C56E, 0x3F04B807};
    for (uint32_t bits : expected) {
        EXPECT_EQ(std::bit_cast<uint32_t>(engine::NextUniform(seed)), bits);
        EXPECT_EQ(seed, 1);
    }
}

// Runs the engine and the literal reference side by side through a history of
// runs: a first run, a run after a new definition, a run without one, and
// definitions with the extreme seeds.
TEST_F(GeneratorTest, MatchesLiteralDefinitionThroughRunsAndReseeds) {
    ReferenceGenerator ref;
    int16_t seed = -12345, refSeed = -12345;
    // 0 means carry on without touching the seed, and 1 assigns a value that does not reseed.
    // -32768 seeds with 1, and -32000 is above the 16-bit generator's cap.
    const int16_t newDefinitions[] = {0, -777, 1, -32768, -32000, -1, 1};
    for (int16_t definition : newDefinitions) {
        if (definition != 0) seed = refSeed = definition;
        for (int i = 0; i < 60000; ++i) {
            const float got = engine::NextUniform(seed);
            const float want = ref.Next(refSeed);
            ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want))
                << "definition " << definition << " value " << i;
        }
        ASSERT_EQ(seed, refSeed);
    }
}

uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

// NextUniform works ahead in batches; a scripted history (runs of lengths
// around the batch size, new definitions at any point inside a batch, the
// state read in the middle of one, direct calls of the two generators, with
// and without a negative seed) must still follow the literal definition value
// for value and state for state.
TEST_F(GeneratorTest, BatchesFollowLiteralDefinitionThroughAnyHistory) {
    ReferenceGenerator ref;
    int16_t seed = -12345, refSeed = -12345;
    // The constant seed makes the script, and so any failure, the same on each run.
    std::mt19937 script(20261222);
    const int runLengths[] = {1, 2, 7, 100, 511, 512, 513, 1023, 5000, 100000};
    const auto newSeed = [&] {
        // Covers -1 down to -32768, so the value whose negation wraps can come up too.
        return static_cast<int16_t>(-1 - static_cast<int>(script() % 32768));
    };
    long total = 0;
    while (total < 3000000) {
        const int n = runLengths[script() % std::size(runLengths)];
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(Bits(engine::NextUniform(seed)), Bits(ref.Next(refSeed)))
                << "value " << total + i;
        total += n;
        ASSERT_EQ(seed, refSeed);
        // Cases 0 and 1 start a new definition, 2 compares states, 3 and 4 call one generator
        // directly, and 5 lets two runs follow each other undisturbed.
        switch (script() % 6) {
            case 0:
            case 1:
                seed = refSeed = newSeed();
                break;
            case 2: {
                // The state must be the one after the last value delivered, not after those
                // already computed ahead in the batch.
                const engine::GeneratorState g = engine::SaveGenerator();
                ASSERT_EQ(g.S1, ref.s1);
                ASSERT_EQ(g.S2, ref.s2);
                ASSERT_EQ(g.S3, ref.s3);
                ASSERT_EQ(g.T1, ref.t1);
                ASSERT_EQ(g.T2, ref.t2);
                ASSERT_EQ(std::memcmp(g.ShuffleTable, ref.table, sizeof ref.table), 0);
                break;
            }
            case 3:
                if (script() % 2 == 0) seed = refSeed = newSeed();
                ASSERT_EQ(Bits(engine::NextUniform16(seed)), Bits(ref.U16(refSeed)));
                break;
            case 4:
                // A negative seed here reseeds the 32-bit generator, which NextUniform does not do
                // once the table is filled, so batches must also follow from such a state.
                if (script() % 2 == 0) seed = refSeed = newSeed();
                ASSERT_EQ(Bits(engine::NextUniform32(seed)), Bits(ref.U32(refSeed)));
                break;
            default:
                break;
        }
    }
}

// Square and multiply; with m below 2^31 and x below m the products fit 64 bits. For 3^5 mod 7, r
// becomes 3, x goes 2 then 4, and r ends as 12 mod 7 = 5. With m prime and e = m - 2 the result is
// the inverse of x.
uint64_t PowMod(uint64_t x, uint64_t e, uint64_t m) {
    uint64_t r = 1;
    for (; e != 0; e >>= 1, x = x * x % m)
        if (e & 1) r = r * x % m;
    return r;
}

// The one combined 32-bit value whose double product rounds differently from
// the extended one, reached inside a batch: the components are set so that
// the next step gives t1 = z + 1, t2 = 1.
TEST_F(GeneratorTest, BatchDeliversTheExtendedProductOfTheDoubleRoundingCase) {
    const uint64_t m1 = 2147483563, m2 = 2147483399, z = 1284101021;
    ReferenceGenerator ref;
    int16_t seed = -1, refSeed = -1;
    // These draws fill the table and use up the negative seeds, so nothing reseeds over the
    // components planted below.
    for (int i = 0; i < 3; ++i) engine::NextUniform(seed), ref.Next(refSeed);
    engine::GeneratorState g = engine::SaveGenerator();
    // Multiplying by the inverse of 40014 undoes one step in advance: the next step multiplies by
    // 40014 and arrives at z + 1. T2 likewise arrives at 1, so the difference is z.
    g.T1 = ref.t1 = static_cast<int32_t>((z + 1) * PowMod(40014, m1 - 2, m1) % m1);
    g.T2 = ref.t2 = static_cast<int32_t>(PowMod(40692, m2 - 2, m2));
    engine::RestoreGenerator(g);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Bits(engine::NextUniform(seed)), Bits(ref.Next(refSeed)));
    EXPECT_EQ(std::memcmp(engine::SaveGenerator().ShuffleTable, ref.table, sizeof ref.table), 0);
    const float extended = static_cast<float>(static_cast<long double>(z) * 4.656613e-10);
    // Confirms that the planted value really went through a refill; without it the comparisons
    // above could pass without meeting the case.
    EXPECT_NE(std::find(std::begin(ref.table), std::end(ref.table), extended), std::end(ref.table));
}

TEST_F(GeneratorTest, FirstRunSeedsTableFromUserSeedAndSlotsFromOne) {
    int16_t seed = -12345;
    engine::NextUniform(seed);
    const engine::GeneratorState g = engine::SaveGenerator();
    EXPECT_EQ(g.S1, 157);  // one step from 1
    EXPECT_EQ(g.S2, 146);
    EXPECT_EQ(g.S3, 142);
    ReferenceGenerator ref;
    int16_t refSeed = -12345;
    // 100 values fill the table and one more refills the slot just read.
    for (int i = 0; i < 101; ++i) ref.U32(refSeed);
    EXPECT_EQ(g.T1, ref.t1);
    EXPECT_EQ(g.T2, ref.t2);
}

TEST_F(GeneratorTest, NewDefinitionReseedsOnlyThe16BitGenerator) {
    int16_t seed = -12345;
    for (int i = 0; i < 10; ++i) engine::NextUniform(seed);
    const engine::GeneratorState before = engine::SaveGenerator();
    seed = -500;
    engine::NextUniform(seed);
    const engine::GeneratorState after = engine::SaveGenerator();
    EXPECT_EQ(seed, 1);
    EXPECT_EQ(after.S1, 500 * 157 % 32363);
    EXPECT_EQ(after.S2, 500 * 146 % 31727);
    EXPECT_EQ(after.S3, 500 * 142 % 31657);
    // The 32-bit state moves on by exactly one step, the refill, and ignores the -500. The product
    // needs 64 bits.
    EXPECT_EQ(after.T1, static_cast<int32_t>(int64_t{before.T1} * 40014 % 2147483563));
    EXPECT_EQ(after.T2, static_cast<int32_t>(int64_t{before.T2} * 40692 % 2147483399));
}

TEST_F(GeneratorTest, SeedingRules) {
    const struct {
        int16_t seed;
        int16_t used16;
        int32_t used32;
    } cases[] = {
        {-32768, 1, 1}, {-32000, 31656, 32000}, {-1, 1, 1}, {-31657, 31656, 31657}, {0, 1, 1},
    };
    for (const auto& c : cases) {
        engine::RestoreGenerator(engine::GeneratorState{});
        int16_t seed = c.seed;
        engine::NextUniform16(seed);
        EXPECT_EQ(seed, 1);
        // A second copy is needed because the first call has already set seed to 1.
        int16_t seed32 = c.seed;
        engine::NextUniform32(seed32);
        EXPECT_EQ(seed32, 1);
        const engine::GeneratorState g = engine::SaveGenerator();
        EXPECT_EQ(g.S1, c.used16 * 157 % 32363) << c.seed;
        EXPECT_EQ(g.T1, static_cast<int32_t>(int64_t{c.used32} * 40014 % 2147483563)) << c.seed;
    }
}

// The slot is 100 * v - 0.5 truncated: 0.012 gives 0.7 and slot 0, 0.0151 gives 1.01 and slot 1,
// 0.996 gives 99.1 and slot 99.
TEST(ShuffleSlot, Boundaries) {
    EXPECT_EQ(engine::ShuffleSlot(0.012f), 0);
    EXPECT_EQ(engine::ShuffleSlot(0.0151f), 1);
    EXPECT_EQ(engine::ShuffleSlot(0.5f), 49);
    EXPECT_EQ(engine::ShuffleSlot(0.996f), 99);
}

TEST(ShuffleSlot, FastSlotAgreesForEveryCombined16BitValue) {
    // The loop covers the whole output range of the 16-bit combination, so the fast slot is
    // checked for each value it can meet.
    for (int32_t z = 1; z <= 32362; ++z) {
        const float v = static_cast<float>(static_cast<long double>(z) * 3.0899e-5);
        ASSERT_EQ(engine::detail::SlotOfCombined16(z), engine::ShuffleSlot(v)) << z;
    }
}

TEST(ShuffleSlot, DoubleRoundingCaseGivesTheExtendedProduct) {
    const int32_t z = 1284101021;
    const float extended = static_cast<float>(static_cast<long double>(z) * 4.656613e-10);
    // Holds only where long double is wider than double; with equal widths both products would
    // round alike and this check would fail.
    EXPECT_NE(extended, static_cast<float>(z * 4.656613e-10));
    EXPECT_EQ(engine::detail::ValueOfCombined32(z), extended);
}

}  // namespace
