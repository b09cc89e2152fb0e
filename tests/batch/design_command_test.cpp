// The plan-design commands as a script sees them: the names of their JSON
// and CSV outputs, the exit statuses, and every bad input refused with a
// message that names the value.
#include <gtest/gtest.h>

#include <cmath>

#include "batch/batch_runner.h"
#include "batch/in_process.h"
#include "batch/mini_json.h"

namespace {

using namespace batch_test;

// Runs the design, oc and plan commands through Batch and checks what a calling script relies on:
// exit status, JSON names and values, CSV headers and row counts, and error texts. JSON output
// goes through Parsed, which records a failure when the text is not valid JSON and then hands back
// a default Json, so the caller's later checks still run. Status 2 means refused input with
// nothing on standard output; status 1 means a valid request that no plan meets. Input files are
// written to a fresh directory in the test that needs them.
Json Parsed(const Caught& caught) {
    std::optional<Json> json = JsonReader(caught.out).Read();
    EXPECT_TRUE(json.has_value()) << caught.out;
    return json.value_or(Json{});
}

// The same two risk points are solved under three distributions. The first case gives no
// --distribution and so also fixes binomial as the default.
TEST(DesignCommand, CheckValuesAsJson) {
    const struct {
        const char* Label;
        std::vector<std::string> Args;
        int n, c;
    } cases[] = {
        {"binomial", {}, 77, 7},
        {"hypergeometric", {"--distribution", "hypergeometric", "-N", "1000"}, 67, 6},
        {"poisson", {"--distribution", "poisson"}, 79, 7},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"design", "--aql", "0.05",   "--alpha", "0.05",
                                         "--rql",  "0.15",  "--beta", "0.10",    "--json"};
        // The options of the case follow the common ones, so --json is not always last on the
        // command line.
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const Caught caught = Batch(args);
        EXPECT_EQ(caught.status, 0) << c.Label << ": " << caught.err;
        const Json json = Parsed(caught);
        EXPECT_EQ(json["n"].Number, c.n) << c.Label;
        EXPECT_EQ(json["c"].Number, c.c) << c.Label;
        // A single sample always decides, so rejection starts one above acceptance: c = 7 gives r
        // = 8.
        EXPECT_EQ(json["r"].Number, c.c + 1) << c.Label;
        // Alpha and beta bound the acceptance probability from opposite sides: at least 1 - 0.05 =
        // 0.95 at the AQL and at most 0.10 at the RQL.
        EXPECT_GE(json["pa_aql"].Number, 0.95) << c.Label;
        EXPECT_LE(json["pa_rql"].Number, 0.10) << c.Label;
    }
    const Caught ltpd = Batch({"design", "--ltpd", "0.05", "--beta", "0.1", "--process-average",
                               "0.01", "-N", "1000", "--json"});
    EXPECT_EQ(ltpd.status, 0) << ltpd.err;
    const Json json = Parsed(ltpd);
    for (const char* name :
         {"n", "c", "r", "pa_rql", "pa_process_average", "ati", "aoql", "aoql_at"})
        EXPECT_EQ(json[name].Type, Json::Kind::Number) << name;
    // In an LTPD design pa_rql holds the acceptance probability at the LTPD, so --beta is its
    // upper bound.
    EXPECT_LE(json["pa_rql"].Number, 0.1);
}

// Both requests are well formed but ask too much of the lot. With all 50 items inspected, 5% and
// 6% mean 2.5 and 3 expected defectives, too close to tell apart. In the second, even n = 100 with
// c = 0 accepts with binomial probability 0.999^100, about 0.905, far above 0.1.
TEST(DesignCommand, UnmeetableIsStatus1WithTheClosestPlan) {
    const struct {
        const char* Label;
        std::vector<std::string> Args;
    } cases[] = {
        {"two-point in a small lot",
         {"design", "--aql", "0.05", "--alpha", "0.05", "--rql", "0.06", "--beta", "0.05", "-N",
          "50"}},
        {"LTPD in a small lot",
         {"design", "--ltpd", "0.001", "--beta", "0.1", "--process-average", "0.0005", "-N",
          "100"}},
    };
    for (const auto& c : cases) {
        const Caught caught = Batch(c.Args);
        EXPECT_EQ(caught.status, 1) << c.Label;
        // Both streams are used here: the closest plan is still a result and goes to standard
        // output, while the failure is reported on standard error.
        EXPECT_NE(caught.out.find("No plan within lots of N ="), std::string::npos)
            << c.Label << caught.out;
        EXPECT_NE(caught.out.find("The closest found"), std::string::npos) << c.Label;
        EXPECT_NE(caught.err.find("no plan within"), std::string::npos) << c.Label;
    }
}

TEST(DesignCommands, BadInputNamesTheValueWithStatus2) {
    const std::string d = FreshDirectory();
    // A header and a comment are both allowed in a prior file, so what remains to refuse is the
    // lack of numbers.
    WriteFile(d + "/empty.csv", "fraction\n# nothing yet\n");
    WriteFile(d + "/over.csv", "0.1\n1.2\n");
    std::string wide;
    // Makes 1002 fractions from 0 to about 0.4995, one more than the limit of 1001. They are about
    // 0.0005 apart, so the six decimals of std::to_string keep them distinct; equal ones would not
    // count separately.
    for (int k = 0; k < 1002; ++k) wide += std::to_string(k / 2004.0) + "\n";
    WriteFile(d + "/wide.csv", wide);
    // Some limits behind the messages: 0.001 of 100 items is 0.1 item, below the half item
    // required; 0 to 1 in steps of 0.001 is 1001 values of P; a step of 0.00001 would give 100001
    // rows. The case with two priors also names a file holding a bad fraction, yet the conflict
    // between the options is what must be reported.
    const struct {
        const char* Label;
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {"RQL below AQL",
         {"design", "--aql", "0.1", "--alpha", "0.05", "--rql", "0.05", "--beta", "0.1"},
         "--rql 0.05 must be above --aql 0.1"},
        {"alpha of 1",
         {"design", "--aql", "0.1", "--alpha", "1", "--rql", "0.2", "--beta", "0.1"},
         "--alpha 1 is out of range"},
        {"negative beta",
         {"design", "--aql", "0.1", "--alpha", "0.05", "--rql", "0.2", "--beta", "-0.1"},
         "--beta -0.1 is out of range"},
        {"no risk point", {"design", "--alpha", "0.05"}, "design needs --aql"},
        {"two kinds", {"design", "--aql", "0.1", "--ltpd", "0.2"}, "give one of"},
        {"missing beta",
         {"design", "--aql", "0.1", "--alpha", "0.05", "--rql", "0.2"},
         "--aql needs --beta"},
        {"hypergeometric without a lot",
         {"design", "--aql", "0.05", "--alpha", "0.05", "--rql", "0.15", "--beta", "0.1",
          "--distribution", "hypergeometric"},
         "needs the lot size"},
        {"too few items",
         {"design", "--aql", "0.001", "--alpha", "0.05", "--rql", "0.15", "--beta", "0.1",
          "--distribution", "hypergeometric", "-N", "100"},
         "--aql 0.001 is less than half an item of a lot of 100"},
        {"unknown model",
         {"oc", "-n", "5", "-c", "1", "--distribution", "normal"},
         "bad value 'normal' for --distribution"},
        {"acceptance at rejection",
         {"oc", "-n", "50,50", "-c", "5,6", "-r", "5,7", "-N", "1000"},
         "stage 1: acceptance number 5 is not below the rejection number 5"},
        {"rejection beyond the sample",
         {"oc", "-n", "10,10", "-c", "1,4", "-r", "12,5", "-N", "1000"},
         "rejection number 12 is beyond the cumulative sample of 10"},
        {"more stages than a plan takes",
         {"oc", "-n", "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1", "-c",
          "-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,0", "-r",
          "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1", "-N", "1000"},
         "the plan has 21 stages; at most 20 are taken"},
        {"staged plan too costly at so many values of P",
         {"oc", "-n",
          "200,200,200,200,200,200,200,200,200,200,200,200,200,200,200,200,200,200,200,200", "-c",
          "0,10,20,30,40,50,60,70,80,90,100,110,120,130,140,150,160,170,180,280", "-r",
          "100,110,120,130,140,150,160,170,180,190,200,210,220,230,240,250,260,270,280,281", "-N",
          "5000", "--distribution", "hypergeometric", "--to", "1", "--step", "0.001"},
         "the 20-stage plan at 1001 values of P takes about 1.8e+10 steps; at most 1e+10 are "
         "taken: use fewer values (--step), narrower bands"},
        {"stages without rejection numbers",
         {"oc", "-n", "50,50", "-c", "1,4"},
         "needs its rejection numbers"},
        {"range upside down",
         {"oc", "-n", "5", "-c", "1", "--from", "0.4", "--to", "0.2"},
         "--to 0.2 is below --from 0.4"},
        {"P beyond 1", {"oc", "-n", "5", "-c", "1", "--to", "1.5"}, "--to 1.5 is out of range"},
        {"too many rows",
         {"oc", "-n", "5", "-c", "1", "--to", "1", "--step", "0.00001"},
         "more than 10001"},
        {"unknown curve",
         {"oc", "-n", "5", "-c", "1", "--curve", "pa"},
         "bad value 'pa' for --curve"},
        {"prior without numbers", {"plan", "--prior-csv", d + "/empty.csv"}, "no numbers"},
        {"prior fraction beyond 1",
         {"plan", "--prior-csv", d + "/over.csv"},
         "line 2: fraction 1.2 is outside"},
        {"missing prior file",
         {"plan", "--prior-csv", d + "/none.csv"},
         "cannot read the prior file"},
        {"beta prior A of 0", {"plan", "--beta-prior", "0,3"}, "A = 0 must be above 0"},
        {"beta prior B of 1", {"plan", "--beta-prior", "2,1"}, "B = 1 must be above 1"},
        {"two priors",
         {"plan", "--beta-prior", "2,8", "--prior-csv", d + "/over.csv"},
         "give one prior"},
        {"more fractions than a large lot's search takes",
         {"plan", "-N", "5000", "--prior-csv", d + "/wide.csv"},
         "1002 distinct fractions, more than the 1001 a search over lots of 5000 takes"},
    };
    for (const auto& c : cases) {
        const Caught caught = Batch(c.Args);
        EXPECT_EQ(caught.status, 2) << c.Label;
        EXPECT_NE(caught.err.find(c.Message), std::string::npos) << c.Label << ": " << caught.err;
        // Refused input leaves standard output empty, so a script never reads a partial result.
        EXPECT_EQ(caught.out, "") << c.Label;
    }
}

TEST(OcCommand, StagesModelsAndTheAoql) {
    const std::string d = FreshDirectory();
    // The first sample accepts at 0 or 1 defectives, rejects from 5 and otherwise leads to the
    // second. There acceptance at 4 and rejection at 5 leave no gap, so the plan always ends.
    const Caught csv = Batch({"oc", "-n", "50,50", "-c", "1,4", "-r", "5,5", "-N", "1000", "--to",
                              "0.1", "--step", "0.05", "--csv", d + "/oc.csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::string table = ReadFile(d + "/oc.csv");
    EXPECT_EQ(table.substr(0, table.find('\n')), "P,PA,AOQ,ATI,ASN");
    // Four line feeds are the header and the rows for P = 0, 0.05 and 0.10.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 4);
    EXPECT_NE(csv.out.find("ASN"), std::string::npos);
    // The maximum lies at 0.038, between two rows of the table, so it has to be searched for and
    // cannot be picked from the printed points.
    EXPECT_NE(csv.out.find("AOQL 0.0250706 at P = 0.038"), std::string::npos) << csv.out;

    // This is the hypergeometric plan that CheckValuesAsJson expects from design, so its curve
    // must meet the same risks: the first point, P = 0.05, at least 0.95, and the third, P = 0.15,
    // at most 0.10.
    const Caught json =
        Batch({"oc", "-n", "67", "-c", "6", "-N", "1000", "--distribution", "hypergeometric",
               "--from", "0.05", "--to", "0.15", "--step", "0.05", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json read = Parsed(json);
    EXPECT_EQ(read["distribution"].Text, "hypergeometric");
    EXPECT_EQ(read["points"].Items.size(), 3u);
    EXPECT_GT(read["aoql"].Number, 0.0);
    EXPECT_GT(read["aoql_at"].Number, 0.05);
    EXPECT_GE(read["points"].Items[0]["PA"].Number, 0.95);
    EXPECT_LE(read["points"].Items[2]["PA"].Number, 0.10);

    // A single binomial plan keeps its table, with the AOQL under it.
    const Caught single = Batch({"oc", "-n", "5", "-c", "1", "-N", "20"});
    // The row can be checked by hand: PA = 0.9^5 + 5 x 0.1 x 0.9^4 = 0.91854, AOQ = 0.1 x PA x 15
    // / 20 = 0.068891, and ATI = 5 + (1 - PA) x 15 = 6.22. The column widths are part of the
    // expected text.
    EXPECT_NE(single.out.find("  0.10   0.918540   0.068891       6.22\n"), std::string::npos)
        << single.out;
    EXPECT_NE(single.out.find("\nAOQL "), std::string::npos);
}

// A verification of a part period compares with the mean of its own lots'
// expected costs, which the observed mean estimates; the period's average
// is said beside it.
TEST(PlanCommand, VerificationOfAPartPeriodComparesWithItsOwnLots) {
    // 77 lots are one period of 50 and 27 more, which move the expected mean away from the
    // period's average. The seed is fixed because the observed value is compared to two decimals.
    const Caught caught = Batch({"plan", "--pmin", "0.01", "--pmax",   "0.5", "--lots-per-cycle",
                                 "50",   "-N",     "1000", "--k1",     "1",   "--k2",
                                 "10",   "--top",  "1",    "--verify", "77",  "--seed",
                                 "3",    "--json"});
    ASSERT_EQ(caught.status, 0) << caught.err;
    const Json json = Parsed(caught);
    const Json& sort = json["verify"]["sort"];
    EXPECT_NEAR(sort["expected"].Number, 1515.19, 0.005);
    EXPECT_NEAR(sort["observed"].Number, 1508.84, 0.005);
    // Within three standard errors of its own expectation (the period's
    // 1421.34 is 32 away).
    EXPECT_LT(std::fabs(sort["observed"].Number - sort["expected"].Number),
              3 * sort["standard_error"].Number);
    EXPECT_NE(sort["note"].Text.find("not a whole number of periods"), std::string::npos);
    // For the other two columns only the presence of a numeric expectation is checked, not its
    // value.
    for (const char* column : {"sampling", "zero"}) {
        EXPECT_EQ(json["verify"][column]["expected"].Type, Json::Kind::Number) << column;
    }
    // The same command without --json must print the same expectation, here with four decimals.
    const Caught text =
        Batch({"plan", "--pmin", "0.01", "--pmax", "0.5", "--lots-per-cycle", "50", "-N", "1000",
               "--k1", "1", "--k2", "10", "--top", "1", "--verify", "77", "--seed", "3"});
    EXPECT_NE(text.out.find("100% sorting              1515.1903"), std::string::npos) << text.out;
}

// Zero inspection's expected cost resting on rare lots near P = 1 is said.
TEST(PlanCommand, AZeroInspectionCostOfRareLotsIsSaid) {
    const std::string d = FreshDirectory();
    // One lot in 201 has weight 1 / 201 = 0.00498, the figure in the expected note. Passing every
    // lot costs K2 N P / Q, and P / Q is 999 at 0.999 but about 0.01 at 0.01, so this one lot
    // makes up over 99% of the average.
    std::string rare = "0.999\n";
    for (int k = 0; k < 200; ++k) rare += "0.01\n";
    WriteFile(d + "/rare.csv", rare);
    WriteFile(d + "/common.csv", "0.01\n0.2\n0.6\n");
    // For a beta prior the mean of P / Q is A / (B - 1). With 0.001 and 1.0001 that is 10, about
    // ten thousand times the mean of P; with 2 and 5 it is 0.5 against 0.29, which needs no note.
    const struct {
        const char* name;
        std::vector<std::string> prior;
        const char* said;  // null: no note
    } cases[] = {
        {"beta with B near 1", {"--beta-prior", "0.001,1.0001"}, "times K2 N E[P]"},
        {"an ordinary beta", {"--beta-prior", "2,5"}, nullptr},
        {"a history with one rare bad lot",
         {"--prior-csv", d + "/rare.csv"},
         "comes from lots with P >= 0.999, which the prior gives weight 0.00498"},
        {"a history of common lots", {"--prior-csv", d + "/common.csv"}, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"plan", "-N", "100", "--top", "1", "--json"};
        args.insert(args.end(), c.prior.begin(), c.prior.end());
        const Caught caught = Batch(args);
        ASSERT_EQ(caught.status, 0) << c.name << caught.err;
        const Json json = Parsed(caught);
        // The field must be null when there is nothing to say, so a script can test for it without
        // reading the text.
        if (c.said == nullptr) {
            EXPECT_TRUE(json["zero_cost_note"].IsNull()) << c.name;
        } else {
            EXPECT_NE(json["zero_cost_note"].Text.find(c.said), std::string::npos)
                << c.name << ": " << json["zero_cost_note"].Text;
        }
    }
}

TEST(PlanCommand, DoublePlanAndPriorsInJson) {
    const std::string d = FreshDirectory();
    WriteFile(d + "/history.csv", "fraction,weight\n0.05,3\n0.3,1\n");
    const Caught caught =
        Batch({"plan", "-N", "100", "--prior-csv", d + "/history.csv", "--double", "--json"});
    ASSERT_EQ(caught.status, 0) << caught.err;
    const Json json = Parsed(caught);
    for (const char* name : {"n1", "c1", "r1", "n2", "c2", "expected_cost"})
        EXPECT_EQ(json["double"][name].Type, Json::Kind::Number) << name;
    // Counts the two fractions of the file, not the sum of their weights, which is 4.
    EXPECT_EQ(json["prior"]["fractions"].Number, 2);
    // 3 parts at 0.05 to 1 at 0.30: sorting costs K1 N / Q averaged by weight.
    EXPECT_NEAR(json["sort_cost"].Number, 0.75 * 2 * 100 / 0.95 + 0.25 * 2 * 100 / 0.7, 1e-9);
    const Caught csv = Batch({"plan", "-N", "100", "--top", "2", "--csv", d + "/plans.csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::string table = ReadFile(d + "/plans.csv");
    EXPECT_EQ(table.substr(0, table.find('\n')), "rank,n,c,expected_cost");
    // The header and one row for each of the two plans asked for with --top.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 3);
    const Caught help = Batch({"plan", "--help"});
    // The help must state the cost formula and the binomial model, so that a reader can recompute
    // the printed costs.
    for (const char* line : {"K1 E - (K1 - K2 P) (N - n) PA / Q", "binomial (type B)", "E = N / Q"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
}

}  // namespace
