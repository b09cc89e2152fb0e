// Whole sessions that print: the chart keys' dumps reach the printer target
// the host option names, and one that fails is said after the exit reminder
// while the program goes on to the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "binary_runner.h"

namespace {

using binary_runner::FreshDirectory;
using binary_runner::ReadFile;
using binary_runner::RunKorvelan;

// The first dialogue with its defaults, a run of 60 lots, the results, the
// three histograms and the note on the charts; then `chartKeys`, one for
// each chart, a key at the rate statistics, and exit.
std::string Session(const std::string& chartKeys) {
    const std::string dialogue =
        " {Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter} ";
    return dialogue + "s60{Enter}     " + chartKeys + " x";
}

constexpr const char* kReminderEnd = "run of the KORVELAN simulator.\n";

TEST(PrinterSession, DumpsGoToLpt1PrnByDefault) {
    const std::string directory = FreshDirectory();
    const auto outcome = RunKorvelan({"--headless", "--keys", Session("l e")}, directory);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    const std::string printed = ReadFile(directory + "/lpt1.prn");
    // The PCL dump of chart 1, then the Epson dump of chart 3.
    ASSERT_GT(printed.size(), 39000u);
    EXPECT_EQ(printed.substr(0, 7), "\x1b*t100R");
    EXPECT_NE(printed.find("\x1b&l1X\x1b*rB\x1b"
                           "E\x1b"
                           "A\x08\x1bK\xe0\x01"),
              std::string::npos);
    EXPECT_EQ(printed.back(), '\x0c');
}

TEST(PrinterSession, NothingPrintedNothingMade) {
    const std::string directory = FreshDirectory();
    const auto outcome = RunKorvelan({"--headless", "--keys", Session("   ")}, directory);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(access((directory + "/lpt1.prn").c_str(), F_OK), -1);
}

TEST(PrinterSession, AFailingTargetIsNamedAfterTheReminder) {
    struct Case {
        const char* Name;
        std::string Spec;
        const char* Message;
    };
    const Case cases[] = {
        {"full disk", "/dev/full",
         "korvelan: LPT1: the printer file '/dev/full' cannot be written: No space left on "
         "device\n"},
        {"command that ends badly", "|cat >/dev/null; echo out of paper; exit 2",
         "korvelan: LPT1: the printer command 'cat >/dev/null; echo out of paper; exit 2' ended "
         "with status 2\nkorvelan: the printer command said:\nout of paper\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string directory = FreshDirectory();
        // Every chart dumps; the failure ends the first one (or is found
        // at the end), and the session goes on to the exit.
        const auto outcome =
            RunKorvelan({"--headless", "--lpt1", c.Spec, "--keys", Session("lge")}, directory);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(outcome.out.find(kReminderEnd), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.err, c.Message);
    }
}

// A printer command that outlives the session is ended after the grace
// wait (here half a second, not the five it has by default) and named;
// what it wrote is shown with its control bytes escaped.
TEST(PrinterSession, ACommandStillRunningAtExitIsEnded) {
    struct Case {
        const char* Name;
        std::string Spec;
        std::vector<std::string> Said;
    };
    const Case cases[] = {
        {"writes without end",
         "|yes",
         {"korvelan: LPT1: the printer command 'yes' was still running at exit: ended it\n"
          "korvelan: the printer command said (its last 65536 of ",
          "\ny\ny\n"}},
        {"never ends, after saying something raw",
         "|printf 'busy\\033[2J\\0'; sleep 100",
         {"korvelan: LPT1: the printer command 'printf 'busy\\033[2J\\0'; sleep 100' was still "
          "running at exit: ended it\nkorvelan: the printer command said:\nbusy\\x1B[2J\\x00\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string directory = FreshDirectory();
        const auto outcome = RunKorvelan(
            {"--headless", "--lpt1", c.Spec, "--lpt1-close-wait", "500", "--keys", Session("l  ")},
            directory);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_LT(outcome.err.size(), 70000u);
        for (const std::string& part : c.Said)
            EXPECT_NE(outcome.err.find(part), std::string::npos) << outcome.err.substr(0, 400);
    }
}

}  // namespace
