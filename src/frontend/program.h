// The program's main flow: title, first dialogue, main menu until X.
#pragma once

#include <optional>

#include "engine/scenario.h"

namespace frontend {

// The scenario the first dialogue starts with in place of the start-up
// defaults: its Pmin, Pmax, LotsPerCycle, K1, K2, LotSize, SampleSize and
// AcceptNumber are the values in brackets at the dialogue's prompts, its
// Replications the run screen's first offer.  None: the defaults.
void SetStartingScenario(std::optional<engine::SamplingScenario> scenario);

// Runs the whole program on the current emulated machine and returns its
// exit status (0 after X, 1 when the interrupt signal cannot be handled).
int ProgramMain();

}  // namespace frontend
