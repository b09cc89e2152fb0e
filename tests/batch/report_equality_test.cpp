// The batch command's report against the interactive program's, driven
// headless through the same scenarios: byte for byte, the time stamps aside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/batch_runner.h"

namespace {

using namespace batch_test;

// The keys a finished run waits for after the replications prompt:
// histograms, three captions, graphics, three charts, continue.
const std::string kAfterRun = "kkkkkkkkk";

// One answer as typed: a reply of the field's full length ends by itself,
// a shorter one with Enter.
std::string Reply(const std::string& text, size_t length) {
    return text.size() >= length ? text : text + "{Enter}";
}

// One pass of the dialogue (its values as typed, in the dialogue's order and
// with the dialogue's reply lengths) then S with `replications`. `cycle` is
// the typed value of the cycle question, empty when it is not asked.
struct Definition {
    std::string pmin, pmax, cycle, k1, k2, lotSize, sampleSize, accept, seed, replications;
};

std::string Keys(const Definition& d) {
    std::string keys = Reply(d.pmin, 4) + Reply(d.pmax, 4);
    if (!d.cycle.empty()) keys += Reply(d.cycle, 3);
    keys += Reply(d.k1, 6) + Reply(d.k2, 7) + Reply(d.lotSize, 5) + Reply(d.sampleSize, 5) +
            Reply(d.accept, 5) + Reply(d.seed, 6) + " ";
    return keys + "s" + Reply(d.replications, 4) + kAfterRun;
}

// The session's report; `charts`, when given, gets the session's chart PNGs.
std::string InteractiveReport(const std::vector<Definition>& definitions,
                              const std::string& charts = "") {
    const std::string directory = FreshDirectory();
    std::string keys = " rep{Enter}";
    for (size_t k = 0; k < definitions.size(); ++k)
        keys += (k > 0 ? "d" : "") + Keys(definitions[k]);
    keys += "x";
    std::vector<std::string> args{"--headless", "--keys", keys};
    if (!charts.empty()) args.insert(args.end(), {"--screenshot-dir", charts});
    const Outcome outcome = RunProgram(KORVELAN_BINARY, args, directory);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return ReadFile(directory + "/rep.out");
}

std::string BatchReport(const std::vector<std::string>& files, std::string* err = nullptr) {
    const std::string directory = FreshDirectory();
    std::vector<std::string> args{"run", "--report", "batch.out"};
    for (size_t k = 0; k < files.size(); ++k) {
        const std::string name = "s" + std::to_string(k) + ".txt";
        WriteFile(directory + "/" + name, files[k]);
        args.push_back("--scenario");
        args.push_back(name);
    }
    const Outcome outcome = RunBatch(args, directory);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    if (err != nullptr) *err = outcome.err;
    return ReadFile(directory + "/batch.out");
}

void ExpectSameReport(const std::string& interactive, const std::string& batch) {
    ASSERT_FALSE(interactive.empty());
    EXPECT_EQ(MaskTimeStamps(batch), MaskTimeStamps(interactive));
}

// A cycling scenario whose 50 lots all run: the lots per cycle are typed as
// 4 in the dialogue and given as the 5 it shows.
TEST(BatchReport, EqualsTheInteractiveReport) {
    const std::string interactive =
        InteractiveReport({{"0.05", "0.15", "4", "1", "10", "30", "5", "0", "7", "50"}});
    const std::string batch =
        BatchReport({"# a cycling scenario\n"
                     "pmin = 0.05\npmax = 0.15\nlots-per-cycle = 5\n"
                     "k1 = 1\nk2 = 10\nlot-size = 30\n"
                     "sample-size = 5\naccept = 0   # reject on one\n"
                     "seed = 7\nreplications = 50\n"});
    ExpectSameReport(interactive, batch);
    EXPECT_NE(batch.find("\nReplications Performed = 50."), std::string::npos);
}

// Two definitions in one session, the second with a value clamped or wrapped
// in every field; the generator carries on between them in both programs.
TEST(BatchReport, EqualsTheInteractiveReportWithClampsAcrossTwoScenarios) {
    const std::string interactive =
        InteractiveReport({{"0.10", "0.40", "3", "2", "8", "40", "6", "1", "123", "60"},
                           {"0", "0.9", "999", "0", "9999", "99999", "20", "9", "40000", "9999"}});
    std::string err;
    const std::string batch = BatchReport(
        {"pmin=0.10\npmax=0.40\nlots-per-cycle=4\nk1=2\nk2=8\nlot-size=40\nsample-size=6\n"
         "accept=1\nseed=123\nreplications=60\n",
         "pmin=0\npmax=0.9\nlots-per-cycle=1000\nk1=0\nk2=9999\nlot-size=99999\n"
         "sample-size=20\naccept=9\nseed=40000\nreplications=9999\n"},
        &err);
    ExpectSameReport(interactive, batch);
    for (const char* note :
         {"lot size 99999 read as -31073, raised to 10", "sample size 20 lowered to 9",
          "accept number 9 lowered to 8", "lots per cycle 1000 lowered to 50",
          "k2 9999 lowered to 500", "replications 9999 lowered to 500"}) {
        EXPECT_NE(err.find(note), std::string::npos) << note << "\n" << err;
    }
    EXPECT_NE(batch.find("Equivalent Start-Up Seed = -25536."), std::string::npos);
}

// The charts come from the same drawing code on the same emulated adapter:
// the PNG files are the interactive program's, byte for byte.
TEST(BatchCharts, EqualTheInteractiveCharts) {
    const std::string interactive = FreshDirectory();
    InteractiveReport({{"0.05", "0.30", "9", "1", "10", "40", "6", "1", "21", "80"}}, interactive);
    const std::string directory = FreshDirectory();
    const Outcome outcome =
        RunBatch({"run", "--pmin", "0.05", "--pmax",   "0.30",    "--lots-per-cycle",
                  "10",  "--k1",   "1",    "--k2",     "10",      "-N",
                  "40",  "-n",     "6",    "-c",       "1",       "--seed",
                  "21",  "-r",     "80",   "--charts", "pictures"},
                 directory);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    for (const char* name : {"chart-1.png", "chart-2.png", "chart-3.png"}) {
        const std::string expected = ReadFile(interactive + "/" + name);
        ASSERT_FALSE(expected.empty()) << name;
        EXPECT_TRUE(ReadFile(directory + "/pictures/" + name) == expected) << name;
    }
}

}  // namespace
