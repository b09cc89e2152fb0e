// The run both chart benchmarks draw: 500 lots of a rate that swings with
// the true rate, as a real run does, left in the engine's records.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/replication.h"
#include "engine/scenario.h"

namespace bench {

inline void FillRun() {
    engine::SetScenarioDefaults();
    engine::Scenario().Replications = 500;
    engine::RunTotals& totals = engine::Totals();
    totals = engine::RunTotals{};
    for (int j = 0; j < 500; ++j) {
        engine::ReplicationRecord& r = engine::Records()[j];
        r.TrueP = 0.25 + 0.15 * std::sin(j * 0.126);
        r.Sample = ((j * 7919) % 13) / 20.0;
        r.RestP = r.TrueP + ((j * 104729) % 7 - 3) / 100.0;
        totals.SampleMax = std::max(totals.SampleMax, r.Sample);
        totals.RestPMax = std::max(totals.RestPMax, r.RestP);
    }
}

}  // namespace bench
