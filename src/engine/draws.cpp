/*
 * Holds the one current lot's P and Q; LotFraction must set them before the draws compare uniforms
 * with P.
 */
#include "engine/draws.h"

#include <cmath>

#include "engine/extended.h"

namespace engine {

namespace {

LotQuality Lot;

// The program's own value of pi for the cycle, not the library's.
constexpr double kCyclePi = 3.1415929;

}  // namespace

LotQuality& CurrentLot() {
    return Lot;
}

double LotFraction(int16_t i) {
    const SamplingScenario& s = Scenario();
    if (s.Pmin == s.Pmax) {
        Lot.P = s.Pmin;
    } else {
        // With LotsPerCycle 9, lot 0 gives Pmin, lot 5 about the midpoint and lot 10 about Pmax.
        const double theta = Stored((Extended{1.0} * i / (s.LotsPerCycle + 1)) * kCyclePi);
        Lot.P = Stored(s.Pmin + (1.0L - std::cos(theta)) * (Extended{s.Pmax} - s.Pmin) * 0.5L);
    }
    Lot.Q = Stored(1.0L - Lot.P);
    return Lot.P;
}

int16_t CountNonconforming(int16_t k) {
    // A reference, since seeding sets the variable to 1; a copy would leave a negative seed to
    // restart the sequence.
    int16_t& seed = Scenario().StartupSeed;
    return CountNonconforming(k, Lot.P, [&seed] { return NextUniform(seed); });
}

int16_t DrawsToReplace(int16_t k) {
    int16_t& seed = Scenario().StartupSeed;
    return DrawsToReplace(k, Lot.P, [&seed] { return NextUniform(seed); });
}

}  // namespace engine
