// The commands' steps taken one by one in this process: the table of
// commands as the dispatch uses it, and the writers of the reports, fed with
// reports built by hand where the case is hard to reach from a command line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "batch/commands.h"
#include "batch/design_command.h"
#include "batch/oc_command.h"
#include "batch/plan_command.h"
#include "batch/run_command.h"
#include "in_process.h"
#include "mini_json.h"

namespace {

using batch_test::Batch;
using batch_test::Json;
using batch_test::JsonReader;

// Failures are recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. Text that does not parse comes back as a default Json, so the caller's own checks fail
// with their messages and nothing is thrown.
Json ReadJson(const std::string& text) {
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // The last character is cut off before reading, which is why the check above wants it to be
    // the newline that ends a report.
    const std::optional<Json> json = JsonReader(text.substr(0, text.size() - 1)).Read();
    EXPECT_TRUE(json.has_value()) << text;
    return json.value_or(Json{});
}

// The cast turns the signed result of std::count into size_t, so it compares with row and field
// counts without mixing signs.
size_t Count(const std::string& text, char c) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

// The loop runs over the command table itself, so a command added there is checked without a
// change here. The list of names in the message at the end is typed by hand and has to follow the
// table.
TEST(CommandTable, EveryCommandIsReachedByItsNameWithItsOwnOptions) {
    for (const batch::Command& command : batch::Commands()) {
        const std::vector<cli::Option> options = command.Options();
        // Two options with one id would read one as the other.
        EXPECT_TRUE(cli::Distinct(options)) << command.Name;
        // Asserted because back() on an empty list is undefined. The help option is expected at
        // the end of the list for each command.
        ASSERT_FALSE(options.empty());
        EXPECT_STREQ(options.back().Name, "help") << command.Name;
        const batch_test::Caught help = Batch({command.Name, "--help"});
        EXPECT_EQ(help.status, 0) << command.Name;
        // The help reached through the dispatch is compared with the Help of the same table row,
        // so a name wired to another command's function shows up here.
        EXPECT_EQ(help.out, command.Help()) << command.Name;
        EXPECT_NE(help.out.find(std::string("korvelan-batch ") + command.Name), std::string::npos)
            << command.Name;
        EXPECT_NE(batch::MainHelp().find(command.Summary), std::string::npos) << command.Name;
    }
    // An empty command line has no name to look up; the message must offer the names in this
    // order.
    const batch_test::Caught none = Batch({});
    EXPECT_NE(none.err.find("missing command: run, plan, oc, design, decide or posterior"),
              std::string::npos);
}

// oc's JSON and CSV for each kind of plan: the plan's numbers as numbers for a
// single plan and as lists for one of several stages, ASN only with stages,
// AOQ and ATI only with a lot size, and a CSV whose every row has the
// header's fields.
TEST(OcWriters, JsonAndCsvFollowThePlansShape) {
    // The row counts follow from P running from 0 to 0.5 in steps of 0.01 unless the options say
    // otherwise: 51 rows without a step, 6 with 0.1, and 8 with 0.07, where the last P is 0.49.
    // The stages flag goes with -r and not with the number of stages, so one stage given with -r
    // counts as staged.
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool stages, lot;
        size_t rows;
    } cases[] = {
        {"single binomial", {"-n", "5", "-c", "1", "--step", "0.1"}, false, false, 6},
        {"single binomial with a lot",
         {"-n", "5", "-c", "1", "-N", "20", "--step", "0.1"},
         false,
         true,
         6},
        {"single hypergeometric",
         {"-n", "5", "-c", "1", "-N", "30", "--distribution", "hypergeometric", "--step", "0.07"},
         false,
         true,
         8},
        {"single poisson",
         {"-n", "5", "-c", "1", "--distribution", "poisson", "--to", "0.2"},
         false,
         false,
         21},
        {"two stages",
         {"-n", "50,50", "-c", "1,4", "-r", "5,5", "-N", "1000", "--step", "0.05"},
         true,
         true,
         11},
        {"two stages without a lot",
         {"-n", "50,50", "-c", "1,4", "-r", "5,5", "--step", "0.05"},
         true,
         false,
         11},
        {"one stage given with -r",
         {"-n", "10", "-c", "1", "-r", "2", "-N", "100"},
         true,
         true,
         51},
    };
    for (const auto& c : cases) {
        batch::OcRequest request;
        std::string error;
        // Parsing, computing and writing are called one by one, so the three writers below are
        // checked against one and the same report.
        ASSERT_EQ(batch::ParseOcRequest(c.args, {}, request, error), cli::OptionResult::Run)
            << c.name << ": " << error;
        const batch::OcReport report = batch::ComputeOc(request);
        ASSERT_EQ(report.Rows.size(), c.rows) << c.name;

        const Json json = ReadJson(batch::OcJson(report));
        // A plan given with -r keeps its lists even when it has one stage, so n is then a list of
        // one number and not a bare number.
        const Json::Kind shape = c.stages ? Json::Kind::Array : Json::Kind::Number;
        for (const char* key : {"n", "c", "r"}) EXPECT_EQ(json[key].Type, shape) << c.name << key;
        // A key that is missing reads as null too, so this holds whether the writer leaves the key
        // out or writes null.
        for (const char* key : {"lot_size", "aoql", "aoql_at"})
            EXPECT_EQ(json[key].IsNull(), !c.lot) << c.name << key;
        for (const char* key : {"p95", "p50", "p10"})
            EXPECT_EQ(json[key].Type, Json::Kind::Number) << c.name << key;
        ASSERT_EQ(json["points"].Items.size(), c.rows) << c.name;
        for (const Json& point : json["points"].Items) {
            EXPECT_EQ(point["ASN"].IsNull(), !c.stages) << c.name;
            EXPECT_EQ(point["AOQ"].IsNull(), !c.lot) << c.name;
            EXPECT_EQ(point["ATI"].IsNull(), !c.lot) << c.name;
            EXPECT_EQ(point["PA"].Type, Json::Kind::Number) << c.name;
        }

        const std::string csv = batch::OcCsv(report);
        // Two fields are always there; a lot adds AOQ and ATI, stages add ASN. Two stages with a
        // lot make 5 fields, thus 4 commas a line, and 11 rows with the header make 12 * 4 = 48
        // commas.
        const size_t fields = 2 + (c.lot ? 2 : 0) + (c.stages ? 1 : 0);
        EXPECT_EQ(Count(csv, '\n'), c.rows + 1) << c.name;
        EXPECT_EQ(Count(csv, ','), (c.rows + 1) * (fields - 1)) << c.name;

        const std::string text = batch::OcText(report);
        // The title, a blank line, the header, the rows, a blank line, three
        // curve points; the AOQL with a lot, a line saying there is none
        // without one; the hypergeometric's note on whole items.
        const bool hyper = request.Model.Kind == sampling::Distribution::Hypergeometric;
        // For the single binomial plan with 6 rows this is 1 + 1 + 1 + 6 + 1 + 3 + 1 = 14 lines;
        // the hypergeometric one with 8 rows has 8 + 8 + 1 = 17.
        EXPECT_EQ(Count(text, '\n'), c.rows + 8 + (hyper ? 1 : 0)) << c.name << "\n" << text;
        EXPECT_EQ(text.find("ASN") != std::string::npos, c.stages) << c.name;
        // The newline and the space tie the match to a line that starts with the AOQL, so a
        // mention elsewhere in the text does not count.
        EXPECT_EQ(text.find("\nAOQL ") != std::string::npos, c.lot) << c.name;
    }
}

TEST(OcWriters, TheChartMarksWhatWasAskedForOnTheCurveShown) {
    // The expected marks show the rules: AQL and RQL appear when their options are given, AOQL
    // joins them on the AOQ curve alone, and an AQL of 0 is a point asked for and not an absent
    // one.
    const struct {
        std::vector<std::string> args;
        std::string yName;
        std::vector<std::string> marks;
    } cases[] = {
        {{"-n", "10", "-c", "1", "-N", "100", "--png", "x.png"}, "PA", {}},
        {{"-n", "10", "-c", "1", "-N", "100", "--png", "x.png", "--aql", "0.02", "--rql", "0.2"},
         "PA",
         {"AQL", "RQL"}},
        {{"-n", "10", "-c", "1", "-N", "100", "--png", "x.png", "--curve", "aoq", "--rql", "0.2"},
         "AOQ",
         {"RQL", "AOQL"}},
        {{"-n", "50,50", "-c", "1,4", "-r", "5,5", "-N", "1000", "--png", "x.png", "--curve", "asn",
          "--aql", "0"},
         "ASN",
         {"AQL"}},
    };
    for (const auto& c : cases) {
        batch::OcRequest request;
        std::string error;
        ASSERT_EQ(batch::ParseOcRequest(c.args, {}, request, error), cli::OptionResult::Run)
            << error;
        const batch::OcReport report = batch::ComputeOc(request);
        const batch::CurveChart chart = batch::OcChart(report);
        EXPECT_EQ(chart.YName, c.yName);
        std::vector<std::string> marks;
        for (const auto& mark : chart.Marks) marks.push_back(mark.Label);
        // The labels are compared as a list, so their order counts as well: on the AOQ curve RQL
        // comes before AOQL.
        EXPECT_EQ(marks, c.marks) << c.yName;
        // Equal lengths are asserted because the loop below uses one index for the chart's X and
        // Y.
        ASSERT_EQ(chart.X.size(), report.Rows.size());
        // A mark sits on the curve: at a P of the table it has the table's value.
        for (const auto& mark : chart.Marks) {
            for (size_t k = 0; k < chart.X.size(); ++k) {
                // The P values are matched with a tolerance, since a P reached by steps may differ
                // from the typed one in its last bits. With steps of 0.01, the AQL of 0.02 meets
                // the third row and the RQL of 0.2 the twenty-first. A mark between two rows is
                // not compared, nor is the AOQL.
                if (std::fabs(chart.X[k] - mark.X) < 1e-12 && mark.Label != "AOQL") {
                    EXPECT_NEAR(mark.Y, chart.Y[k], 1e-9) << mark.Label;
                }
            }
        }
    }
}

// A plan report as ComputePlan fills it, for the writers alone.
batch::PlanReport SmallPlanReport() {
    batch::PlanReport report;
    report.Scenario.Pmin = 0.1;
    report.Scenario.Pmax = 0.4;
    report.Scenario.LotsPerCycle = 24;
    report.Scenario.K1 = 2;
    report.Scenario.K2 = 8;
    report.Scenario.LotSize = 20;
    // One weight per fraction, summing to 1. The text for the cycle prior is expected to speak of
    // a period of 2 lots, though LotsPerCycle above is 24.
    report.Search.Fractions = {0.1, 0.2};
    report.Search.Weights = {0.5, 0.5};
    // The lower of the two is the better extreme, and the expected texts name it as 100% sorting.
    // Against the best plan below it gives 54.0 - 51.7 = 2.3, the 2.3000 looked for in the text.
    report.Search.Extremes = {54.0, 57.0};
    report.Search.BreakEven = 0.25;
    // The cheapest plan comes first. The test replaces its cost to reach the cases where no plan
    // beats the extremes.
    report.Search.Best = {{7, 1, 51.7, 0}, {8, 1, 51.8, 0}};
    return report;
}

TEST(PlanWriters, EveryCombinationReadsBackAndSaysItsCase) {
    using batch::PriorKind;
    // JSON has no number for infinity, so the row with this cost also checks that PlanJson still
    // writes something that can be read back, while the text says inf.
    const double infinite = std::numeric_limits<double>::infinity();
    // The double plan search: not asked for, a better plan found, one found
    // at the edge of the space and no better, none for too small a lot.
    enum class Twice { None, Better, EdgeNoBetter, TooSmall };
    // clang-format off
    const struct {
        const char* name;
        PriorKind prior;
        Twice doubled;
        bool verify;
        // This becomes the cost of the first plan. 60.0 lies above the better extreme of 54.0, so
        // the text must say that no sampling plan beats it.
        double bestCost;
        std::vector<std::string> said;  // in the text
    } cases[] = {
        {"cycle", PriorKind::Cycle, Twice::None, false, 51.7,
         {"over one period of 2 lots", "beats the better extreme (100% sorting) by 2.3000"}},
        {"no plan beats the extremes", PriorKind::Cycle, Twice::None, false, 60.0,
         {"No sampling plan beats the better of the two extremes: 100% sorting"}},
        {"a cost without a value", PriorKind::Cycle, Twice::None, false, infinite, {"inf"}},
        {"csv prior", PriorKind::Csv, Twice::Better, false, 51.7,
         {"over the prior of h.csv: 12 rows, 2 distinct", "it saves 0.2000 per lot"}},
        {"beta prior", PriorKind::Beta, Twice::EdgeNoBetter, true, 51.7,
         {"P ~ beta(2, 2.5)", "(c2 = 10 is the edge of the widest space searched",
          "no double plan searched beats"}},
        {"too small a lot", PriorKind::Cycle, Twice::TooSmall, true, 51.7,
         {"The lot is too small for a double plan.",
          "(5 lots are not a whole number of periods"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        // A new report for each row, so nothing set for one case reaches the next.
        batch::PlanReport report = SmallPlanReport();
        report.Search.Best[0].ExpectedCost = c.bestCost;
        report.Prior = c.prior;
        // The path, the counts and the beta parameters are filled in whatever the prior is. The
        // writers must choose by Prior: the cycle rows expect a null prior in the JSON although a
        // path is there.
        report.PriorPath = "h.csv";
        report.PriorRows = 12;
        report.PriorFractions = 2;
        report.Beta = {2, 2.5};
        report.Double = c.doubled != Twice::None;
        report.DoubleLimit = 10;
        report.Twice.Step = 1;
        // Both limits are as wide as DoubleLimit, so a best plan with c2 = 10 lies on the edge of
        // the widest space and the text has to say so.
        report.Twice.StartLimit = report.Twice.AcceptLimit = 10;
        // TooSmall leaves Found false while Double is true: a search that was asked for and gave
        // nothing.
        report.Twice.Found = c.doubled == Twice::Better || c.doubled == Twice::EdgeNoBetter;
        // The last two values make the case. A cost of 51.5 saves 51.7 - 51.5 = 0.2 against the
        // best single plan, and c2 = 2 is inside the limits; 52.0 saves nothing, and its c2 = 10
        // is on the edge.
        report.Twice.Best = {3,
                             0,
                             3,
                             4,
                             c.doubled == Twice::EdgeNoBetter ? 10 : 2,
                             c.doubled == Twice::EdgeNoBetter ? 52.0 : 51.5};
        // Five lots cannot be split into whole periods of 2, which the last row expects the text
        // to remark on.
        if (c.verify) report.Verify = sampling::Verification{5, -3, {}, {}, {}};

        const std::string text = batch::PlanText(report);
        for (const std::string& said : c.said) {
            EXPECT_NE(text.find(said), std::string::npos) << c.name << ": " << said << "\n" << text;
        }

        const Json json = ReadJson(batch::PlanJson(report));
        EXPECT_EQ(json["plans"].Items.size(), 2u) << c.name;
        EXPECT_EQ(json["prior"].IsNull(), c.prior == PriorKind::Cycle) << c.name;
        if (c.prior != PriorKind::Cycle) {
            EXPECT_EQ(json["prior"]["kind"].Text, c.prior == PriorKind::Csv ? "csv" : "beta");
        }
        // Absent and null mean different things: without a search the key is left out, a search
        // that found nothing writes null, and a found plan is an object. A missing key also reads
        // as null, so the type alone could not tell the first two apart, hence the count of
        // members.
        EXPECT_EQ(json.Members.count("double"), c.doubled != Twice::None ? 1u : 0u) << c.name;
        EXPECT_EQ(json["double"].Type, report.Twice.Found ? Json::Kind::Object : Json::Kind::Null)
            << c.name;
        EXPECT_EQ(json.Members.count("verify"), c.verify ? 1u : 0u) << c.name;

        // The double plan, when one was found, is the last row, with columns
        // of its own.
        const std::string csv = batch::PlanCsv(report);
        EXPECT_EQ(csv.substr(0, csv.find('\n')), report.Twice.Found
                                                     ? "rank,n,c,expected_cost,n1,c1,r1,n2,c2,r2"
                                                     : "rank,n,c,expected_cost")
            << c.name;
        // The header and the two single plans make 3 lines, the double plan a fourth.
        EXPECT_EQ(Count(csv, '\n'), report.Twice.Found ? 4u : 3u) << c.name;
        if (report.Twice.Found) {
            // The word double stands in the rank column, and n and c stay empty because they
            // belong to single plans; the third comma leads to the expected cost.
            EXPECT_NE(csv.find("\ndouble,,,"), std::string::npos) << csv;
            // The second stage always decides, so r2 must be c2 + 1: 3 for the plan with c2 = 2
            // and 11 for the one with c2 = 10.
            EXPECT_EQ(json["double"]["r2"].Number, report.Twice.Best.c2 + 1) << c.name;
        }
        // What a plan search does not use is not echoed.
        for (const char* unused : {"sample_size", "accept", "seed", "replications"})
            EXPECT_TRUE(json["scenario"][unused].IsNull()) << c.name << unused;
    }
}

TEST(DesignWriters, EachKindGivesItsOwnFiguresAndANotFoundPlanNone) {
    using batch::DesignKind;
    // clang-format off
    const struct {
        const char* name;
        DesignKind kind;
        // Zero stands for no lot size, and the AOQL is then expected in neither the JSON nor the
        // text.
        long lotSize;
        // The two flags are separate: a plan can be found without meeting the request, and is then
        // shown as the closest one.
        bool met, found;
        std::vector<std::string> keys, absent;  // in the JSON
        std::vector<std::string> said, unsaid;  // in the text
    } cases[] = {
        {"two-point without a lot", DesignKind::TwoPoint, 0, true, true,
         {"pa_aql", "pa_rql"}, {"ati", "aoql", "pa_process_average"},
         {"PA at the AQL", "PA at the RQL"}, {"AOQL", "No plan"}},
        {"two-point with a lot", DesignKind::TwoPoint, 500, true, true,
         {"pa_aql", "pa_rql", "aoql", "aoql_at"}, {"ati"},
         {"AOQL", "(rejected lots sorted)"}, {}},
        {"ltpd", DesignKind::Ltpd, 1000, true, true,
         {"pa_rql", "pa_process_average", "ati", "aoql"}, {"pa_aql"},
         {"PA at the LTPD", "ATI at the process average"}, {"PA at the AQL"}},
        {"aoql", DesignKind::Aoql, 1000, true, true,
         {"pa_process_average", "ati", "aoql"}, {"pa_rql", "pa_aql"},
         {"AOQL"}, {"PA at the LTPD", "rejected lots sorted"}},
        {"closest plan", DesignKind::Aoql, 20, false, true, {"met"}, {},
         {"No plan within lots of N = 20 meets this. The closest found:", "n = 3, c = 0"}, {}},
        {"no plan at all", DesignKind::TwoPoint, 0, false, false, {"met"}, {},
         {"No plan with n up to 100000 meets this.\n"}, {"n = ", "closest"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        batch::DesignReport report;
        report.Asked.Kind = c.kind;
        report.Asked.Model.LotSize = c.lotSize;
        // The inputs of all three kinds are filled in for each row, so a writer that looked at the
        // wrong kind would show figures listed as absent or unsaid.
        report.Asked.Aql = 0.01, report.Asked.Alpha = 0.05;
        report.Asked.Rql = 0.1, report.Asked.Beta = 0.1;
        report.Asked.Ltpd = 0.05, report.Asked.Limit = 0.02, report.Asked.Average = 0.01;
        report.Plan.Met = c.met;
        // A sample size of 0 is what tells the writers that there is no plan. The accept number
        // keeps its default, which the closest plan's text shows as c = 0, so its r must be 1.
        report.Plan.n = c.found ? 3 : 0;
        const Json json = ReadJson(batch::DesignJson(report));
        EXPECT_EQ(json["met"].Flag, c.met) << c.name;
        // A plan that was not found has no figures: null, not 0.
        for (const char* key : {"n", "c", "r"})
            EXPECT_EQ(json[key].IsNull(), !c.found) << c.name << key;
        if (c.found) {
            EXPECT_EQ(json["r"].Number, report.Plan.c + 1) << c.name;
        }
        for (const std::string& key : c.keys) EXPECT_FALSE(json[key].IsNull()) << c.name << key;
        for (const std::string& key : c.absent) EXPECT_TRUE(json[key].IsNull()) << c.name << key;
        const std::string text = batch::DesignText(report);
        // The sentence for no plan at all is matched with its full stop and newline, so no closest
        // plan can be announced on the same line.
        for (const std::string& said : c.said) {
            EXPECT_NE(text.find(said), std::string::npos) << c.name << ": " << said << "\n" << text;
        }
        for (const std::string& unsaid : c.unsaid) {
            EXPECT_EQ(text.find(unsaid), std::string::npos) << c.name << ": " << unsaid;
        }
    }
}

}  // namespace

namespace {

// Each value lands in its own field of the request: the tables of options
// and of values are easy places to swap two.
TEST(ParseRequests, EachOptionFillsItsOwnField) {
    {
        // Each block starts from a new request, so a value left by an earlier parse cannot make a
        // check pass.
        batch::DesignRequest r;
        std::string error;
        ASSERT_EQ(batch::ParseDesignRequest({"--aql", "0.01", "--alpha", "0.05", "--rql", "0.1",
                                             "--beta", "0.2", "-N", "500", "--png", "d.png"},
                                            {}, r, error),
                  cli::OptionResult::Run)
            << error;
        // No option names the kind; it follows from which ones are given: --aql with --rql here,
        // --ltpd and --aoql in the blocks below.
        EXPECT_EQ(r.Kind, batch::DesignKind::TwoPoint);
        // The four values differ from one another, so two swapped fields cannot compare equal.
        EXPECT_EQ(std::vector<double>({r.Aql, r.Alpha, r.Rql, r.Beta}),
                  std::vector<double>({0.01, 0.05, 0.1, 0.2}));
        EXPECT_EQ(r.Model.LotSize, 500);
        EXPECT_EQ(r.PngPath, "d.png");
        EXPECT_FALSE(r.Json);
    }
    {
        batch::DesignRequest r;
        std::string error;
        ASSERT_EQ(batch::ParseDesignRequest({"--ltpd", "0.05", "--beta", "0.1", "--process-average",
                                             "0.01", "-N", "1000", "--json"},
                                            {}, r, error),
                  cli::OptionResult::Run)
            << error;
        EXPECT_EQ(r.Kind, batch::DesignKind::Ltpd);
        EXPECT_EQ(std::vector<double>({r.Ltpd, r.Beta, r.Average}),
                  std::vector<double>({0.05, 0.1, 0.01}));
        EXPECT_TRUE(r.Json);
    }
    {
        batch::DesignRequest r;
        std::string error;
        ASSERT_EQ(batch::ParseDesignRequest({"--aoql", "0.02", "--process-average", "0.01", "-N",
                                             "30", "--distribution", "hypergeometric"},
                                            {}, r, error),
                  cli::OptionResult::Run)
            << error;
        // The value of --aoql is kept in Limit, not in a field named after the option.
        EXPECT_EQ(r.Limit, 0.02);
        EXPECT_EQ(r.Model.Kind, sampling::Distribution::Hypergeometric);
        // 0.02 of 30 items is 0.6 of one: the note says what it became.
        EXPECT_EQ(r.Notes.size(), 1u);
    }
    {
        batch::OcRequest r;
        std::string error;
        ASSERT_EQ(batch::ParseOcRequest(
                      {"-n",    "50,50", "-c",     "1,4",   "-r",      "5,5", "-N",     "1000",
                       "--csv", "o.csv", "--png",  "o.png", "--curve", "ati", "--aql",  "0.01",
                       "--rql", "0.1",   "--from", "0.1",   "--to",    "0.2", "--step", "0.05"},
                      {}, r, error),
                  cli::OptionResult::Run)
            << error;
        // Lists of several stages with -r make the plan a staged one, so Single is false and the
        // numbers are in Plan.
        EXPECT_FALSE(r.Single);
        EXPECT_EQ(r.Plan.SampleSizes, std::vector<int>({50, 50}));
        EXPECT_EQ(r.Plan.Accept, std::vector<int>({1, 4}));
        EXPECT_EQ(r.Plan.Reject, std::vector<int>({5, 5}));
        EXPECT_EQ(r.Model.LotSize, 1000);
        EXPECT_EQ(r.CsvPath, "o.csv");
        EXPECT_EQ(r.PngPath, "o.png");
        EXPECT_EQ(r.Curve, batch::CurveKind::Ati);
        EXPECT_EQ(r.Aql, 0.01);
        EXPECT_EQ(r.Rql, 0.1);
        // Both ends belong to the range: 0.1, 0.15 and 0.2. Rounding in the steps must not lose
        // the last one.
        EXPECT_EQ(r.Range.Values.size(), 3u);
    }
    {
        batch::PlanRequest r;
        std::string error;
        ASSERT_EQ(batch::ParsePlanRequest({"--top", "3", "--verify", "600", "--seed", "4", "--csv",
                                           "p.csv", "--beta-prior", "2,8", "--double", "-N", "40"},
                                          {}, r, error),
                  cli::OptionResult::Run)
            << error;
        EXPECT_EQ(r.Top, 3);
        ASSERT_TRUE(r.VerifyLots.has_value());
        EXPECT_EQ(*r.VerifyLots, 500);  // the run screen's rule
        EXPECT_EQ(r.Notes, std::vector<std::string>({"verify 600 lowered to 500"}));
        EXPECT_EQ(r.CsvPath, "p.csv");
        // The prior is a variant, and get_if gives null when it holds another kind. The assert
        // below keeps the test from reading through that null pointer.
        const auto* beta = std::get_if<sampling::BetaPrior>(&r.Prior);
        ASSERT_NE(beta, nullptr);
        EXPECT_EQ(beta->A, 2);
        EXPECT_EQ(beta->B, 8);
        EXPECT_TRUE(r.Double);
        EXPECT_EQ(r.Scenario.LotSize, 40);
        // A seed typed as 4 is stored with its sign turned, as -4.
        EXPECT_EQ(r.Scenario.StartupSeed, -4);
    }
    {
        batch::RunRequest r;
        std::string error;
        ASSERT_EQ(batch::ParseRunRequest({"--report", "r.txt", "--csv", "l.csv", "--charts", "c",
                                          "--json", "--seed", "3"},
                                         {}, r, error),
                  cli::OptionResult::Run)
            << error;
        EXPECT_EQ(r.ReportPath, "r.txt");
        EXPECT_EQ(r.CsvPath, "l.csv");
        EXPECT_EQ(r.ChartsDir, "c");
        EXPECT_TRUE(r.Json);
        // Without --scenario there is still one scenario to run, and the seed given on the command
        // line causes no note.
        ASSERT_EQ(r.Scenarios.size(), 1u);
        EXPECT_TRUE(r.Notes.empty());
    }
}

// Help wins over the bad --top 0 that follows it and leaves the error empty. An output named like
// the input is refused, as writing it would replace the prior being read. A bad --verify value
// gets the message for replications with the option's name in front, and 6x is refused whole
// rather than read as 6.
TEST(ParseRequests, HelpAndFaultsComeBackWithoutAnythingWritten) {
    const struct {
        std::vector<std::string> args;
        cli::OptionResult result;
        std::string error;
    } cases[] = {
        {{"--help", "--top", "0"}, cli::OptionResult::Help, ""},
        {{"--top", "0"},
         cli::OptionResult::Error,
         "bad value '0' for --top: expected a whole number from 1 to 1000"},
        {{"--csv", "x", "--prior-csv", "x"},
         cli::OptionResult::Error,
         "--csv 'x' names the same file as --prior-csv 'x'"},
        {{"--verify", "6x"},
         cli::OptionResult::Error,
         "--verify: bad value '6x' for replications: expected a whole number of digits only"},
    };
    for (const auto& c : cases) {
        batch::PlanRequest r;
        std::string error;
        EXPECT_EQ(batch::ParsePlanRequest(c.args, {}, r, error), c.result) << c.args[0];
        EXPECT_EQ(error, c.error) << c.args[0];
    }
}

}  // namespace
