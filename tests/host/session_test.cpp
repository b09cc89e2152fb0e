// Whole sessions of the program, headless, with their report files.
#include <signal.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "host/binary_runner.h"

namespace {

using namespace binary_runner;

// The first dialogue with every default, and the key after it.
const std::string kDefaults =
    " {Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter} ";
// The keys a finished run waits for: histograms, three captions, graphics,
// the three charts, continue.
const std::string kAfterRun = "kkkkkkkkk";

std::string MaskTimeStamps(std::string report) {
    static const std::regex stamp(R"(Date/Time Stamp : [^\n]*\n)");
    return std::regex_replace(report, stamp, "Date/Time Stamp : <masked>\n");
}

// Two definitions and three runs of different lengths (50 lots, one lot
// stopped by a key typed ahead, 60 lots) with fixed seeds; the report must
// match, line for line, the reviewed copy in the test data.
TEST(KorvelanSession, ReportMatchesTheReviewedCopy) {
    const std::string directory = FreshDirectory();
    std::string keys = " ";
    keys += "session{Enter}0.050.154{Enter}1{Enter}10{Enter}30{Enter}5{Enter}0{Enter}7{Enter} ";
    keys += "s50{Enter}" + kAfterRun;
    keys += "s50{Enter}{Ahead}q" + kAfterRun;
    keys += "d0.100.10{Enter}{Enter}{Enter}{Enter}{Enter}3{Enter} ";
    keys += "s60{Enter}" + kAfterRun;
    keys += "x";
    const Outcome outcome = RunKorvelan({"--headless", "--keys", keys}, directory);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("KORVELAN created an output file named: session.out"),
              std::string::npos);
    const std::string actual = MaskTimeStamps(ReadFile(directory + "/session.out"));
    const std::string expected = ReadFile(std::string(KORVELAN_TEST_DATA) + "/session_report.txt");
    ASSERT_FALSE(expected.empty());
    std::istringstream a(actual), e(expected);
    std::string lineA, lineE;
    for (int number = 1;; ++number) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreE = static_cast<bool>(std::getline(e, lineE));
        if (!moreA && !moreE) break;
        ASSERT_EQ(moreA, moreE) << "the reports differ in length at line " << number;
        ASSERT_EQ(lineA, lineE) << "line " << number;
    }
    EXPECT_EQ(actual, expected);  // the last line has no newline after it
}

// Type-ahead while the program is busy never selects a menu command.
TEST(KorvelanSession, KeysTypedAheadAreDiscardedBeforeTheMenu) {
    const std::string directory = FreshDirectory();
    const std::string screenFile = directory + "/screen.txt";
    const Outcome outcome = RunKorvelan(
        {"--headless", "--keys", kDefaults + "Hq{Ahead}s{Ahead}dx", "--screen-text", screenFile},
        directory);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::string screen = ReadFile(screenFile);
    EXPECT_EQ(screen.find("Sampling Simulation"), std::string::npos) << screen;
    EXPECT_NE(screen.find("REMINDER(S) :"), std::string::npos) << screen;
}

// Killed while it waits at the menu after a run, the program leaves a report
// that holds the whole header and run block, and the file is closed.
TEST(KorvelanSession, SigtermAtTheMenuKeepsTheReport) {
    const std::string directory = FreshDirectory();
    const pid_t pid = SpawnKorvelan(
        {"--headless", "--keys", kDefaults + "s50{Enter}" + kAfterRun + "{Hold}"}, directory);
    ASSERT_GT(pid, 0);
    const std::string reportPath = directory + "/KORVELAN.out";
    const std::string lastLine = "\n Sample/Remainder Nonconformance Correlation = ";
    for (int i = 0; i < 600 && ReadFile(reportPath).find(lastLine) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // now waiting at the menu
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const Outcome outcome = WaitForKorvelan(pid, directory);
    EXPECT_EQ(outcome.status, 128 + SIGTERM) << outcome.err;
    const std::string report = ReadFile(reportPath);
    EXPECT_EQ(
        report.rfind(
            "\n*********************************************\nSampling Strategy Simulator...", 0),
        0u);
    EXPECT_NE(report.find("\nSampling acceptance number, c =    1."), std::string::npos);
    EXPECT_NE(report.find("\nReplications Performed = 50."), std::string::npos);
    EXPECT_NE(report.find("\n Costs of Acceptance Sampling..."), std::string::npos);
    const size_t last = report.find(lastLine);
    ASSERT_NE(last, std::string::npos) << report;
    EXPECT_EQ(report.find('\n', last + 1), std::string::npos) << "the block ends the file";
}

}  // namespace
