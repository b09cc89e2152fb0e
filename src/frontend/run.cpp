/*
 * Carries one simulation run from the replications prompt to the last statistics, on the screen
 * and in the report side by side. RunSimulation asks for the count and lets the engine loop call
 * back through RunScreenObserver for the counter, the report rows and the key test. It then has
 * the totals averaged and passes them to the results, the host's observer and the histograms. The
 * charts come last and supply the rate statistics. The order matters, since the later steps read
 * the scenario, records and totals that the loop leaves in the engine.
 */
#include "frontend/run.h"

#include <cstdio>

#include "engine/replication.h"
#include "engine/scenario.h"
#include "engine/statistics.h"
#include "frontend/charts.h"
#include "frontend/histogram.h"
#include "frontend/observer.h"
#include "frontend/report.h"
#include "frontend/runtime.h"
#include "frontend/session.h"
#include "textwin/keyboard.h"
#include "textwin/printf.h"
#include "textwin/windows.h"

namespace frontend {

namespace {

// Per-lot calls of the replication loop: the counter line, the report row
// and the key test that ends a run early.
class RunScreenObserver : public engine::RunObserver {
  public:
    RunScreenObserver(textwin::TextWindow* window, int16_t counterRow)
        : Window(window), CounterRow(counterRow) {}
    // Goes back to column 0 of the remembered row and writes over the previous number, so the text
    // must keep the same leading tab as the first counter line in RunSimulation.
    void CounterUpdate(int16_t lotNumber) override {
        textwin::SetWindowCursorFields(CounterRow, 0);
        textwin::WindowPrintf(Window, 1, "\tReplication Number = %d", lotNumber);
    }
    // Without a usable report this does nothing, and the run goes on.
    void ReportRow(const engine::ReplicationRecord& record) override { WriteLotRow(record); }
    bool KeyWaiting() override { return textwin::KeyHit() != 0; }

  private:
    textwin::TextWindow* Window;
    int16_t CounterRow;
};

void ShowResults(textwin::TextWindow* w, const engine::RunTotals& t) {
    // A blank line above the first strategy only.
    const char* before = "\n\n\t";
    for (const StrategyResult& s : StrategyResults(t)) {
        textwin::WindowPrintf(w, 1, "%sFor the %s Strategy...", before, s.Name);
        before = "\n\t";
        textwin::WindowPrintf(w, 1, "\n\t\tMaximum Observed Cost = %8.2lf", s.Max);
        textwin::WindowPrintf(w, 1, "\n\t\tAverage Observed Cost = %8.2lf", s.Average);
        textwin::WindowPrintf(w, 1, "\n\t\tMinimum Observed Cost = %8.2lf", s.Min);
        textwin::WindowPrintf(w, 1, "\n\t\tAverage Expected Cost = %8.2lf", s.Expected);
    }
    // The same totals go to the report here, which is why TellRunFinished is called after
    // ShowResults.
    WriteResults(t);
}

// The host hears of the run once its results are in the report.
void TellRunFinished(const engine::RunTotals& t) {
    // With no observer installed there is no one to tell, and the run continues as usual.
    ProgramObserver* observer = Observer();
    if (observer == nullptr) return;
    FinishedRun run;
    run.Scenario = engine::Scenario();
    // The seed comes from the session because the scenario's own seed no longer holds the stated
    // value once the generator has reseeded.
    run.Seed = Session().StatedSeed;
    // These pointers follow the order of StrategyResults: sorting, sampling, zero inspection.
    // Changing one order without the other would give a strategy the costs of another.
    ReportedCosts* costs[] = {&run.Sorting, &run.Sampling, &run.ZeroInspection};
    const std::array<StrategyResult, 3> results = StrategyResults(t);
    for (size_t i = 0; i < results.size(); ++i)
        *costs[i] = {ReportedCost(results[i].Average), ReportedCost(results[i].Expected)};
    observer->RunFinished(run);
}

// For each section the histogram is built once and used for both screen and report, so the two
// agree. The report part is written before the key wait, so it is already in the file while the
// user looks at the chart.
void ShowHistograms(textwin::TextWindow* w, const engine::RunTotals& t, int16_t lots) {
    for (const CostSection& section : kCostSections) {
        const CostHistogram h = SectionHistogram(section, t, engine::Records(), lots);
        DrawCostHistogram(w, h);
        textwin::WindowPrintf(w, 1, section.ScreenCaption);
        WriteCostSection(section, h);
        textwin::ReadKey();
    }
}

void ShowRateStatistics(textwin::TextWindow* w, const engine::RunStatistics& r) {
    textwin::WindowPrintf(w, 1, "\n\n\t Average Sample Nonconformance Rate = %6.4lf", r.MeanSample);
    textwin::WindowPrintf(w, 1, "\n\t Average Remainder Nonconformance Rate = %6.4lf", r.MeanRestP);
    if (r.CorrelationDefined) {
        textwin::WindowPrintf(w, 1, "\n\t Sample/Remainder Nonconformance Correlation = %6.4lf",
                              r.SampleRestCorrelation);
    } else {
        // Takes the same text as the report when the correlation has no value, so no meaningless
        // number is shown.
        textwin::WindowPrintf(w, 1, "\n\t Sample/Remainder Nonconformance Correlation = %6s",
                              kUndefinedCorrelation);
    }
    WriteRateStatistics(r);
}

}  // namespace

void RunSimulation() {
    using textwin::WindowPrintf;
    // A reference to the program-wide scenario: the count entered below is what the engine runs
    // with, and it becomes the offer in brackets at the next run.
    engine::SamplingScenario& s = engine::Scenario();
    textwin::TextWindow* run =
        textwin::OpenWindow(1, 1, 20, 74, 0, 2, 2, 0, 2, " Sampling Simulation ", 0, 2, "", 0, 2);
    if (run == nullptr) return;
    WindowPrintf(run, 1, "\n\n\tWelcome to the KORVELAN Simulation...");
    WindowPrintf(run, 1, "\n\n\tPlease respond to the following prompts for Information.\n");
    WindowPrintf(run, 1, "\n\n\tHow many Monte-Carlo Replications do you wish");
    WindowPrintf(run, 1, "\n\tto evaluate ? (nin=50,max=500) [%d] : ", s.Replications);
    textwin::ReadLine(run, Session().Reply, textwin::kAllowedSet, "1234567890", 4);
    const char* reply = Session().Reply;
    // An empty reply, or one that starts with a line end, keeps the offered count. Typing 250
    // replaces it with 250.
    if (reply[0] != '\0' && reply[0] != '\r' && reply[0] != '\n') {
        int value;
        if (std::sscanf(reply, "%d", &value) == 1) s.Replications = engine::ToInt16(value);
    }
    // Runs for a kept count as well as a typed one, and before the count is announced, so the
    // screen shows the number the loop starts with.
    engine::NormaliseReplications(s);
    WindowPrintf(run, 1, "\n\n\tNow performing %d replications...", s.Replications);
    WindowPrintf(run, 1, "\n\n\tPress a Key to Stop Simulating.");
    WindowPrintf(run, 1, "\n\n\tReplication Number = 0");
    // Taken right after the first counter line is written, while the cursor is still on its row;
    // any output in between would make CounterUpdate write in the wrong place.
    const int16_t counterRow = run->CursorRow;
    WriteRunHeader();

    RunScreenObserver observer(run, counterRow);
    engine::RunReplications(observer);

    // Read from the scenario again after the loop, and used below as the number of lots for the
    // histograms.
    WindowPrintf(run, 1, "\n\n\tReplications Performed = %d.", s.Replications);
    WritePerformed(s.Replications);
    // Must come before the totals are shown or reported, because StrategyResults presents the sums
    // as averages.
    engine::FormCostAverages();
    const engine::RunTotals& totals = engine::Totals();

    textwin::TextWindow* results =
        textwin::OpenWindow(2, 3, 20, 74, 0, 7, 7, 0, 7, " KorVelan Results ", 0, 7, "", 0, 7);
    if (results == nullptr) {
        textwin::CloseWindow(run);
        return;
    }
    ShowResults(results, totals);
    TellRunFinished(totals);
    // Drops keys typed during the run, including one pressed to stop it; otherwise the next
    // ReadKey would return at once and the results would go by unread.
    DiscardWaitingKeys();
    WindowPrintf(results, 1, "\n\n\t\tPress a Key to Display Histograms...");
    textwin::ReadKey();
    ShowHistograms(results, totals, s.Replications);

    WindowPrintf(results, 1, "\n\n\tThe VGA screens will show charts of nonconformance");
    WindowPrintf(results, 1, "\n\trates in the sample or in the remainder of the lot,");
    WindowPrintf(results, 1, "\n\talong with the true nonconformance rate.  And the");
    WindowPrintf(results, 1, "\n\tlast plot shows the sample rate on the horizontal");
    WindowPrintf(results, 1, "\n\taxis versus the remainder rate on the vertical axis.");
    WindowPrintf(results, 1, "\n\n\tSCREEN DUMPS to slave parallel PRINTERS on LPT1:");
    WindowPrintf(results, 1, "\n\t  Press the L key or F10 for HP Laser/Desk Jet.");
    WindowPrintf(results, 1, "\n\t  Press the G key or F09 for IBM graphics dot matrix.");
    WindowPrintf(results, 1, "\n\t  Press the E key or F08 for Epson FX, JX or LQ.");
    DiscardWaitingKeys();
    WindowPrintf(results, 1, "\n\n\tPress a Key to initiate Graphics...");
    textwin::ReadKey();
    // ShowCharts is evaluated first, as the argument, so the charts are over before the first
    // statistics line is written from the values it returns.
    ShowRateStatistics(results, ShowCharts());

    WindowPrintf(results, 1, "\n\n\t\tPress a Key to Continue...");
    textwin::ReadKey();
    // The results window lies over the run window, so they are closed in the reverse of the order
    // they were opened.
    textwin::CloseWindow(results);
    textwin::CloseWindow(run);
}

}  // namespace frontend
