/*
 * Plays typed keys through the scenario dialogue and checks what comes out: the scenario, the
 * echoed lines in the transcript and the report file on disk. The keys are queued before
 * DefineScenario runs, and each script has to match the questions asked, since one reply too few
 * or too many shifts the later answers. Further tests cover a second pass, which goes on with the
 * same report, and a directory where no report can be created. The last one checks how a reply
 * becomes a file name.
 */
#include "frontend/dialogue.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "engine/scenario_print.h"
#include "frontend_fixture.h"

namespace {

using frontend_test::FrontendTest;

struct DialogueCase {
    const char* name;
    // The replies come in the order file, Pmin, Pmax, cycle, K1, K2, N, n, c and seed, ten in all,
    // or nine when equal fractions skip the cycle. Some replies end without Enter once they are
    // full: "results.t" ends the file reply at nine characters, and the remaining "xt" goes to the
    // Pmin question, which then keeps its default. In the same way "0.25" ends at its fourth
    // character and "70000" at its fifth digit.
    const char* keys;  // the whole first pass, "Press a Key" included
    double pmin, pmax;
    // This is the stored value, one less than the number echoed: 24 is shown as 25 and 49 as 50.
    // It is 0 when the two fractions are equal.
    int lotsPerCycle;
    double k1, k2;
    int lotSize, sampleSize, acceptNumber;
    std::optional<int> seed;  // none: a clock seed
    const char* file;
    // Each text only has to occur somewhere in the transcript, so neither their order nor the
    // lines between them are checked.
    std::vector<const char*> shown;
};
// A failing case is named, not shown as its bytes.
void PrintTo(const DialogueCase& c, std::ostream* os) {
    *os << c.name;
}

// clang-format off
// Defaults: P 0.10..0.40, 25 lots per cycle, K1 2, K2 8, N 20, n 5, c 1.
const DialogueCase kCases[] = {
    {"EmptyRepliesKeepDefaults", "\r\r\r\r\r\r\r\r\r\rk", 0.10, 0.40, 24, 2.0, 8.0, 20, 5, 1,
     std::nullopt, "KORVELAN.out",
     {"Specify filename to save Output [KORVELAN.OUT] : ",
      "The KorVelan Output file is to be: KORVELAN.out", "Minimum Fraction Nonconforming = 0.10.",
      "Maximum Fraction Nonconforming = 0.40.", "Lots per Sinusoidal Cycle = 25.",
      "Unit Cost of Inspection, K1 =  2.00.", "Unit Cost of Rework, K2 =   8.00.",
      "Number of items in a lot, N =     20.", "Number of items in a sample, n =    5.",
      "Sampling acceptance number, c =    1.", "( 0 means use your Clock ): "}},
    {"PminAboveRangeRaisesPmaxAndSkipsCycle", "\r0.6\r\r\r\r\r\r\r\rk", 0.50, 0.50, 0, 2.0, 8.0, 20,
     5, 1, std::nullopt, "KORVELAN.out",
     {"Minimum Fraction Nonconforming = 0.50.", "Maximum Fraction Nonconforming = 0.50."}},
    {"SizesFollowEachOther", "\r\r\r\r\r\r5\r20\r9\r\rk", 0.10, 0.40, 24, 2.0, 8.0, 10, 9, 8,
     std::nullopt, "KORVELAN.out",
     {"Number of items in a lot, N =     10.", "Number of items in a sample, n =    9.",
      "Sampling acceptance number, c =    8."}},
    {"TypedSeedIsNegated", "\r\r\r\r\r\r\r\r\r123\rk", 0.10, 0.40, 24, 2.0, 8.0, 20, 5, 1, -123,
     "KORVELAN.out", {"Equivalent Start-Up Seed = -123."}},
    {"LotSizeKeepsLow16BitsAndEndsAtFiveDigits", "\r\r\r\r\r\r70000\r\r\rk", 0.10, 0.40, 24, 2.0,
     8.0, 4464, 5, 1, std::nullopt, "KORVELAN.out", {"Number of items in a lot, N =   4464."}},
    {"FileReplyStopsAtNineCharacters", "results.txt\r\r\r\r\r\r\r\r\rk", 0.10, 0.40, 24, 2.0, 8.0,
     20, 5, 1, std::nullopt, "results.out", {"The KorVelan Output file is to be: results.out"}},
    {"NothingBeforeTheDot", ".x\r\r\r\r\r\r\r\r\r\rk", 0.10, 0.40, 24, 2.0, 8.0, 20, 5, 1,
     std::nullopt, "KORVELAN.out", {"The KorVelan Output file is to be: KORVELAN.out"}},
    {"BaseCutAfterEightCharacters", "abcdefghi\r\r\r\r\r\r\r\r\rk", 0.10, 0.40, 24, 2.0, 8.0,
     20, 5, 1, std::nullopt, "abcdefgh.out", {}},
    {"EqualFractionsAskNoCycle", "\r0.2\r0.2\r\r\r\r\r\r\rk", 0.20, 0.20, 0, 2.0, 8.0, 20, 5, 1,
     std::nullopt, "KORVELAN.out", {}},
    {"CostsAndCycleClamped", "\r\r\r99\r0\r900\r\r\r\r\rk", 0.10, 0.40, 49, 0.01, 500.0, 20, 5, 1,
     std::nullopt, "KORVELAN.out",
     {"Lots per Sinusoidal Cycle = 50.", "Unit Cost of Inspection, K1 =  0.01.",
      "Unit Cost of Rework, K2 = 500.00."}},
    {"FourthCharacterEndsTheReply", "\r0.25\r\r\r\r\r\r\r\rk", 0.25, 0.40, 24, 2.0, 8.0, 20, 5, 1,
     std::nullopt, "KORVELAN.out", {}},
    {"UnwritableNameFallsBack", "nodir/x\r\r\r\r\r\r\r\r\r\rk", 0.10, 0.40, 24, 2.0, 8.0, 20, 5, 1,
     std::nullopt, "korvelan.out",
     {"Cannot write to Output filename : nodir/x.out", "...using default Outfile name : korvelan.out"}},
};

// clang-format on

class DialogueTable : public FrontendTest, public ::testing::WithParamInterface<DialogueCase> {};

TEST_P(DialogueTable, RepliesGiveScenarioEchoAndReportFile) {
    const DialogueCase& c = GetParam();
    // Queued before the call, because DefineScenario reads its replies from this script while it
    // runs.
    host.Type(c.keys);
    frontend::DefineScenario();
    const engine::SamplingScenario& s = engine::Scenario();
    engine::SamplingScenario expected;
    expected.Pmin = c.pmin;
    expected.Pmax = c.pmax;
    expected.LotsPerCycle = static_cast<int16_t>(c.lotsPerCycle);
    expected.K1 = c.k1;
    expected.K2 = c.k2;
    expected.LotSize = static_cast<int16_t>(c.lotSize);
    expected.SampleSize = static_cast<int16_t>(c.sampleSize);
    expected.AcceptNumber = static_cast<int16_t>(c.acceptNumber);
    if (c.seed) {
        expected.StartupSeed = static_cast<int16_t>(*c.seed);
    } else {
        EXPECT_LT(s.StartupSeed, 0);
        // The clock seed can't be known in advance, so after the sign check it is copied over and
        // the comparison below covers the other fields.
        expected.StartupSeed = s.StartupSeed;  // from the clock
    }
    expected.Replications = 500;
    expected.OutputFileName = c.file;
    EXPECT_EQ(s, expected);
    // An empty script shows that the dialogue asked for as many replies as the case provides. Keys
    // left over would mean that a question was skipped.
    EXPECT_TRUE(host.script.empty()) << "keys left over";
    for (const char* line : c.shown) EXPECT_NE(transcript.find(line), std::string::npos) << line;
    const bool cycleAsked = transcript.find("sinusoidal pattern.") != std::string::npos;
    // The cycle question depends on the fractions after clamping. With a typed Pmin of 0.6 both
    // end at 0.50, and the question is not asked.
    EXPECT_EQ(cycleAsked, c.pmin != c.pmax);
    // The report has to be flushed before it is read back from disk, or text still buffered could
    // be missing.
    frontend::FlushReport();
    const std::string report = ReadFile(c.file);
    // Searching backwards from position 0 can match only at the start of the file, so the header
    // has to be the first thing in it.
    EXPECT_EQ(
        report.rfind(
            "\n*********************************************\nSampling Strategy Simulator...", 0),
        0u);
}

INSTANTIATE_TEST_SUITE_P(Replies, DialogueTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrontendTest, SecondPassSkipsFileQuestionAndAppendsHeader) {
    host.Type("\r\r\r\r\r\r\r\r\r5\rk");
    frontend::DefineScenario();
    // Clearing the transcript limits the check for the file question to the second pass; the first
    // one did ask it.
    transcript.clear();
    // Pmax is left empty and keeps the 0.40 of the first pass, so the fractions still differ and
    // the cycle question takes its reply.
    host.Type("0.3\r\r\r\r\r\r\r\r7\rk");  // no file answer this time
    frontend::DefineScenario();
    EXPECT_EQ(transcript.find("Specify filename"), std::string::npos);
    EXPECT_DOUBLE_EQ(engine::Scenario().Pmin, 0.3);
    EXPECT_EQ(engine::Scenario().StartupSeed, -7);
    frontend::FlushReport();
    const std::string report = ReadFile("KORVELAN.out");
    // Finding the header of the first pass as well as the second shows that the second was
    // appended to the open report and didn't replace it.
    EXPECT_NE(report.find("Equivalent Start-Up Seed = -5.\nMinimum Fraction Nonconforming = 0.10."),
              std::string::npos);
    EXPECT_NE(report.find("Equivalent Start-Up Seed = -7.\nMinimum Fraction Nonconforming = 0.30."),
              std::string::npos);
    EXPECT_LT(report.find("= -5."), report.find("= -7."));
}

TEST_F(FrontendTest, NoFileAtAllMeansNoReportAndTheQuestionComesBack) {
    // A working directory that no longer exists: neither name can be created.
    const auto gone = dir_ / "gone";
    // The directory must exist to be entered and is removed only afterwards. The process then
    // stands in a directory without an entry, where creating a file by a relative name fails.
    std::filesystem::create_directories(gone);
    std::filesystem::current_path(gone);
    std::filesystem::remove(gone);
    host.Type("\r\r\r\r\r\r\r\r\r\rk");
    frontend::DefineScenario();
    // With both names refused, the dialogue still runs to its end, and no report counts as open or
    // as ever opened.
    EXPECT_FALSE(frontend::ReportOpen());
    EXPECT_FALSE(frontend::ReportEverOpened());
    EXPECT_NE(transcript.find("Cannot write to Output filename : KORVELAN.out"), std::string::npos);
    EXPECT_NE(transcript.find("Cannot write to Output filename : korvelan.out"), std::string::npos);
    transcript.clear();
    // All ten replies are needed again, since the file question is skipped only after a report has
    // been opened.
    host.Type("\r\r\r\r\r\r\r\r\r\rk");
    frontend::DefineScenario();
    EXPECT_NE(transcript.find("Specify filename to save Output [KORVELAN.OUT] : "),
              std::string::npos);
    // Leaves the removed directory, so that what runs after this test has a valid working
    // directory again.
    std::filesystem::current_path(dir_);
}

// Leading blanks are skipped, and the base ends at the next blank or the first dot, or after eight
// characters: "x.y.z" gives "x.out" and "123456789" gives "12345678.out". A reply without a base
// falls back to KORVELAN.
TEST(ReportFileName, FormsBaseAndExtension) {
    struct Case {
        const char* reply;
        const char* name;
    };
    for (auto c : {Case{"", "KORVELAN.out"}, Case{"   ", "KORVELAN.out"}, Case{"run1", "run1.out"},
                   Case{"a b", "a.out"}, Case{" lead", "lead.out"}, Case{"x.y.z", "x.out"},
                   Case{"123456789", "12345678.out"}}) {
        EXPECT_EQ(frontend::ReportFileName(c.reply), c.name) << c.reply;
    }
}

}  // namespace
