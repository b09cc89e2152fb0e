// Scenarios in test failures: every field by name, instead of gtest's bytes.
#pragma once

#include <ostream>

#include "engine/scenario.h"

namespace engine {

inline void PrintTo(const SamplingScenario& s, std::ostream* out) {
    *out << "{Pmin " << s.Pmin << ", Pmax " << s.Pmax << ", LotsPerCycle " << s.LotsPerCycle
         << ", K1 " << s.K1 << ", K2 " << s.K2 << ", LotSize " << s.LotSize << ", SampleSize "
         << s.SampleSize << ", AcceptNumber " << s.AcceptNumber << ", StartupSeed " << s.StartupSeed
         << ", Replications " << s.Replications << ", OutputFileName \"" << s.OutputFileName
         << "\"}";
}

}  // namespace engine
