// Lot quality and the two kinds of draw made at it: counting nonconforming
// items and drawing replacements until enough conforming ones are found.
#pragma once

#include <cstdint>

#include "engine/generator.h"
#include "engine/scenario.h"

namespace engine {

// The current lot's fraction nonconforming P and its complement Q = 1 - P,
// set by LotFraction and read by the draws and by AcceptProbability.
struct LotQuality {
    double P = 0.0;
    double Q = 1.0;
};
LotQuality& CurrentLot();

// Sets P and Q for 0-based lot i from the scenario's Pmin, Pmax and
// LotsPerCycle (a sinusoid from Pmin up to Pmax over LotsPerCycle + 1 lots
// and back) and returns P.
double LotFraction(int16_t i);

// The number of the k items whose uniform value u satisfies u <= P; draws
// nothing for k <= 0. `next` is any callable returning the next float.
template <typename UniformSource>
int16_t CountNonconforming(int16_t k, double p, UniformSource&& next) {
    int count = 0;
    for (int i = 0; i < k; ++i) count += static_cast<double>(next()) <= p ? 1 : 0;
    return static_cast<int16_t>(count);
}

// The number of items drawn until k of them are conforming (u > P); always
// at least k, and 0 without drawing for k <= 0.
template <typename UniformSource>
int16_t DrawsToReplace(int16_t k, double p, UniformSource&& next) {
    if (k <= 0) return 0;
    int draws = 0;
    int good = 0;
    while (good < k) {
        ++draws;
        good += static_cast<double>(next()) > p ? 1 : 0;
    }
    return static_cast<int16_t>(draws);
}

// The same at the current P with NextUniform on the scenario's StartupSeed.
int16_t CountNonconforming(int16_t k);
int16_t DrawsToReplace(int16_t k);

}  // namespace engine
