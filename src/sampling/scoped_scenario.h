// The engine's lot fractions and expected costs read the program-wide
// scenario; this puts one in place for a scope and the old one (and the
// current lot) back after.
#pragma once

#include "engine/draws.h"
#include "engine/scenario.h"

namespace sampling {

class ScopedScenario {
  public:
    explicit ScopedScenario(const engine::SamplingScenario& s)
        : saved_(engine::Scenario()), lot_(engine::CurrentLot()) {
        engine::Scenario() = s;
    }
    ~ScopedScenario() {
        engine::Scenario() = saved_;
        engine::CurrentLot() = lot_;
    }
    ScopedScenario(const ScopedScenario&) = delete;
    ScopedScenario& operator=(const ScopedScenario&) = delete;

  private:
    engine::SamplingScenario saved_;
    engine::LotQuality lot_;
};

}  // namespace sampling
