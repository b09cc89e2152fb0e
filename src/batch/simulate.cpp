/*
 * Runs one scenario on the engine and turns what the engine then holds into the report, the CSV
 * rows and a summary. The engine's scenario, records and totals are shared by the whole process,
 * so SimulateScenario copies the scenario in and copies the results out before a later run
 * replaces them. During the run the engine calls BatchObserver back for the lots. RunJson and
 * PrintRunTable work from the finished summary, not from the engine's state.
 */
#include "batch/simulate.h"

#include <cmath>

#include "batch/json.h"
#include "frontend/histogram.h"
#include "frontend/report.h"

namespace batch {

namespace {

// The run screen's per-lot calls without a screen: the report row, the CSV
// row, and no key ever ends the run.
class BatchObserver : public engine::RunObserver {
  public:
    // The file stays the caller's and is not closed here. A scenarioNumber of 0 leaves out the
    // first column, so it has to go with CsvHeader(false), and any other number with
    // CsvHeader(true).
    BatchObserver(std::FILE* csv, int scenarioNumber) : Csv(csv), ScenarioNumber(scenarioNumber) {}
    // ReportRow takes its lot number from here, so the CSV is numbered rightly only when this call
    // comes before the lot's row.
    void CounterUpdate(int16_t lotNumber) override { Lot = lotNumber; }
    void ReportRow(const engine::ReplicationRecord& r) override {
        frontend::WriteLotRow(r);
        if (Csv == nullptr) return;
        if (ScenarioNumber != 0) std::fprintf(Csv, "%d,", ScenarioNumber);
        // The fields must keep the order of CsvHeader. 17 significant digits let each double be
        // read back unchanged.
        std::fprintf(Csv, "%d,%.17g,%.17g,%.17g,%d,%.17g,%.17g,%.17g\n", Lot, r.TrueP, r.Sample,
                     r.RestP, r.TakenT, r.SortCost, r.ZeroCost, r.SampCost);
    }
    bool KeyWaiting() override { return false; }

  private:
    std::FILE* Csv;
    int ScenarioNumber;
    int Lot = 0;
};

// One measure of the three strategies as a JSON object.
std::string Strategies(const std::array<frontend::StrategyResult, 3>& results,
                       double frontend::StrategyResult::*measure) {
    // The pointer to member picks the figure, so this one function serves averages, maxima, minima
    // and expected averages.
    return json::Builder()
        .Add("sort", json::Number(results[frontend::kSortingResult].*measure))
        .Add("sampling", json::Number(results[frontend::kSamplingResult].*measure))
        .Add("zero", json::Number(results[frontend::kZeroInspectionResult].*measure))
        .Text();
}

}  // namespace

std::string CsvHeader(bool numbered) {
    return std::string(numbered ? "scenario," : "") +
           "lot,TrueP,Sample,RestP,TakenT,SortCost,ZeroCost,SampCost\n";
}

RunSummary SimulateScenario(const engine::SamplingScenario& scenario, std::time_t now,
                            std::FILE* csv, int scenarioNumber) {
    // A reference to the engine's own scenario: the assignment below is what hands the values to
    // the engine.
    engine::SamplingScenario& s = engine::Scenario();
    s = scenario;
    RunSummary summary;
    // Taken from the argument and not from `s`, so the summary keeps the scenario as it was given,
    // whatever the run does to the engine's copy.
    summary.Scenario = scenario;
    frontend::WriteReportHeader(s, now);

    frontend::WriteRunHeader();
    BatchObserver observer(csv, scenarioNumber);
    // The observer writes the lot rows from inside this call, so the run header must be out before
    // it and the closing lines after it.
    engine::RunReplications(observer);
    frontend::WritePerformed(s.Replications);
    // Has to follow the run and come before the results are written: the totals hold sums until
    // this divides them into averages.
    engine::FormCostAverages();
    const engine::RunTotals& totals = engine::Totals();
    frontend::WriteResults(totals);
    for (const frontend::CostSection& section : frontend::kCostSections) {
        frontend::WriteCostSection(
            section,
            frontend::SectionHistogram(section, totals, engine::Records(), s.Replications));
    }
    summary.Rates = engine::ComputeRateStatistics();
    frontend::WriteRateStatistics(summary.Rates);

    // `totals` refers to the engine's data; this assignment makes the copy that outlives the next
    // run.
    summary.Totals = totals;
    summary.Lots = s.Replications;
    return summary;
}

std::string RunJson(const RunSummary& r) {
    const std::array<frontend::StrategyResult, 3> results = frontend::StrategyResults(r.Totals);
    // An undefined correlation becomes an empty optional and so null in the JSON, where the table
    // prints a text instead.
    const std::optional<double> correlation =
        r.Rates.CorrelationDefined ? std::optional<double>(r.Rates.SampleRestCorrelation)
                                   : std::nullopt;
    return json::Builder()
        .Add("scenario", json::Scenario(r.Scenario))
        .Add("replications_performed", json::Number(static_cast<long>(r.Lots)))
        .Add("averages", Strategies(results, &frontend::StrategyResult::Average))
        .Add("maxima", Strategies(results, &frontend::StrategyResult::Max))
        .Add("minima", Strategies(results, &frontend::StrategyResult::Min))
        .Add("expected_averages", Strategies(results, &frontend::StrategyResult::Expected))
        .Add("rates", json::Builder()
                          .Add("mean_sample", json::Number(r.Rates.MeanSample))
                          .Add("mean_remainder", json::Number(r.Rates.MeanRestP))
                          .Add("correlation", json::NumberOrNull(correlation))
                          .Text())
        .Text();
}

void PrintRunTable(std::FILE* out, const RunSummary& r) {
    const engine::SamplingScenario& s = r.Scenario;
    // LotsPerCycle is held one below the number shown: a stored 9 prints as 10 lots per cycle.
    std::fprintf(out,
                 "Pmin %4.2f  Pmax %4.2f  lots per cycle %d  K1 %.2f  K2 %.2f  N %d  n %d  c %d  "
                 "seed %d\n",
                 s.Pmin, s.Pmax, s.LotsPerCycle + 1, s.K1, s.K2, s.LotSize, s.SampleSize,
                 s.AcceptNumber, s.StartupSeed);
    std::fprintf(out, "%d replications\n\n", r.Lots);
    std::fprintf(out, "%-16s %10s %10s %10s %10s\n", "cost per lot", "maximum", "average",
                 "minimum", "expected");
    // Indexed together with the results, so the names must follow the order of StrategyResults.
    const char* const names[] = {"100% sorting", "sampling", "zero inspection"};
    const std::array<frontend::StrategyResult, 3> results = frontend::StrategyResults(r.Totals);
    for (size_t k = 0; k < results.size(); ++k) {
        const frontend::StrategyResult& row = results[k];
        std::fprintf(out, "%-16s %10.2f %10.2f %10.2f %10.2f\n", names[k], row.Max, row.Average,
                     row.Min, row.Expected);
    }
    std::fprintf(out, "\naverage sample nonconformance rate      %6.4f\n", r.Rates.MeanSample);
    std::fprintf(out, "average remainder nonconformance rate   %6.4f\n", r.Rates.MeanRestP);
    if (r.Rates.CorrelationDefined) {
        std::fprintf(out, "sample/remainder correlation            %6.4f\n",
                     r.Rates.SampleRestCorrelation);
    } else {
        std::fprintf(out, "sample/remainder correlation            %s\n",
                     frontend::kUndefinedCorrelation);
    }
}

}  // namespace batch
