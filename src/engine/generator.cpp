#include "engine/generator.h"

namespace engine {

namespace {

GeneratorState state;

// Component constants. Every step is s <- a s mod m; the products fit easily
// in 32 (16-bit generator) or 64 (32-bit generator) unsigned bits, which gives
// the same states as the 16- and 32-bit Schrage decompositions.
constexpr uint32_t kA1 = 157, kM1 = 32363;
constexpr uint32_t kA2 = 146, kM2 = 31727;
constexpr uint32_t kA3 = 142, kM3 = 31657;
constexpr uint64_t kB1 = 40014, kN1Fold = 85;   // m = 2147483563 = 2^31 - 85
constexpr uint64_t kB2 = 40692, kN2Fold = 249;  // m = 2147483399 = 2^31 - 249

constexpr double kScale16 = 3.0899e-5;
constexpr double kScale32 = 4.656613e-10;

// The uniform values are defined as the product formed in extended precision
// and rounded once to single precision. Forming it in double precision and
// rounding that to single gives the same float for every combined 16-bit
// value and for every combined 32-bit value but one, checked exhaustively
// against the extended product; that one value is delivered as a constant.
constexpr int32_t kDoubleRoundingCase = 1284101021;
constexpr float kDoubleRoundingValue = 0x1.32274ep-1f;

// Combined 16-bit value z (1..32362) -> slot, the same as ShuffleSlot applied
// to z * kScale16 rounded to float, checked for every z: floor((z A - B) / 2^32),
// where the values below slot 0 (at most -1) become 0.
constexpr int64_t kSlotA = 13270967;
constexpr int64_t kSlotB = 2146292428;

// a s mod m for a 16-bit component: with s < 2^15 the quotient a s div m is
// (s * ceil(2^32 a / m)) >> 32 exactly (the error stays below s / 2^32 < 1 / m),
// so no division is needed.
template <uint32_t A, uint32_t M>
inline uint32_t ModMul16(uint32_t s) {
    constexpr uint64_t kInverse = ((uint64_t{A} << 32) + M - 1) / M;
    const uint32_t q = static_cast<uint32_t>((s * kInverse) >> 32);
    return s * A - q * M;
}

inline int32_t Step16() {
    const uint32_t s1 = ModMul16<kA1, kM1>(static_cast<uint32_t>(state.S1));
    const uint32_t s2 = ModMul16<kA2, kM2>(static_cast<uint32_t>(state.S2));
    const uint32_t s3 = ModMul16<kA3, kM3>(static_cast<uint32_t>(state.S3));
    state.S1 = static_cast<int16_t>(s1);
    state.S2 = static_cast<int16_t>(s2);
    state.S3 = static_cast<int16_t>(s3);
    int32_t z = static_cast<int32_t>(s1) - static_cast<int32_t>(s2);
    if (z > 706) z -= 32362;
    z += static_cast<int32_t>(s3);
    if (z < 1) z += 32362;
    return z;
}

// a t mod m for a 32-bit component with m = 2^31 - C: the product a t < 2^47
// is folded once with 2^31 = C (mod m) and needs at most one subtraction.
template <uint64_t A, uint64_t C>
inline uint32_t ModMul32(uint32_t t) {
    constexpr uint64_t kM = (uint64_t{1} << 31) - C;
    const uint64_t x = t * A;
    const uint64_t r = (x & 0x7FFFFFFF) + (x >> 31) * C;
    return static_cast<uint32_t>(r >= kM ? r - kM : r);
}

inline int32_t Step32() {
    const uint32_t t1 = ModMul32<kB1, kN1Fold>(static_cast<uint32_t>(state.T1));
    const uint32_t t2 = ModMul32<kB2, kN2Fold>(static_cast<uint32_t>(state.T2));
    state.T1 = static_cast<int32_t>(t1);
    state.T2 = static_cast<int32_t>(t2);
    int32_t z = static_cast<int32_t>(t1) - static_cast<int32_t>(t2);
    if (z < 1) z += 2147483562;
    return z;
}

inline float Value16(int32_t z) { return static_cast<float>(z * kScale16); }

inline float Value32(int32_t z) {
    if (z == kDoubleRoundingCase) [[unlikely]]
        return kDoubleRoundingValue;
    return static_cast<float>(z * kScale32);
}

inline int SlotOf16(int32_t z) {
    const int64_t j = (z * kSlotA - kSlotB) >> 32;
    return j < 0 ? 0 : static_cast<int>(j);
}

// The seed variable's magnitude in 16-bit arithmetic: -32768 stays -32768.
inline int16_t Magnitude16(int16_t seed) {
    return seed < 0 ? static_cast<int16_t>(-seed) : seed;
}

void Seed16(int16_t& seed) {
    int16_t k = Magnitude16(seed);
    if (k < 1) k = 1;
    if (k > 31656) k = 31656;
    state.S1 = state.S2 = state.S3 = k;
    state.Seeded16 = true;
    seed = 1;
}

void Seed32(int16_t& seed) {
    int32_t k = Magnitude16(seed);
    if (k < 1) k = 1;
    state.T1 = state.T2 = k;
    state.Seeded32 = true;
    seed = 1;
}

// The whole procedure, step by step, for calls that may (re)seed or fill.
float NextUniformSeeding(int16_t& seed) {
    if (!state.TableFilled) {
        state.TableFilled = true;
        for (float& slot : state.ShuffleTable) slot = NextUniform32(seed);
    }
    const int j = ShuffleSlot(NextUniform16(seed));
    const float result = state.ShuffleTable[j];
    state.ShuffleTable[j] = NextUniform32(seed);
    state.Ready = state.Seeded16 && state.Seeded32;
    return result;
}

}  // namespace

GeneratorState& Generator() { return state; }

int detail::SlotOfCombined16(int32_t z) { return SlotOf16(z); }
float detail::ValueOfCombined32(int32_t z) { return Value32(z); }

float NextUniform16(int16_t& seed) {
    if (seed < 0 || !state.Seeded16) Seed16(seed);
    return Value16(Step16());
}

float NextUniform32(int16_t& seed) {
    if (seed < 0 || !state.Seeded32) Seed32(seed);
    return Value32(Step32());
}

int ShuffleSlot(float v) {
    // 100 v - 0.5 is exact in double for a single-precision v.
    int j = static_cast<int>(100.0 * static_cast<double>(v) - 0.5);
    if (j < 0) j = 0;
    if (j > kShuffleSlots - 1) j = kShuffleSlots - 1;
    return j;
}

float NextUniform(int16_t& seed) {
    // Once the table is filled and both generators are seeded, a non-negative
    // seed reseeds nothing: the slot comes straight from the combined 16-bit
    // value and the refill from the 32-bit one.
    if (seed < 0 || !state.Ready) [[unlikely]]
        return NextUniformSeeding(seed);
    const int j = SlotOf16(Step16());
    const float result = state.ShuffleTable[j];
    state.ShuffleTable[j] = Value32(Step32());
    return result;
}

}  // namespace engine
