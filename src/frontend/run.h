// The S command: the replications prompt, the run window with its live
// counter, the results window, the cost histograms and the rate statistics.
#pragma once

namespace frontend {

// Shown and reported in place of the correlation when it has no value.
inline constexpr const char* kUndefinedCorrelation = "undefined";

void RunSimulation();

}  // namespace frontend
