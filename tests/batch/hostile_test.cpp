// What a hostile user does to korvelan-batch: FIFOs nobody reads or writes,
// a standard output that cannot be written, and outputs that name each
// other or the scenario.  Each case runs the program as a child with a time
// limit, so a hang fails the test instead of stopping it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "batch/batch_runner.h"

namespace {

using namespace batch_test;

// Starts the batch program in a fresh directory for each test, gives it awkward files or
// descriptors, and checks the exit status and part of the text on standard error. Status 1 stands
// for an output that could not be written, 2 for arguments or input files that are refused, and 0
// for success. Where damage is possible, the tests also read the directory afterwards to see which
// files were made, kept or left whole. The limit below applies to each child, not to a whole test.
constexpr double kSeconds = 10;

// The directory goes both to the spawn and to the wait, which collects what the child wrote there.
// The tests pass inChild to redirect or close the child's descriptor 1 without touching the test's
// own; by default it is empty.
Outcome RunLimited(const std::vector<std::string>& args, const std::string& directory,
                   const std::function<void()>& inChild = {}) {
    return binary_runner::WaitForKorvelan(
        binary_runner::SpawnProgram(KORVELAN_BATCH_BINARY, args, directory, inChild), directory,
        kSeconds);
}

// A plain blocking open of a FIFO waits until the other end is opened too, and here nobody does
// that. The program must therefore notice the FIFO itself: as an output it ends with status 1, as
// an input file with status 2.
TEST(BatchHostile, FifosNeverHang) {
    const std::string d = FreshDirectory();
    const std::string fifo = d + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // This FIFO takes the name of the first chart, so the --charts case is given a good directory
    // and meets the obstacle only at the file inside it.
    ASSERT_EQ(mkfifo((d + "/chart-1.png").c_str(), 0600), 0);
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        int Status;
        std::string Says;
    } cases[] = {
        {"run --csv",
         {"run", "-r", "50", "--csv", fifo},
         1,
         "cannot write CSV file '" + fifo + "': nobody is reading the FIFO"},
        {"run --report",
         {"run", "-r", "50", "--report", fifo},
         1,
         "cannot write report '" + fifo + "': nobody is reading the FIFO"},
        {"oc --csv",
         {"oc", "-n", "5", "-c", "1", "--csv", fifo},
         1,
         "cannot write CSV file '" + fifo + "': nobody is reading the FIFO"},
        {"oc --png",
         {"oc", "-n", "5", "-c", "1", "--png", fifo},
         1,
         "cannot write chart '" + fifo + "': not a regular file"},
        {"run --charts",
         {"run", "-r", "50", "--charts", d},
         1,
         "cannot write chart '" + d + "/chart-1.png': not a regular file"},
        {"--scenario",
         {"run", "--scenario", fifo},
         2,
         "cannot read the scenario file '" + fifo + "': it is not a regular file"},
        {"--prior-csv",
         {"plan", "--prior-csv", fifo},
         2,
         "cannot read the prior file '" + fifo + "': it is not a regular file"},
    };
    for (const auto& c : cases) {
        const Outcome o = RunLimited(c.Args, d);
        EXPECT_EQ(o.status, c.Status) << c.Name << "\n" << o.err;
        EXPECT_NE(o.err.find(c.Says), std::string::npos) << c.Name << "\n" << o.err;
    }
}

// Texts as short as these can sit in the stdio buffer while the print calls report success. The
// error may then show up only when the buffer is flushed, so the exit status has to take the flush
// into account.
TEST(BatchHostile, HelpAndVersionSayWhenStandardOutputFails) {
    const std::string d = FreshDirectory();
    const auto toFull = [] {
        // On Linux /dev/full can be opened for writing, but writes to it fail with ENOSPC, which
        // gives the message expected below without filling a disk.
        const int full = open("/dev/full", O_WRONLY);
        if (full >= 0) dup2(full, 1);
    };
    const std::vector<std::string> cases[] = {
        {"--help"}, {"--version"}, {"run", "--help"}, {"plan", "--help"}, {"oc", "--help"},
    };
    for (const auto& args : cases) {
        const Outcome o = RunLimited(args, d, toFull);
        EXPECT_EQ(o.status, 1) << args.back() << "\n" << o.err;
        EXPECT_NE(o.err.find("cannot write standard output: No space left on device"),
                  std::string::npos)
            << o.err;
    }
}

// Comparing the names as text is not enough here. new.out does not exist yet, so its two spellings
// must be resolved as paths, while the hard links have different paths and must be recognised as
// one existing file.
TEST(BatchHostile, OutputsThatNameTheSameFileAreRefused) {
    const std::string d = FreshDirectory();
    const std::string scenario = d + "/s.txt";
    WriteFile(scenario, "pmin = 0.2\n");
    WriteFile(d + "/kept.out", "kept\n");
    // Both names now lead to the same inode, so writing the report and the CSV would put two
    // outputs into one file.
    ASSERT_EQ(link((d + "/kept.out").c_str(), (d + "/alias.out").c_str()), 0);
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::string Says;
    } cases[] = {
        {"report over the scenario",
         {"run", "--scenario", scenario, "--report", scenario},
         "--report '" + scenario + "' names the same file as --scenario '" + scenario + "'"},
        {"report and CSV", {"run", "--report", "x", "--csv", "x"}, "--csv 'x' names the same file"},
        {"one new file by two spellings",
         {"run", "--report", "new.out", "--csv", "./sub/../new.out"},
         "names the same file as --report 'new.out'"},
        {"hard links",
         {"run", "--report", "kept.out", "--csv", "alias.out"},
         "names the same file"},
        {"report among the charts",
         {"run", "--charts", "charts", "--report", "charts/chart-2.png"},
         "--charts 'charts/chart-2.png' names the same file as --report"},
        {"oc CSV and chart",
         {"oc", "-n", "5", "-c", "1", "--csv", "y", "--png", "y"},
         "--png 'y' names the same file as --csv 'y'"},
    };
    for (const auto& c : cases) {
        const Outcome o = RunLimited(c.Args, d);
        EXPECT_EQ(o.status, 2) << c.Name << "\n" << o.err;
        EXPECT_NE(o.err.find(c.Says), std::string::npos) << c.Name << "\n" << o.err;
    }
    // The refusal has to come before an output is opened, since opening for writing would already
    // cut the scenario or kept.out to nothing.
    EXPECT_EQ(ReadFile(scenario), "pmin = 0.2\n");
    EXPECT_EQ(ReadFile(d + "/kept.out"), "kept\n");
    // The refused runs must not leave new files behind either, not even the charts directory.
    for (const char* never : {"/x", "/y", "/new.out", "/charts"}) {
        EXPECT_FALSE(std::filesystem::exists(d + never)) << never;
    }
    // Standard output is an output too (the runner sends it to stdout.txt).
    const Outcome same = RunLimited({"run", "-r", "50", "--csv", "stdout.txt"}, d);
    EXPECT_EQ(same.status, 2) << same.err;
    EXPECT_NE(same.err.find("--csv 'stdout.txt' names the same file as standard output"),
              std::string::npos)
        << same.err;
    // A device takes any number of outputs.
    const Outcome o =
        RunLimited({"run", "-r", "50", "--report", "/dev/null", "--csv", "/dev/null"}, d);
    // Sharing /dev/null loses nothing, so the same-file rule must let it through and the run ends
    // normally.
    EXPECT_EQ(o.status, 0) << o.err;
}

// A chart that cannot be written is said and fails the command; the table,
// the report and the other scenario's charts are still written whole.
TEST(BatchHostile, AFailedChartFailsTheRunButNotTheOtherOutputs) {
    const std::string d = FreshDirectory();
    WriteFile(d + "/a.txt", "seed = 7\nreplications = 50\n");
    WriteFile(d + "/b.txt", "seed = 8\nreplications = 50\n");
    // A directory in the place of scenario 1's second chart makes that one write fail. Unlike a
    // read-only file, it also stops a test run as root.
    ASSERT_TRUE(std::filesystem::create_directories(d + "/charts/scenario-1-chart-2.png"));
    const Outcome o = RunLimited({"run", "--scenario", "a.txt", "--scenario", "b.txt", "--charts",
                                  "charts", "--report", "r.out"},
                                 d);
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find("cannot write the charts"), std::string::npos) << o.err;
    EXPECT_NE(o.out.find("Scenario 2: b.txt"), std::string::npos) << o.out;
    // The seed of 8 comes from b.txt and appears in the report as -8, so this text shows that the
    // report went on to the second scenario after the first one's chart had failed.
    EXPECT_NE(ReadFile(d + "/r.out").find("Equivalent Start-Up Seed = -8."), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(d + "/charts/scenario-2-chart-3.png"));
}

// With standard output closed, the CSV file gets the first free
// descriptor; the table meant for standard output must not reach it.
TEST(BatchHostile, AClosedStandardOutputStaysOutOfTheFiles) {
    const std::string d = FreshDirectory();
    std::vector<std::string> args = {"run", "--csv", "lots.csv"};
    for (int k = 1; k <= 8; ++k) {  // more table than one stdio buffer holds
        const std::string name = "s" + std::to_string(k) + ".txt";
        WriteFile(d + "/" + name, "replications = 50\nseed = " + std::to_string(k) + "\n");
        args.insert(args.end(), {"--scenario", name});
    }
    // Open returns the lowest free descriptor, so with 1 closed the next file opened can become
    // descriptor 1. Anything then sent to stdout would land in that file.
    const Outcome o = RunLimited(args, d, [] { close(1); });
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find("cannot write standard output"), std::string::npos) << o.err;
    const std::string csv = ReadFile(d + "/lots.csv");
    // Searching backwards from position 0 can match only at the start, so this tests that the CSV
    // begins with its header and not with table text.
    EXPECT_EQ(csv.rfind("scenario,lot,", 0), 0u);
    EXPECT_EQ(csv.find("cost per lot"), std::string::npos);
}

}  // namespace
