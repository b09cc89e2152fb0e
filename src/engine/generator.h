// Uniform random numbers: two combined multiplicative congruential generators
// (a 16-bit one choosing slots, a 32-bit one filling them) behind a 100-slot
// shuffle table. The sequence for a given seed and history is fixed behaviour.
#pragma once

#include <cstdint>

#include "engine/scenario.h"

namespace engine {

inline constexpr int kShuffleSlots = 100;

// All generator state of the process as the program defines it. It starts
// zeroed and is never reset by the program; restoring GeneratorState{} gives
// back the state of a freshly started process.
struct GeneratorState {
    float ShuffleTable[kShuffleSlots] = {};
    bool TableFilled = false;
    bool Seeded16 = false;
    bool Seeded32 = false;
    bool Ready = false;              // table filled and both generators seeded
    int16_t S1 = 0, S2 = 0, S3 = 0;  // components of the 16-bit generator
    int32_t T1 = 0, T2 = 0;          // components of the 32-bit generator
};

// The state as of the last value delivered, and putting a saved one back.
GeneratorState SaveGenerator();
void RestoreGenerator(const GeneratorState& saved);

// The next uniform value in (0, 1). `seed` is the seed variable (the
// scenario's StartupSeed): a negative value makes the generators that see it
// reseed from its magnitude, and each of them then stores 1 in it. On the
// first call of a process the 32-bit generator (filling the table) consumes
// the seed and the 16-bit one seeds itself from the 1 left behind.
float NextUniform(int16_t& seed);

}  // namespace engine
