/*
 * Runs whole simulations from scripted keys and checks them from three sides: the scenario's
 * replication count, the screen transcript and the report file. Each script holds the reply to the
 * replication prompt and then the nine keys that lead through the result screens. A test that
 * reads the report opens it first and flushes it before ReadFile, as the run leaves it open.
 */
#include "frontend/run.h"

#include <regex>

#include "engine/scenario.h"
#include "frontend_fixture.h"

namespace {

using frontend_test::FrontendTest;

// Counts the lot rows by their column format, each with its leading newline, so that headings and
// result lines are not taken for rows.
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
    host.Type("100\r" + afterRun);
    // The four keys are 1, 0, 0 and Enter. Polls are counted only from then on, so those made
    // while the prompt waits do not shift the stopping point.
    host.armAfterKeys = 4;     // once the reply is in, the run begins
    host.stopAfterPolls = 37;  // a key arrives while lot 36 is simulated
    frontend::RunSimulation();
    EXPECT_EQ(engine::Scenario().Replications, 37);
    EXPECT_NE(transcript.find("Replications Performed = 37."), std::string::npos);
    EXPECT_NE(transcript.find("Replication Number = 37"), std::string::npos);
    EXPECT_EQ(transcript.find("Replication Number = 38"), std::string::npos);
    // A stopping key left in the keyboard buffer would answer the first result screen, and one
    // scripted key would remain.
    EXPECT_TRUE(host.script.empty()) << "the stopping key must be discarded, not awaited";
    frontend::FlushReport();
    std::string report = ReadFile("run.out");
    EXPECT_EQ(CountRows(report), 37);
    EXPECT_NE(report.find("\nReplications Performed = 37."), std::string::npos);

    // The searches below must see only the second run's screen output.
    transcript.clear();
    // Ends the poll counting; armAfterKeys has already reached 0, so the keys of the second script
    // do not arm it again.
    host.armed = false;
    host.Type("\r" + afterRun);  // an empty reply: 37 normalised to 50
    frontend::RunSimulation();
    EXPECT_NE(transcript.find("to evaluate ? (nin=50,max=500) [37] : "), std::string::npos);
    EXPECT_EQ(engine::Scenario().Replications, 50);
    frontend::FlushReport();
    report = ReadFile("run.out");
    // The second run adds to the same file: 37 + 50 = 87 rows.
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
    // Each search starts at the previous hit, so a line that is present but out of order fails.
    // Starting at the first run's summary skips what was written before it.
    size_t at = report.find("Replications Performed = 37.");
    for (const char* line : order) {
        const size_t next = report.find(line, at);
        ASSERT_NE(next, std::string::npos) << line;
        at = next;
    }
}

TEST_F(FrontendTest, ReplicationRepliesAreClampedAndBothWindowsClose) {
    engine::Scenario().StartupSeed = -9;
    // Kept to show that after both runs the title window is on top again.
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
    // If each one-item sample is nonconforming with probability 0.01, about 0.99^50 = 61% of runs
    // have none, so one of the 49 seeds is all but sure to give such a run.
    s.Pmin = s.Pmax = 0.01;
    s.LotsPerCycle = 0;
    s.LotSize = 10;
    s.SampleSize = 1;
    s.AcceptNumber = 0;
    ASSERT_TRUE(frontend::OpenReport("flat.out"));
    bool found = false;
    for (int seed = 1; seed < 50 && !found; ++seed) {
        s.StartupSeed = static_cast<int16_t>(-seed);
        transcript.clear();
        host.Type("50\rkkkkkkkkk");
        frontend::RunSimulation();
        found = transcript.find("Correlation = undefined") != std::string::npos;
    }
    // Without this, a search that never met the case would go on to blame the report.
    ASSERT_TRUE(found);
    frontend::FlushReport();
    EXPECT_NE(
        ReadFile("flat.out").find("\n Sample/Remainder Nonconformance Correlation = undefined"),
        std::string::npos);
}

}  // namespace
