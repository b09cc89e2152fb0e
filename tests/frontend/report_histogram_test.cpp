/*
 * Checks the text of the simulation report and of the cost histogram written into it, down to
 * spacing, rounding and line order. Captured points the report at a scratch file, runs a writer
 * and hands back the bytes for comparison. The report's stream, its failure state and the
 * scenario's output file name outlive a single test, so the tests that force a failed write end
 * with ResetReport. The histogram tests either check the computed numbers directly or call
 * ShowCostHistogram with the window of a ResultsWindow that lives through the call.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "engine/scenario.h"
#include "frontend/histogram.h"
#include "frontend/report.h"
#include "platform/machine.h"
#include "textwin/windows.h"

namespace {

// A results-sized window on a fresh machine for the histogram's screen side.
struct ResultsWindow {
    // The member pc is built before this body runs, so the machine is there when InitWindows and
    // OpenWindow are called.
    ResultsWindow() {
        textwin::InitWindows();
        window =
            textwin::OpenWindow(2, 3, 20, 74, 0, 7, 7, 0, 7, " KorVelan Results ", 0, 7, "", 0, 7);
    }
    // Members are destroyed after this body, so the window closes while its machine still exists.
    ~ResultsWindow() { textwin::CloseWindow(window); }
    platform::ScopedMachine pc;
    textwin::TextWindow* window;
};

// Runs `write` with the report going to a scratch file and returns the bytes.
template <typename F>
std::string Captured(F write) {
    std::FILE* f = std::tmpfile();
    frontend::UseReportStream(f);
    write();
    // A stream open for both writing and reading needs a flush or a reposition between the two;
    // rewind then puts the reading at the first byte.
    std::fflush(f);
    std::rewind(f);
    std::string out;
    for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
    // Closed only after the bytes are copied to `out`, so that the next test starts without this
    // stream.
    frontend::CloseReport();
    return out;
}

TEST(ReportRow, ColumnsAndWidths) {
    engine::ReplicationRecord r{};
    r.TrueP = 0.1;
    r.Sample = 0.2;
    // 1/15 is 0.06666..., expected as 0.0667: the column rounds and does not cut off.
    r.RestP = 1.0 / 15.0;
    r.TakenT = 24;
    r.SortCost = 24;
    r.ZeroCost = 40;
    r.SampCost = 36;
    EXPECT_EQ(Captured([&] { frontend::WriteLotRow(r); }),
              "\n0.1000 0.2000 0.0667     24    24.00    40.00    36.00");
}

TEST(ReportHeader, LinesInOrderWithTheSeedAfterTheTimeStamp) {
    engine::SamplingScenario s{};
    s.Pmin = 0.1;
    s.Pmax = 0.4;
    s.LotsPerCycle = 24;
    s.K1 = 2;
    s.K2 = 8;
    s.LotSize = 20;
    s.SampleSize = 5;
    s.AcceptNumber = 1;
    s.StartupSeed = -123;
    std::string text = Captured([&] { frontend::WriteReportHeader(s, 0); });
    // Mask the 24 characters of the time stamp.
    const std::string stamp = "\nDate/Time Stamp : ";
    // The stamp shows local time, so its text for clock value 0 depends on the machine's time
    // zone; only its length of 24 is relied on.
    const auto at = text.find(stamp);
    ASSERT_NE(at, std::string::npos);
    text.replace(at + stamp.size(), 24, "<time>");
    EXPECT_EQ(text,
              "\n*********************************************"
              "\nSampling Strategy Simulator..."
              "\nDate/Time Stamp : <time>\n"
              "Equivalent Start-Up Seed = -123."
              "\nMinimum Fraction Nonconforming = 0.10."
              "\nMaximum Fraction Nonconforming = 0.40."
              "\nLots per Sinusoidal Cycle = 25."
              "\nUnit Cost of Inspection, K1 =  2.00."
              "\nUnit Cost of Rework, K2 =   8.00."
              "\nNumber of items in a lot, N =     20."
              "\nNumber of items in a sample, n =    5."
              "\nSampling acceptance number, c =    1.");
}

// A clock value beyond what local time can show (the year does not fit)
// gives a fixed text of the time stamp's shape instead of a crash.
TEST(ReportHeader, TimeWithoutALocalTimeGivesAFixedStamp) {
    engine::SamplingScenario s{};
    s.StartupSeed = -5;
    const std::string text =
        Captured([&] { frontend::WriteReportHeader(s, std::numeric_limits<std::time_t>::max()); });
    EXPECT_NE(
        text.find("\nDate/Time Stamp : local time not available\nEquivalent Start-Up Seed = -5."),
        std::string::npos)
        << text;
    // 24 characters of text and the newline, the same length as a normal stamp, so the seed line
    // still starts on a line of its own.
    EXPECT_EQ(frontend::ReportTimeStamp(std::numeric_limits<std::time_t>::max()).size(), 25u);
}

// A write that fails (here: a full device) is remembered with its reason,
// nothing more is written, and the line for the exit says so.
TEST(ReportStream, FailedWriteStopsTheReportAndSaysWhy) {
    engine::Scenario().OutputFileName = "FULL.out";
    // On Linux this device opens normally and fails each write with "No space left on device".
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    frontend::UseReportStream(full);
    EXPECT_EQ(frontend::ReportIncompleteLine(), "");
    frontend::ReportPrintf("\nRow %d", 1);
    frontend::ReportPrintf("\nRow %d", 2);
    // Output may sit in the stream's buffer until it is flushed, so the failure is looked for
    // after closing; the reason has to outlast the stream.
    frontend::CloseReport();
    EXPECT_EQ(frontend::ReportIncompleteLine(),
              "The output file FULL.out is incomplete: No space left on device\n");
    frontend::ResetReport();  // the other tests write to a working stream
}

// After a failed write the incomplete line is left for standard error
// unless the exit sequence showed it on a console that took it.
TEST(ReportStream, FailureNoteAfterAFailedWrite) {
    struct Case {
        const char* label;
        bool reminderShown, incompleteShown, consoleLost;
        bool noted;
    };
    const Case cases[] = {
        {"exit sequence never ran", false, false, false, true},
        {"shown with the reminder", true, true, false, false},
        {"shown on a console that was lost", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        engine::Scenario().OutputFileName = "FULL.out";
        // Clears the failure and the reminder state of the previous case, which would otherwise
        // decide this one.
        frontend::ResetReport();
        frontend::UseReportStream(std::fopen("/dev/full", "w"));
        frontend::ReportPrintf("\nRow %d", 1);
        frontend::CloseReport();
        // Skipped in the first case, which stands for a program that ended before its exit
        // sequence.
        if (c.reminderShown) frontend::NoteReminderShown(c.incompleteShown);
        EXPECT_EQ(frontend::ReportFailureNote(c.consoleLost),
                  c.noted ? frontend::ReportIncompleteLine() : "");
    }
    frontend::ResetReport();
}

TEST(ReportStream, AbsentStreamWritesNothing) {
    // Makes sure no stream is open, whatever ran before.
    frontend::CloseReport();
    frontend::ReportPrintf("\nlost %d", 1);  // must not crash
    EXPECT_FALSE(frontend::ReportOpen());
}

TEST(CostHistogram, ClassesOfThreeCosts) {
    const double costs[] = {10, 25, 40};
    // The arguments after the count are the smallest cost, the largest and the mean. The range is
    // cut into 12 steps, (40 - 10) / 12 = 2.5, and the largest cost falls in a 13th class of its
    // own: 25 lands in class (25 - 10) / 2.5 = 6 and 40 in class 12.
    const auto h = frontend::ComputeCostHistogram(costs, 3, 10, 40, 25);
    ASSERT_TRUE(h.HasTable);
    EXPECT_DOUBLE_EQ(h.LowLimit[1] - h.LowLimit[0], 2.5);
    EXPECT_EQ(h.Frequency[0], 1);
    EXPECT_EQ(h.Frequency[6], 1);
    EXPECT_DOUBLE_EQ(h.LowLimit[6], 25.0);
    EXPECT_EQ(h.Frequency[12], 1);
    EXPECT_DOUBLE_EQ(h.LowLimit[12], 40.0);
}

TEST(CostHistogram, BarsScaleToTheFullestClass) {
    struct Case {
        int16_t frequency, largest, bar;
    };
    // The bar is frequency * 50 / largest with the fraction dropped: 2 of 3 gives 33.3 and so 33,
    // 1 of 3 gives 16.7 and so 16. The last case has the product 500 * 50 = 25000, which still
    // fits in 16 bits.
    for (auto c :
         {Case{3, 3, 50}, Case{2, 3, 33}, Case{1, 3, 16}, Case{0, 3, 0}, Case{500, 500, 50}}) {
        EXPECT_EQ(frontend::BarLength(c.frequency, c.largest), c.bar) << c.frequency;
    }
}

TEST(CostHistogram, StandardDeviationDividesByTheCount) {
    const double costs[] = {10, 20};
    // The squared deviations from 15 add up to 50; divided by 2 they give 25 and the root 5.
    // Dividing by count - 1 would give about 7.07.
    EXPECT_DOUBLE_EQ(frontend::ComputeCostHistogram(costs, 2, 10, 20, 15).StandardDeviation, 5.0);
}

TEST(CostHistogram, SixCostsReportTable) {
    // With classes 2.5 wide from 10 up, 18 falls in the class at 17.50 and 33 in the one at 32.50,
    // while both 40s share the top class. That class is the fullest with 2, so it gets 50 stars
    // and a single cost gets 25.
    const double costs[] = {10, 18, 25, 33, 40, 40};
    ResultsWindow results;
    const std::string text =
        Captured([&] { frontend::ShowCostHistogram(results.window, costs, 6, 10, 40, 166.0 / 6); });
    const std::string stars25(25, '*'), stars50(50, '*');
    const std::string dashes = "\n -------- --- --------------------------------------------------";
    std::string expected = "\n\n LowLimit Freq" + dashes;
    const struct {
        const char* limit;
        int freq;
        const std::string* bar;
    } rows[] = {{"    40.00", 2, &stars50}, {"    37.50", 0, nullptr}, {"    35.00", 0, nullptr},
                {"    32.50", 1, &stars25}, {"    30.00", 0, nullptr}, {"    27.50", 0, nullptr},
                {"    25.00", 1, &stars25}, {"    22.50", 0, nullptr}, {"    20.00", 0, nullptr},
                {"    17.50", 1, &stars25}, {"    15.00", 0, nullptr}, {"    12.50", 0, nullptr},
                {"    10.00", 1, &stars25}};
    // Rows run from the highest class down, and a class without costs still has its row, ending in
    // the blank after the frequency.
    for (const auto& r : rows) {
        char line[32];
        std::snprintf(line, sizeof line, "\n%s %3d ", r.limit, r.freq);
        expected += line;
        if (r.bar) expected += *r.bar;
    }
    expected += dashes + "\n LowLimit Freq";
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    // rfind with position 0 tests only whether the rest begins with this text; the deviation's
    // value is left unchecked here.
    EXPECT_EQ(text.substr(expected.size()).rfind("\n Observed Standard Deviation = ", 0), 0u);
}

TEST(CostHistogram, EqualCostsGiveOnlyTheStandardDeviation) {
    // Smallest and largest are equal, so the classes would have no width; the table is left out
    // and the deviation is 0.
    const double costs[] = {0, 0, 0, 0};
    ResultsWindow results;
    EXPECT_EQ(Captured([&] { frontend::ShowCostHistogram(results.window, costs, 4, 0, 0, 0); }),
              "\n Observed Standard Deviation =      0.00");
}

}  // namespace
