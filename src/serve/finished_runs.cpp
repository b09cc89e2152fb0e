/*
 * Turns a finished run into the record the store keeps. MakeRunRecord rebuilds the scenario from
 * the run's unrounded numbers and asks ExactCosts for its costs, which come from a small table
 * kept between calls or are computed and put there. It then fills the record, passing Pmin, Pmax,
 * K1 and K2 through AsPrinted.
 */
#include "serve/finished_runs.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <tuple>

#include "engine/scenario.h"
#include "sampling/strategy_costs.h"

namespace serve {
namespace {

// A value as the report's `format` prints it, read back.
double AsPrinted(const char* format, double value) {
    char text[64];
    // Printing and reading use the same locale's decimal point, so the text reads back whole:
    // 0.0349 through "%4.2lf" becomes "0.03" and returns as 0.03.
    std::snprintf(text, sizeof text, format, value);
    return std::strtod(text, nullptr);
}

// The exact costs of the last few scenarios: a class runs the teacher's
// scenario again and again.  Only the server's one thread comes here.
sampling::StrategyCosts ExactCosts(const engine::SamplingScenario& s) {
    using Key = std::tuple<double, double, int16_t, double, double, int16_t, int16_t, int16_t>;
    struct Known {
        Key Scenario;
        sampling::StrategyCosts Costs;
    };
    static std::array<std::optional<Known>, 8> known;
    static size_t next = 0;
    // Every scenario field that MakeRunRecord sets is in the key and compared exactly; a field
    // added there must be added here, or runs that differ in it would share costs.
    const Key key{s.Pmin, s.Pmax,    s.LotsPerCycle, s.K1,
                  s.K2,   s.LotSize, s.SampleSize,   s.AcceptNumber};
    for (const std::optional<Known>& k : known)
        if (k && k->Scenario == key) return k->Costs;
    const sampling::StrategyCosts costs = sampling::ExactStrategyCosts(s);
    // The slots are filled in turn and a hit leaves the order alone, so the ninth different
    // scenario overwrites the first, however recently that one was used.
    known[next] = Known{key, costs};
    next = (next + 1) % known.size();
    return costs;
}

}  // namespace

store::RunRecord MakeRunRecord(const host::wire::RunFinishedRecord& run,
                               const std::string& sessionId, int64_t finished) {
    engine::SamplingScenario s;
    s.Pmin = run.Pmin;
    s.Pmax = run.Pmax;
    s.LotsPerCycle = run.LotsPerCycle;
    s.K1 = run.K1;
    s.K2 = run.K2;
    s.LotSize = run.LotSize;
    s.SampleSize = run.SampleSize;
    s.AcceptNumber = run.AcceptNumber;
    const sampling::StrategyCosts exact = ExactCosts(s);

    store::RunRecord record;
    record.SessionId = sessionId;
    record.Finished = finished;
    store::RunScenario& out = record.Scenario;
    out.LotSize = run.LotSize;
    out.Pmin = AsPrinted("%4.2lf", run.Pmin);
    out.Pmax = AsPrinted("%4.2lf", run.Pmax);
    out.Cycle = run.LotsPerCycle + 1;
    out.K1 = AsPrinted("%5.2lf", run.K1);
    out.K2 = AsPrinted("%6.2lf", run.K2);
    out.SampleSize = run.SampleSize;
    out.AcceptNumber = run.AcceptNumber;
    out.Lots = run.Lots;
    out.Seed = run.Seed;
    record.Sorting = {run.Sorting.Observed, run.Sorting.Expected, exact.Sorting};
    record.Zero = {run.Zero.Observed, run.Zero.Expected, exact.ZeroInspection};
    record.Sampling = {run.Sampling.Observed, run.Sampling.Expected, exact.Sampling};
    return record;
}

}  // namespace serve
