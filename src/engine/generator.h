// Uniform random numbers: two combined multiplicative congruential generators
// (a 16-bit one choosing slots, a 32-bit one filling them) behind a 100-slot
// shuffle table. The sequence for a given seed and history is fixed behaviour.
#pragma once

#include <cstdint>

#include "engine/scenario.h"

namespace engine {

inline constexpr int kShuffleSlots = 100;

// Steps of NextUniform computed ahead in one batch (see GeneratorState).
inline constexpr int kLookahead = 512;

// All generator state of the process. It starts zeroed and is never reset by
// the program; assigning GeneratorState{} to Generator() gives back the state
// of a freshly started process.
struct GeneratorState {
    float ShuffleTable[kShuffleSlots] = {};
    bool TableFilled = false;
    bool Seeded16 = false;
    bool Seeded32 = false;
    bool Ready = false;  // table filled and both generators seeded
    int16_t S1 = 0, S2 = 0, S3 = 0;  // components of the 16-bit generator
    int32_t T1 = 0, T2 = 0;          // components of the 32-bit generator

    // Once Ready, a call with a non-negative seed reseeds nothing, so the slot
    // it picks and the value that refills the slot depend only on the
    // components; they are computed kLookahead calls at a time. Ahead is minus
    // the number of calls left in the batch (0: none), the next one's entries
    // are at index kLookahead + Ahead. While a batch is held, S1..T2 are the
    // components after its last call.
    int64_t Ahead = 0;
    uint8_t AheadSlots[kLookahead] = {};
    float AheadValues[kLookahead] = {};
};

// The generator state as of the last value delivered: a batch computed ahead
// is dropped first (the components are wound back to the last value handed
// out, and the rest is computed again when needed), so what is read or
// assigned through the reference is exactly the state described above.
GeneratorState& Generator();

// The next uniform value in (0, 1). `seed` is the seed variable (the
// scenario's StartupSeed): a negative value makes the generators that see it
// reseed from its magnitude, and each of them then stores 1 in it. On the
// first call of a process the 32-bit generator (filling the table) consumes
// the seed and the 16-bit one seeds itself from the 1 left behind.
float NextUniform(int16_t& seed);

// The two generators on their own. Each seeds itself when `seed` is negative
// or it was never seeded (16-bit: |seed| clamped to 1..31656; 32-bit: |seed|
// at least 1), then stores 1 in `seed`, then takes one step.
float NextUniform16(int16_t& seed);
float NextUniform32(int16_t& seed);

// Slot chosen by a 16-bit value v: 100 v - 0.5 truncated toward zero, kept in
// 0..99 (slot 0 takes v < 0.015, slot 99 takes v >= 0.995).
int ShuffleSlot(float v);

namespace detail {
// Pieces of the fast path of NextUniform, open for checking against the
// definitions above: the slot of a combined 16-bit value z (1..32362), equal
// to ShuffleSlot of z * 3.0899e-5 rounded to float; and the value of a
// combined 32-bit value z (1..2147483562), z * 4.656613e-10 formed in
// extended precision and rounded to float.
int SlotOfCombined16(int32_t z);
float ValueOfCombined32(int32_t z);
}  // namespace detail

}  // namespace engine
