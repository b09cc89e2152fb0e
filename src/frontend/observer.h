// What the program tells its host about the work it has done, for a host
// that keeps a record of it beside the report (the browser's server keeps
// a class's runs).  Nothing here changes a screen, a text or a rule of the
// program: a host that does not listen (the terminal, headless) sets no
// observer, and then nothing is told.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/scenario.h"
#include "frontend/charts.h"

namespace frontend {

// One strategy's average costs as the report writes them ("%8.2lf"), with
// the blanks in front taken off.
struct ReportedCosts {
    std::string Observed;  // "Average Observed Cost"
    std::string Expected;  // "Average Expected Cost"
};

// A run whose results are in the report: the scenario it ran (Replications
// is the number of lots performed, lowered when a key stopped the run, as
// the "Replications Performed" line says), the equivalent start-up seed of
// the last header block, and each strategy's averages.
struct FinishedRun {
    engine::SamplingScenario Scenario;
    int16_t Seed = 0;
    ReportedCosts Sorting, Sampling, ZeroInspection;
};

class ProgramObserver {
  public:
    virtual ~ProgramObserver() = default;
    // Once per run, right after the results went to the report (before the
    // histograms and charts, which a session may never get to).
    virtual void RunFinished(const FinishedRun& /*run*/) {}
    // A chart key asks for a dump of chart 1, 2 or 3 (0 outside the run's
    // chart screens) to `dump`; called before the first byte is printed.
    virtual void DumpStarting(int /*chart*/, ChartDump /*dump*/) {}
};

// The host's observer, or null for none (the default).  Not owned.
void SetProgramObserver(ProgramObserver* observer);
ProgramObserver* Observer();

// "%8.2lf" of `value` without its leading blanks: how the report writes a
// cost, as text.
std::string ReportedCost(double value);

}  // namespace frontend
