/*
 * Runs whole simulations from scripted keys and checks the screen transcript, the report file and
 * what an attached observer receives. Each test queues the reply to the replications prompt and
 * the keys for the pauses before it calls RunSimulation, because an exhausted script aborts the
 * process. The scenario is shared global state: a stopped run changes its replication count, and
 * the next prompt offers that value. The report is flushed before it is read back, as it is still
 * open then.
 */
#include "frontend/run.h"

#include <regex>
#include <utility>
#include <vector>

#include "engine/scenario.h"
#include "frontend/dialogue.h"
#include "frontend/observer.h"
#include "frontend_fixture.h"

namespace {

using frontend_test::FrontendTest;

// The pattern takes in the newline before a row but not the one after it, so adjacent rows both
// count. A row at the very start of the text would not be counted.
int CountRows(const std::string& text) {
    static const std::regex row(
        R"(\n\d\.\d{4} \d\.\d{4} \d\.\d{4} +\d+ +\d+\.\d\d +\d+\.\d\d +\d+\.\d\d)");
    return static_cast<int>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), row), std::sregex_iterator()));
}

TEST_F(FrontendTest, KeyDuringTheRunStopsItAndTheNextPromptOffersTheLotsDone) {
    engine::Scenario().StartupSeed = -5;
    ASSERT_TRUE(frontend::OpenReport("run.out"));
    const std::string afterRun =
        "kkkkkkkkk";  // histograms, three captions, graphics, three charts, continue
    // The reply is four keys, three digits and Enter, which is where armAfterKeys gets its 4; a
    // reply of another length needs that count changed too.
    host.Type("100\r" + afterRun);
    host.armAfterKeys = 4;     // once the reply is in, the run begins
    host.stopAfterPolls = 37;  // a key arrives while lot 36 is simulated
    frontend::RunSimulation();
    EXPECT_EQ(engine::Scenario().Replications, 37);
    EXPECT_NE(transcript.find("Replications Performed = 37."), std::string::npos);
    EXPECT_NE(transcript.find("Replication Number = 37"), std::string::npos);
    EXPECT_EQ(transcript.find("Replication Number = 38"), std::string::npos);
    // The stopping q goes straight to the machine and is not part of the script. Had it answered
    // the first pause, one k would be left over here.
    EXPECT_TRUE(host.script.empty()) << "the stopping key must be discarded, not awaited";
    frontend::FlushReport();
    std::string report = ReadFile("run.out");
    EXPECT_EQ(CountRows(report), 37);
    EXPECT_NE(report.find("\nReplications Performed = 37."), std::string::npos);

    transcript.clear();
    // Disarmed so that no key interrupts the second run; armAfterKeys has counted down to 0 and
    // cannot arm the host again.
    host.armed = false;
    host.Type("\r" + afterRun);  // an empty reply: 37 normalised to 50
    frontend::RunSimulation();
    EXPECT_NE(transcript.find("to evaluate ? (nin=50,max=500) [37] : "), std::string::npos);
    EXPECT_EQ(engine::Scenario().Replications, 50);
    frontend::FlushReport();
    report = ReadFile("run.out");
    // Both runs went to the same open report: 37 rows from the first and 50 from the second.
    EXPECT_EQ(CountRows(report), 87);
    // Block order of one run: rows, performed, results, sections, rates.
    const char* order[] = {"\nReplications Performed = 50.",
                           "\nFor the 100% Sorting Strategy...",
                           "\nFor the Sampling Strategy...",
                           "\nFor the Zero Inspection Strategy...",
                           "\n Costs of 100% Sort...",
                           "\n Costs of Zero Inspection...",
                           "\n Costs of Acceptance Sampling...",
                           "\n Average Sample Nonconformance Rate = ",
                           "\n Average Remainder Nonconformance Rate = ",
                           "\n Sample/Remainder Nonconformance Correlation = "};
    // The first run's result blocks are passed over because the first string sought is the second
    // run's total. Each later search begins at the previous match, so a block out of order fails.
    size_t at = report.find("Replications Performed = 37.");
    for (const char* line : order) {
        const size_t next = report.find(line, at);
        ASSERT_NE(next, std::string::npos) << line;
        at = next;
    }
}

// What a host that listens hears.
class Listener : public frontend::ProgramObserver {
  public:
    void RunFinished(const frontend::FinishedRun& run) override { Runs.push_back(run); }
    void DumpStarting(int chart, frontend::ChartDump dump) override {
        Dumps.emplace_back(chart, dump);
    }
    std::vector<frontend::FinishedRun> Runs;
    std::vector<std::pair<int, frontend::ChartDump>> Dumps;
};

TEST_F(FrontendTest, TheHostHearsOfAStoppedRunAsTheReportStatesItAndOfEachChartDumped) {
    Listener listener;
    frontend::SetProgramObserver(&listener);
    // The dialogue with its defaults, a seed of its own, a key.
    host.Type(std::string(9, '\r') + "1234\rk");
    // The dialogue also opens KORVELAN.out, which is read below; the test never calls OpenReport
    // itself.
    frontend::DefineScenario();
    // A run stopped after 37 lots; a dump on each chart (L, G, E by scan code).
    host.Type("100\rkkkkk");
    // Each dump key takes the place of the k that would pass its chart, so the run still uses nine
    // keys after the reply. The high byte is the scan code: 0x264C is 26h with the letter L.
    host.TypeWords({0x264C, 0x2247, 0x1245});
    host.Type("k");
    host.armAfterKeys = 4;
    host.stopAfterPolls = 37;
    frontend::RunSimulation();
    // Detached before the first ASSERT, which can leave the function early, because the listener
    // lives on this stack frame.
    frontend::SetProgramObserver(nullptr);

    ASSERT_EQ(listener.Runs.size(), 1u);
    const frontend::FinishedRun& run = listener.Runs[0];
    EXPECT_EQ(run.Scenario.Replications, 37);
    // The header's seed, not the 1 the generator leaves behind.
    EXPECT_EQ(run.Seed, -1234);
    EXPECT_EQ(engine::Scenario().StartupSeed, 1);
    EXPECT_EQ(run.Scenario.LotSize, 20);
    // The costs are the report's own text, in its order.
    frontend::FlushReport();
    const std::string report = ReadFile("KORVELAN.out");
    size_t at = report.find("\nReplications Performed = 37.");
    ASSERT_NE(at, std::string::npos);
    const std::pair<const char*, const frontend::ReportedCosts*> strategies[] = {
        {"100% Sorting", &run.Sorting},
        {"Sampling", &run.Sampling},
        {"Zero Inspection", &run.ZeroInspection}};
    for (const auto& [name, costs] : strategies) {
        SCOPED_TRACE(name);
        EXPECT_EQ(costs->Observed.find(' '), std::string::npos);
        // Costs arrive unpadded while the report right-aligns them in eight columns, so a
        // six-character cost gets two spaces. The min keeps the unsigned subtraction from wrapping
        // when a text is longer than eight.
        const std::string lines[] = {
            std::string("\nFor the ") + name + " Strategy...",
            "\nAverage Observed Cost = " +
                std::string(8 - std::min<size_t>(8, costs->Observed.size()), ' ') + costs->Observed,
            "\nAverage Expected Cost = " +
                std::string(8 - std::min<size_t>(8, costs->Expected.size()), ' ') +
                costs->Expected};
        for (const std::string& line : lines) {
            const size_t next = report.find(line, at);
            ASSERT_NE(next, std::string::npos) << line;
            at = next;
        }
    }
    const std::vector<std::pair<int, frontend::ChartDump>> dumps = {
        {1, frontend::ChartDump::HpPcl},
        {2, frontend::ChartDump::IbmGraphics},
        {3, frontend::ChartDump::Epson}};
    EXPECT_EQ(listener.Dumps, dumps);
}

TEST_F(FrontendTest, ReplicationRepliesAreClampedAndBothWindowsClose) {
    engine::Scenario().StartupSeed = -9;
    auto* title = frontend::Session().TitleWindow;
    host.Type("10\rkkkkkkkkk");
    frontend::RunSimulation();
    EXPECT_EQ(engine::Scenario().Replications, 50);
    host.Type("9999kkkkkkkkk");  // four digits end the reply by themselves
    frontend::RunSimulation();
    EXPECT_EQ(engine::Scenario().Replications, 500);
    EXPECT_EQ(textwin::TopWindow, title);
    EXPECT_FALSE(frontend::ReportOpen());  // no report: nothing written, nothing lost
}

TEST_F(FrontendTest, UndefinedCorrelationIsShownAsAWord) {
    // P fixed at 0.01 with a sample of one item: most 50-lot runs find no
    // nonconforming sample at all, so the sample rate never varies.
    engine::SamplingScenario& s = engine::Scenario();
    s.Pmin = s.Pmax = 0.01;
    s.LotsPerCycle = 0;
    s.LotSize = 10;
    s.SampleSize = 1;
    s.AcceptNumber = 0;
    ASSERT_TRUE(frontend::OpenReport("flat.out"));
    bool found = false;
    // Whether the sample rate stays constant depends on the seed. With independent items a run has
    // about a 0.99^50 = 0.61 chance of it, so a few seeds normally suffice.
    for (int seed = 1; seed < 50 && !found; ++seed) {
        s.StartupSeed = static_cast<int16_t>(-seed);
        transcript.clear();
        host.Type("50\rkkkkkkkkk");
        frontend::RunSimulation();
        found = transcript.find("Correlation = undefined") != std::string::npos;
    }
    ASSERT_TRUE(found);
    frontend::FlushReport();
    EXPECT_NE(
        ReadFile("flat.out").find("\n Sample/Remainder Nonconformance Correlation = undefined"),
        std::string::npos);
}

}  // namespace
