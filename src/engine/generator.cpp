#include "engine/generator.h"

#include <array>
#include <bit>

#include "engine/generator_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {

GeneratorState State;

// Steps of NextUniform computed ahead in one batch.
constexpr int kLookahead = 512;

// Once Ready, a call with a non-negative seed reseeds nothing, so the slot it
// picks and the value that refills the slot depend only on the components;
// they are computed kLookahead calls at a time. Ahead is minus the number of
// calls left in the batch (0: none), the next one's entries are at index
// kLookahead + Ahead. While a batch is held, the components in `State` are
// those after its last call; Settle() winds them back to the last value
// handed out.
struct LookaheadBatch {
    int64_t Ahead = 0;
    uint8_t Slots[kLookahead] = {};
    float Values[kLookahead] = {};
} Batch;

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
// to z * kScale16 rounded to float, checked for every z: z A - B in single
// precision, truncated toward zero (the values below slot 0 lie above -1).
constexpr float kSlotA = 0x1.94ffaep-9f;
constexpr float kSlotB = 0x1.ffe7p-2f;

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
    const uint32_t s1 = ModMul16<kA1, kM1>(static_cast<uint32_t>(State.S1));
    const uint32_t s2 = ModMul16<kA2, kM2>(static_cast<uint32_t>(State.S2));
    const uint32_t s3 = ModMul16<kA3, kM3>(static_cast<uint32_t>(State.S3));
    State.S1 = static_cast<int16_t>(s1);
    State.S2 = static_cast<int16_t>(s2);
    State.S3 = static_cast<int16_t>(s3);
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
    const uint32_t t1 = ModMul32<kB1, kN1Fold>(static_cast<uint32_t>(State.T1));
    const uint32_t t2 = ModMul32<kB2, kN2Fold>(static_cast<uint32_t>(State.T2));
    State.T1 = static_cast<int32_t>(t1);
    State.T2 = static_cast<int32_t>(t2);
    int32_t z = static_cast<int32_t>(t1) - static_cast<int32_t>(t2);
    if (z < 1) z += 2147483562;
    return z;
}

inline float Value16(int32_t z) {
    return static_cast<float>(z * kScale16);
}

inline float Value32(int32_t z) {
    if (z == kDoubleRoundingCase) [[unlikely]]
        return kDoubleRoundingValue;
    return static_cast<float>(z * kScale32);
}

inline int SlotOf16(int32_t z) {
    const float x = static_cast<float>(z) * kSlotA;
    return static_cast<int>(x - kSlotB);
}

// Modular arithmetic on the constants, for the lane multipliers of a batch and
// for winding the components back.
constexpr uint64_t MulMod(uint64_t x, uint64_t y, uint64_t m) {
    return x * y % m;
}

constexpr uint64_t PowMod(uint64_t x, uint64_t e, uint64_t m) {
    uint64_t r = 1;
    for (; e != 0; e >>= 1, x = MulMod(x, x, m))
        if (e & 1) r = MulMod(r, x, m);
    return r;
}

constexpr bool IsPrime(uint64_t m) {
    for (uint64_t d = 2; d * d <= m; ++d)
        if (m % d == 0) return false;
    return true;
}

// a^-1 mod m; every modulus is prime.
constexpr uint64_t InverseMod(uint64_t a, uint64_t m) {
    return PowMod(a, m - 2, m);
}

static_assert(IsPrime(kM1) && IsPrime(kM2) && IsPrime(kM3));
static_assert(IsPrime((uint64_t{1} << 31) - kN1Fold) && IsPrime((uint64_t{1} << 31) - kN2Fold));

constexpr uint64_t kM32a = (uint64_t{1} << 31) - kN1Fold;
constexpr uint64_t kM32b = (uint64_t{1} << 31) - kN2Fold;

// The component k steps back.
template <uint64_t A, uint64_t M>
uint64_t StepBack(uint64_t s, uint64_t k) {
    constexpr uint64_t kInverse = InverseMod(A, M);
    return MulMod(s, PowMod(kInverse, k, M), M);
}

// Drops a batch computed ahead: the components go back by the calls not
// delivered yet.
void Settle() {
    const auto left = static_cast<uint64_t>(-Batch.Ahead);
    if (left == 0) return;
    State.S1 = static_cast<int16_t>(StepBack<kA1, kM1>(static_cast<uint64_t>(State.S1), left));
    State.S2 = static_cast<int16_t>(StepBack<kA2, kM2>(static_cast<uint64_t>(State.S2), left));
    State.S3 = static_cast<int16_t>(StepBack<kA3, kM3>(static_cast<uint64_t>(State.S3), left));
    State.T1 = static_cast<int32_t>(StepBack<kB1, kM32a>(static_cast<uint64_t>(State.T1), left));
    State.T2 = static_cast<int32_t>(StepBack<kB2, kM32b>(static_cast<uint64_t>(State.T2), left));
    Batch.Ahead = 0;
}

#if defined(__SSE2__)

// The vector code is written with small lambdas that must end up inlined, so
// that the lanes stay in registers.
#define KORVELAN_INLINE __attribute__((always_inline))

// The batch, 8 calls of the 16-bit generator and 4 of the 32-bit one per
// vector.
//
// 16-bit generator: lane i holds the component of call n + i, and a vector
// step multiplies by P = a^8 mod m. The product is reduced Barrett-style
// with P' = floor(2^16 P / m): for any s < 2^16 the quotient
// floor(s P' / 2^16) is the true one or one less, so s P - q m lies in
// [0, 2m) and is exact in 16-bit wrap-around arithmetic (2m < 2^16). Lanes are
// kept in that redundant form and brought into [0, m) for the combination.
constexpr int kLanes16 = 8;
static_assert(2 * kM1 < 65536 && 2 * kM2 < 65536 && 2 * kM3 < 65536);
static_assert(kLookahead % (2 * kLanes16) == 0);

struct Barrett16 {
    __m128i P, PInverse, M;
};

struct LaneConstants16 {
    alignas(16) uint16_t P[kLanes16], PInverse[kLanes16];
};

// Multiplier a^e per lane (e = first, first + stride, ...) for modulus m.
template <uint32_t A, uint32_t M>
constexpr LaneConstants16 LanePowers(int first, int stride) {
    LaneConstants16 c{};
    for (int i = 0; i < kLanes16; ++i) {
        const uint64_t pw = PowMod(A, static_cast<uint64_t>(first + stride * i), M);
        c.P[i] = static_cast<uint16_t>(pw);
        c.PInverse[i] = static_cast<uint16_t>((pw << 16) / M);
    }
    return c;
}

template <uint32_t A, uint32_t M, int First, int Stride>
inline Barrett16 LoadLanePowers() {
    static constexpr LaneConstants16 kC = LanePowers<A, M>(First, Stride);
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(kC.P)),
            _mm_load_si128(reinterpret_cast<const __m128i*>(kC.PInverse)),
            _mm_set1_epi16(static_cast<int16_t>(M))};
}

inline __m128i MulMod16(__m128i s, const Barrett16& b) {
    const __m128i q = _mm_mulhi_epu16(s, b.PInverse);
    return _mm_sub_epi16(_mm_mullo_epi16(s, b.P), _mm_mullo_epi16(q, b.M));
}

// [0, 2m) -> [0, m), for m < 2^15.
inline __m128i Reduce16(__m128i r, __m128i m) {
    const __m128i t = _mm_sub_epi16(r, m);
    return _mm_add_epi16(t, _mm_and_si128(_mm_srai_epi16(t, 15), m));
}

// Slots of 8 combined values, as SlotOf16.
inline __m128i Slots16(__m128i z) {
    const __m128i zero = _mm_setzero_si128();
    const __m128 a = _mm_set1_ps(kSlotA), b = _mm_set1_ps(kSlotB);
    const auto four = [&](__m128i v) KORVELAN_INLINE {
        return _mm_cvttps_epi32(_mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(v), a), b));
    };
    return _mm_packs_epi32(four(_mm_unpacklo_epi16(z, zero)), four(_mm_unpackhi_epi16(z, zero)));
}

void FillSlots() {
    const __m128i m1 = _mm_set1_epi16(static_cast<int16_t>(kM1));
    const __m128i m2 = _mm_set1_epi16(static_cast<int16_t>(kM2));
    const __m128i m3 = _mm_set1_epi16(static_cast<int16_t>(kM3));
    // The components of calls 1..8 from now, then steps of 8 calls.
    __m128i r1 = MulMod16(_mm_set1_epi16(State.S1), LoadLanePowers<kA1, kM1, 1, 1>());
    __m128i r2 = MulMod16(_mm_set1_epi16(State.S2), LoadLanePowers<kA2, kM2, 1, 1>());
    __m128i r3 = MulMod16(_mm_set1_epi16(State.S3), LoadLanePowers<kA3, kM3, 1, 1>());
    const Barrett16 p1 = LoadLanePowers<kA1, kM1, kLanes16, 0>();
    const Barrett16 p2 = LoadLanePowers<kA2, kM2, kLanes16, 0>();
    const Barrett16 p3 = LoadLanePowers<kA3, kM3, kLanes16, 0>();
    const __m128i limit = _mm_set1_epi16(706), one = _mm_set1_epi16(1);
    const __m128i wrap = _mm_set1_epi16(32362);
    __m128i s1 = m1, s2 = m2, s3 = m3;
    const auto block = [&]() KORVELAN_INLINE {
        s1 = Reduce16(r1, m1);
        s2 = Reduce16(r2, m2);
        s3 = Reduce16(r3, m3);
        r1 = MulMod16(r1, p1);
        r2 = MulMod16(r2, p2);
        r3 = MulMod16(r3, p3);
        __m128i z = _mm_sub_epi16(s1, s2);
        z = _mm_sub_epi16(z, _mm_and_si128(_mm_cmpgt_epi16(z, limit), wrap));
        z = _mm_add_epi16(z, s3);
        z = _mm_add_epi16(z, _mm_and_si128(_mm_cmplt_epi16(z, one), wrap));
        return Slots16(z);
    };
    for (int i = 0; i < kLookahead; i += 2 * kLanes16) {
        const __m128i first = block();
        const __m128i second = block();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Batch.Slots + i),
                         _mm_packus_epi16(first, second));
    }
    State.S1 = static_cast<int16_t>(_mm_extract_epi16(s1, 7));
    State.S2 = static_cast<int16_t>(_mm_extract_epi16(s2, 7));
    State.S3 = static_cast<int16_t>(_mm_extract_epi16(s3, 7));
}

// 32-bit generator: lane i (of 4) runs the calls i L + 1, ..., i L + L of the
// batch (L = kLookahead / 4), each step multiplying by a itself; every 4 steps
// the 4 x 4 values are transposed into call order. A lane is kept in 64-bit
// halves of a vector as r < 2^32 with r = t (mod m): r a < 2^48 folds with
// 2^31 = C (mod m) to (r a mod 2^31) + (r a >> 31) C < 2^31 + 2^17 C < 2^32,
// and r < 2m, so one conditional subtraction gives t for the combination.
constexpr int kLanes32 = 4;
constexpr int kRun32 = kLookahead / kLanes32;
static_assert(kRun32 % kLanes32 == 0);
static_assert((uint64_t{1} << 31) + (uint64_t{1} << 17) * kN2Fold < 2 * kM32b);

struct Lanes32 {
    __m128i Low, High;  // lanes 0, 1 and 2, 3, one per 64-bit half
};

template <uint64_t A, uint64_t M>
Lanes32 StartLanes(uint32_t t) {
    static constexpr auto kPowers = [] {
        std::array<uint64_t, kLanes32> p{};
        for (int i = 0; i < kLanes32; ++i) p[i] = PowMod(A, static_cast<uint64_t>(kRun32 * i), M);
        return p;
    }();
    uint64_t start[kLanes32];
    for (int i = 0; i < kLanes32; ++i) start[i] = MulMod(t, kPowers[i], M);
    return {_mm_set_epi64x(static_cast<int64_t>(start[1]), static_cast<int64_t>(start[0])),
            _mm_set_epi64x(static_cast<int64_t>(start[3]), static_cast<int64_t>(start[2]))};
}

template <uint64_t A, uint64_t C>
inline __m128i Step32Half(__m128i r) {
    const __m128i x = _mm_mul_epu32(r, _mm_set1_epi64x(A));
    const __m128i low = _mm_and_si128(x, _mm_set1_epi64x(0x7FFFFFFF));
    return _mm_add_epi64(low, _mm_mul_epu32(_mm_srli_epi64(x, 31), _mm_set1_epi64x(C)));
}

// One step of all 4 lanes; returns the components in [0, m), lane i in
// 32-bit element i.
template <uint64_t A, uint64_t C>
inline __m128i Step32Lanes(Lanes32& lanes) {
    constexpr int32_t kM = static_cast<int32_t>((uint64_t{1} << 31) - C);
    lanes.Low = Step32Half<A, C>(lanes.Low);
    lanes.High = Step32Half<A, C>(lanes.High);
    const __m128i r = _mm_castps_si128(_mm_shuffle_ps(
        _mm_castsi128_ps(lanes.Low), _mm_castsi128_ps(lanes.High), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i m = _mm_set1_epi32(kM);
    const __m128i t = _mm_sub_epi32(r, m);  // negative exactly when r < m
    return _mm_add_epi32(t, _mm_and_si128(_mm_srai_epi32(t, 31), m));
}

void FillValues() {
    Lanes32 lanes1 = StartLanes<kB1, kM32a>(static_cast<uint32_t>(State.T1));
    Lanes32 lanes2 = StartLanes<kB2, kM32b>(static_cast<uint32_t>(State.T2));
    const __m128i one = _mm_set1_epi32(1), wrap = _mm_set1_epi32(2147483562);
    const __m128d scale = _mm_set1_pd(kScale32);
    const __m128i special = _mm_set1_epi32(kDoubleRoundingCase);
    // The extended product of the special value is one unit in the last place
    // away from the double one: this is the difference of the bit patterns.
    const __m128i correction =
        _mm_set1_epi32(std::bit_cast<int32_t>(kDoubleRoundingValue) -
                       std::bit_cast<int32_t>(static_cast<float>(kDoubleRoundingCase * kScale32)));
    __m128i t1 = one, t2 = one;
    const auto step = [&]() KORVELAN_INLINE {
        t1 = Step32Lanes<kB1, kN1Fold>(lanes1);
        t2 = Step32Lanes<kB2, kN2Fold>(lanes2);
        __m128i z = _mm_sub_epi32(t1, t2);
        z = _mm_add_epi32(z, _mm_and_si128(_mm_cmplt_epi32(z, one), wrap));
        const __m128 low = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(z), scale));
        const __m128 high = _mm_cvtpd_ps(
            _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(z, _MM_SHUFFLE(3, 2, 3, 2))), scale));
        const __m128i v = _mm_castps_si128(_mm_movelh_ps(low, high));
        return _mm_castsi128_ps(
            _mm_add_epi32(v, _mm_and_si128(_mm_cmpeq_epi32(z, special), correction)));
    };
    for (int k = 0; k < kRun32; k += kLanes32) {
        __m128 v0 = step(), v1 = step(), v2 = step(), v3 = step();
        _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
        _mm_storeu_ps(Batch.Values + 0 * kRun32 + k, v0);
        _mm_storeu_ps(Batch.Values + 1 * kRun32 + k, v1);
        _mm_storeu_ps(Batch.Values + 2 * kRun32 + k, v2);
        _mm_storeu_ps(Batch.Values + 3 * kRun32 + k, v3);
    }
    State.T1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(t1, _MM_SHUFFLE(3, 3, 3, 3)));
    State.T2 = _mm_cvtsi128_si32(_mm_shuffle_epi32(t2, _MM_SHUFFLE(3, 3, 3, 3)));
}

#undef KORVELAN_INLINE

#else

void FillSlots() {
    for (uint8_t& slot : Batch.Slots) slot = static_cast<uint8_t>(SlotOf16(Step16()));
}

void FillValues() {
    for (float& value : Batch.Values) value = Value32(Step32());
}

#endif

// Computes the next batch: the calls continue from the components.
void FillAhead() {
    FillSlots();
    FillValues();
    Batch.Ahead = -kLookahead;
}

// The seed variable's magnitude in 16-bit arithmetic: -32768 stays -32768.
inline int16_t Magnitude16(int16_t seed) {
    return seed < 0 ? static_cast<int16_t>(-seed) : seed;
}

void Seed16(int16_t& seed) {
    int16_t k = Magnitude16(seed);
    if (k < 1) k = 1;
    if (k > 31656) k = 31656;
    State.S1 = State.S2 = State.S3 = k;
    State.Seeded16 = true;
    seed = 1;
}

void Seed32(int16_t& seed) {
    int32_t k = Magnitude16(seed);
    if (k < 1) k = 1;
    State.T1 = State.T2 = k;
    State.Seeded32 = true;
    seed = 1;
}

inline float NextUniformAhead() {
    const int64_t p = Batch.Ahead;
    Batch.Ahead = p + 1;
    const int j = Batch.Slots[kLookahead + p];
    const float result = State.ShuffleTable[j];
    State.ShuffleTable[j] = Batch.Values[kLookahead + p];
    return result;
}

// Calls outside a batch: a batch ran out, or the call may (re)seed or fill,
// which is then done step by step.
[[gnu::noinline]] float NextUniformSlow(int16_t& seed) {
    if (seed >= 0 && State.Ready) {
        Settle();
        FillAhead();
        return NextUniformAhead();
    }
    Settle();
    if (!State.TableFilled) {
        State.TableFilled = true;
        for (float& slot : State.ShuffleTable) slot = NextUniform32(seed);
    }
    const int j = ShuffleSlot(NextUniform16(seed));
    const float result = State.ShuffleTable[j];
    State.ShuffleTable[j] = NextUniform32(seed);
    State.Ready = State.Seeded16 && State.Seeded32;
    return result;
}

}  // namespace

GeneratorState SaveGenerator() {
    Settle();
    return State;
}

void RestoreGenerator(const GeneratorState& saved) {
    Batch.Ahead = 0;  // the batch belonged to the state being replaced
    State = saved;
}

int detail::SlotOfCombined16(int32_t z) {
    return SlotOf16(z);
}
float detail::ValueOfCombined32(int32_t z) {
    return Value32(z);
}

float NextUniform16(int16_t& seed) {
    Settle();
    if (seed < 0 || !State.Seeded16) Seed16(seed);
    return Value16(Step16());
}

float NextUniform32(int16_t& seed) {
    Settle();
    if (seed < 0 || !State.Seeded32) Seed32(seed);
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
    // A batch is held only while the table is filled and both generators are
    // seeded, and a non-negative seed reseeds nothing.
    if (seed < 0 || Batch.Ahead >= 0) [[unlikely]]
        return NextUniformSlow(seed);
    return NextUniformAhead();
}

}  // namespace engine
