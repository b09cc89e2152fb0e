// The simulations a session's program finished, as the class keeps them:
// the child's record (already decoded and held to the program's ranges)
// turned into a store::RunRecord, with the scenario as the report prints
// it and the exact expected cost per lot of each strategy for the
// scenario the run had.
#pragma once

#include <cstdint>
#include <string>

#include "host/web/web_wire.h"
#include "store/class_store.h"

namespace serve {

// The run as the store keeps it: the costs' texts as the report wrote
// them, Pmin, Pmax, K1 and K2 rounded as the report prints them ("%4.2lf",
// "%5.2lf", "%6.2lf"), the cycle as the report counts it (LotsPerCycle +
// 1), and the exact costs of the unrounded scenario, which is the one that
// ran.  Id is left for the store.
store::RunRecord MakeRunRecord(const host::wire::RunFinishedRecord& run,
                               const std::string& sessionId, int64_t finished);

}  // namespace serve
