// Scenario values through the dialogue's rules: the scenario kept and the
// note for each value that a rule changed.
#include "batch/settings.h"

#include <gtest/gtest.h>

#include "batch/batch_runner.h"

namespace {

using batch::Key;

// Replaces the real clock so that a seed taken from it is known: rows that give no seed, or one
// that reads as 0, expect -9029.
std::int64_t FixedClock() {
    return 0x12345;  // low 16 bits 0x2345 = 9029
}

// The value stays raw text, so that wrapping and out-of-range values reach the rules as a user
// would give them.
struct Given {
    Key Id;
    const char* Text;
};

// Lot size and seed are cut to 16 bits before other rules apply: 99999 - 131072 = -31073, which is
// then raised to 10, while 70000 becomes 4464 and 65536 becomes 0. Limits follow values already
// settled: lot size 5 becomes 10, which caps the sample size at 9, which caps the accept number at
// 8.
TEST(BatchSettings, EachChangedValueIsNoted) {
    // clang-format off
    const struct {
        const char* Label;
        std::vector<Given> Values;
        // Compared as a whole list, so the order of the notes counts and an empty list demands
        // silence.
        std::vector<std::string> Notes;
        double Pmin, Pmax;
        // CycleShown is one more than the stored LotsPerCycle: the default 25 is 24 in the
        // scenario, and the 1 expected when pmin equals pmax is 0.
        int CycleShown, LotSize, SampleSize, Accept, Seed, Replications;
    } cases[] = {
        {"defaults", {}, {},
         0.1, 0.4, 25, 20, 5, 1, -9029, 500},
        {"16-bit wrap then the limit",
         {{Key::LotSize, "99999"}},
         {"lot size 99999 read as -31073, raised to 10"},
         0.1, 0.4, 25, 10, 5, 1, -9029, 500},
        {"pmin above the range pulls pmax and drops the cycle",
         {{Key::Pmin, "0.6"}, {Key::LotsPerCycle, "7"}},
         {"pmin 0.6 lowered to 0.5", "pmax 0.4 (default) raised to 0.5 (pmin)",
          "lots per cycle 7 ignored: pmin equals pmax, so every lot has the same fraction"},
         0.5, 0.5, 1, 20, 5, 1, -9029, 500},
        {"sizes bounded by the ones before",
         {{Key::LotSize, "5"}, {Key::SampleSize, "20"}, {Key::Accept, "9"}},
         {"lot size 5 raised to 10", "sample size 20 lowered to 9 (lot size - 1)",
          "accept number 9 lowered to 8 (sample size - 1)"},
         0.1, 0.4, 25, 10, 9, 8, -9029, 500},
        {"n = 1 forces c = 0",
         {{Key::SampleSize, "1"}, {Key::Accept, "3"}},
         {"accept number 3 lowered to 0 (sample size - 1)"},
         0.1, 0.4, 25, 20, 1, 0, -9029, 500},
        {"cycle and replications at their limits",
         {{Key::LotsPerCycle, "0"}, {Key::Replications, "10"}},
         {"lots per cycle 0 raised to 1", "replications 10 raised to 50"},
         0.1, 0.4, 1, 20, 5, 1, -9029, 50},
        {"seeds",
         {{Key::Seed, "70000"}},
         {"seed 70000 read as 4464, equivalent start-up seed -4464"},
         0.1, 0.4, 25, 20, 5, 1, -4464, 500},
        {"a seed that reads as 0 takes the clock",
         {{Key::Seed, "65536"}},
         {"seed 65536 read as 0, so from the clock"},
         0.1, 0.4, 25, 20, 5, 1, -9029, 500},
        {"a positive seed is its negative",
         {{Key::Seed, "123"}, {Key::K2, "9999"}},
         {"k2 9999 lowered to 500"},
         0.1, 0.4, 25, 20, 5, 1, -123, 500},
    };
    // clang-format on
    for (const auto& c : cases) {
        batch::ScenarioSettings settings;
        for (const Given& g : c.Values) settings.Set(g.Id, {g.Text, "--test"});
        std::vector<std::string> notes;
        const engine::SamplingScenario s = batch::BuildScenario(settings, notes, FixedClock);
        EXPECT_EQ(notes, c.Notes) << c.Label;
        EXPECT_EQ(s.Pmin, c.Pmin) << c.Label;
        EXPECT_EQ(s.Pmax, c.Pmax) << c.Label;
        EXPECT_EQ(s.LotsPerCycle + 1, c.CycleShown) << c.Label;
        EXPECT_EQ(s.LotSize, c.LotSize) << c.Label;
        EXPECT_EQ(s.SampleSize, c.SampleSize) << c.Label;
        EXPECT_EQ(s.AcceptNumber, c.Accept) << c.Label;
        // A positive seed is stored negated, the form that makes the generator reseed; 123 gives
        // -123 without a note.
        EXPECT_EQ(s.StartupSeed, c.Seed) << c.Label;
        EXPECT_EQ(s.Replications, c.Replications) << c.Label;
    }
}

// A file's values, comments and blanks; the command line overrides it.
TEST(BatchSettings, ScenarioFileThenCommandLine) {
    const std::string d = batch_test::FreshDirectory();
    batch_test::WriteFile(
        d + "/s.txt",
        "# prepared for the class\n\n  pmin = 0.02  \nk1=1.5 # cheap\nlot-size = 300\n");
    // File and command line are read into separate settings and merged afterwards, so the order of
    // reading does not decide which one wins.
    batch::ScenarioSettings file, line;
    std::string error;
    ASSERT_TRUE(batch::ReadScenarioFile(d + "/s.txt", file, error)) << error;
    line.Set(Key::LotSize, {"400", "-N"});
    // The argument wins where it has a value: lot size 300 gives way to 400, while pmin and k1,
    // unset in it, keep the file's values.
    file.Overlay(line);
    std::vector<std::string> notes;
    const engine::SamplingScenario s = batch::BuildScenario(file, notes, FixedClock);
    EXPECT_EQ(s.Pmin, 0.02);
    EXPECT_EQ(s.K1, 1.5);
    EXPECT_EQ(s.LotSize, 400);
    // Overriding 300 leaves no note, and the values that remain are within their limits.
    EXPECT_TRUE(notes.empty());
}

}  // namespace
