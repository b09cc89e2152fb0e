// The S command: the replications prompt, the run window with its live
// counter, the results window, the cost histograms and the rate statistics.
#pragma once

namespace frontend {

void RunSimulation();

}  // namespace frontend
