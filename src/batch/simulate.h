// One scenario simulated as the S command does it, without the screen: the
// report block, the lot records as CSV, and the summary for stdout.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

#include "engine/replication.h"
#include "engine/scenario.h"
#include "engine/statistics.h"

namespace batch {

struct RunSummary {
    engine::SamplingScenario Scenario;  // as normalised, with its start-up seed
    engine::RunTotals Totals;           // sums divided into averages
    engine::RunStatistics Rates;
    int16_t Lots = 0;
};

// The CSV header row of the lot records; with several scenarios a first
// column "scenario" numbers them from 1.
std::string CsvHeader(bool numbered);

// Makes `scenario` the program's scenario and runs it on the engine, whose
// generator carries on from any earlier run of this process, as a run after
// the D command does. While the report is open it gets the header block (time
// stamp `now`) and the run block; `csv` (may be null) gets one row per lot,
// with `scenarioNumber` in front when it is not 0.
RunSummary SimulateScenario(const engine::SamplingScenario& scenario, std::time_t now,
                            std::FILE* csv, int scenarioNumber);

// The summary as a JSON object, and as the human table.
std::string RunJson(const RunSummary& summary);
void PrintRunTable(std::FILE* out, const RunSummary& summary);

}  // namespace batch
