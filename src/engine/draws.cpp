#include "engine/draws.h"

#include <cmath>

namespace engine {

namespace {

LotQuality lot;

// The program's own value of pi for the cycle, not the library's.
constexpr double kCyclePi = 3.1415929;

}  // namespace

LotQuality& CurrentLot() { return lot; }

double LotFraction(int16_t i) {
    const SamplingScenario& s = Scenario();
    if (s.Pmin == s.Pmax) {
        lot.P = s.Pmin;
    } else {
        const double theta = (static_cast<double>(i) / (s.LotsPerCycle + 1)) * kCyclePi;
        lot.P = s.Pmin + (1.0 - std::cos(theta)) * (s.Pmax - s.Pmin) * 0.5;
    }
    lot.Q = 1.0 - lot.P;
    return lot.P;
}

int16_t CountNonconforming(int16_t k) {
    int16_t& seed = Scenario().StartupSeed;
    return CountNonconforming(k, lot.P, [&seed] { return NextUniform(seed); });
}

int16_t DrawsToReplace(int16_t k) {
    int16_t& seed = Scenario().StartupSeed;
    return DrawsToReplace(k, lot.P, [&seed] { return NextUniform(seed); });
}

}  // namespace engine
