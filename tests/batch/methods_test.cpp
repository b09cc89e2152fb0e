// The plan-design commands beyond single attributes plans, as a script
// sees them: the JSON names each one promises, with the types they have,
// the columns of their CSV, and bad input refused with a message.
#include <gtest/gtest.h>

#include <cmath>

#include "batch/batch_runner.h"
#include "batch/in_process.h"
#include "batch/mini_json.h"

namespace {

using namespace batch_test;

// Runs the commands in this process and checks their answers as a script would read them. Batch
// returns the status and both streams, and this helper turns the standard output into a Json tree
// for the lookups that follow. One test goes through the names and types of the JSON members, two
// compare results with values worked out independently, and the last goes through refused input.
// Text that does not parse fails the test and gives a null Json, so later lookups fail as ordinary
// checks instead of crashing.
Json ReadAnswer(const Caught& caught) {
    EXPECT_FALSE(caught.out.empty());
    const std::optional<Json> json = JsonReader(caught.out).Read();
    EXPECT_TRUE(json.has_value()) << caught.out;
    return json.value_or(Json{});
}

// A name that is absent reads as a Null value, so the one comparison with Number catches both a
// missing member and a member of the wrong type.
TEST(MoreMethods, EachGivesItsJsonNames) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> numbers;  // members that are numbers
        std::vector<std::string> point;    // members of each point that are numbers
    } cases[] = {
        {"variables design",
         {"design", "--variables", "--sigma", "unknown", "--aql", "0.01", "--alpha", "0.05",
          "--rql", "0.06", "--beta", "0.1"},
         {"n", "k", "pa_aql", "pa_rql", "p95", "p50", "p10"},
         {}},
        {"variables oc",
         {"oc", "--variables", "--sigma", "known", "-n", "15", "-k", "1.9", "-N", "200"},
         {"n", "k", "lot_size", "p50"},
         {"P", "PA", "AOQ", "ATI"}},
        {"sequential design",
         {"design", "--sequential", "--aql", "0.01", "--alpha", "0.05", "--rql", "0.06", "--beta",
          "0.1"},
         {"h1", "h2", "s", "truncation", "pa_aql", "pa_rql"},
         {}},
        {"sequential oc",
         {"oc", "--sequential", "--h1", "1.2", "--h2", "1.5", "-s", "0.03", "--truncate", "300",
          "--to", "0.1"},
         {"h1", "h2", "s", "truncation"},
         {"P", "PA", "ASN"}},
        {"csp1 design",
         {"design", "--csp1", "--aoql", "0.02", "-f", "0.1"},
         {"i", "f", "aoql", "aoql_at"},
         {}},
        {"csp1 oc",
         {"oc", "--csp1", "-i", "38", "-f", "0.1"},
         {"i", "f", "aoql", "aoql_at"},
         {"P", "PA", "AFI", "AOQ"}},
        {"chain",
         {"oc", "--chain", "2", "-n", "10", "-N", "100"},
         {"i", "n", "lot_size"},
         {"P", "PA", "AOQ", "ATI"}},
        {"skip-lot",
         {"oc", "--skip-lot", "-i", "4", "-f", "0.25", "-n", "20", "-c", "1"},
         {"i", "f", "n", "c", "p10"},
         {"P", "PA", "AFI"}},
        {"defects oc",
         {"oc", "--defects", "-n", "20", "-c", "3", "-N", "500", "--to", "2"},
         {"n", "c", "lot_size", "aoql", "aoql_at", "p95", "p50", "p10"},
         {"P", "PA", "AOQ", "ATI"}},
        {"defects design",
         {"design", "--defects", "--aql", "0.5", "--alpha", "0.05", "--rql", "3", "--beta", "0.1"},
         {"n", "c", "pa_aql", "pa_rql"},
         {}},
        {"posterior",
         {"posterior", "-n", "50", "-d", "2", "--beta-prior", "1,19", "-N", "1000", "--aql", "0.02",
          "--rql", "0.1", "--at-most", "0,10"},
         {"mean", "p_at_most_aql", "p_at_least_rql", "remaining_mean"},
         {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const Caught caught = Batch(args);
        // The assertion ends the whole test at the first command that fails, since there would be
        // no JSON to look into.
        ASSERT_EQ(caught.status, 0) << c.name << ": " << caught.err;
        const Json json = ReadAnswer(caught);
        for (const std::string& key : c.numbers)
            EXPECT_EQ(json[key].Type, Json::Kind::Number) << c.name << " " << key;
        // Designs and the posterior give no curve, so their point list is empty and this part is
        // left out for them.
        if (!c.point.empty()) {
            // Without this check an empty array would pass, because the loop below would have
            // nothing to look at.
            ASSERT_FALSE(json["points"].Items.empty()) << c.name;
            for (const Json& point : json["points"].Items) {
                for (const std::string& key : c.point)
                    EXPECT_EQ(point[key].Type, Json::Kind::Number) << c.name << " " << key;
            }
        }
    }
    // Without --aql, --rql and --at-most the posterior still gives both intervals as pairs, but
    // there is nothing to decide on, so the decision is null.
    const Json posterior = ReadAnswer(Batch(
        {"posterior", "-n", "50", "-d", "2", "--beta-prior", "1,19", "-N", "1000", "--json"}));
    EXPECT_EQ(posterior["interval"].Items.size(), 2u);
    EXPECT_EQ(posterior["remaining_interval"].Items.size(), 2u);
    EXPECT_TRUE(posterior["decision"].IsNull());
}

// Nonconformities per unit: the sample's count is Poisson with mean n u,
// so PA is e^-m (1 + m + m^2 / 2 + m^3 / 6) for c = 3, and the design is the
// least n whose c meets both points, u past 1 included.
TEST(MoreMethods, DefectsPerUnitArePoissonCountsOfTheSample) {
    const Json oc = ReadAnswer(Batch({"oc", "--defects", "-n", "20", "-c", "3", "--from", "0.1",
                                      "--to", "1.5", "--step", "0.7", "--json"}));
    // From 0.1 in steps of 0.7 the points are 0.1, 0.8 and 1.5, the last one included. The Poisson
    // means for 20 units are then 2, 16 and 30.
    ASSERT_EQ(oc["points"].Items.size(), 3u);
    for (const Json& point : oc["points"].Items) {
        const double m = 20 * point["P"].Number;
        EXPECT_NEAR(point["PA"].Number, std::exp(-m) * (1 + m + m * m / 2 + m * m * m / 6), 1e-14)
            << point["P"].Number;
    }
    const Json design = ReadAnswer(Batch({"design", "--defects", "--aql", "0.5", "--alpha", "0.05",
                                          "--rql", "3", "--beta", "0.1", "--json"}));
    // Sums the Poisson probabilities of 0 to c without factorials: the first term is e^-nu, and
    // each next one is the last times nu / (k + 1). For n = 2 and u = 0.5 the mean is 1 and the
    // terms start 0.368, 0.368, 0.184.
    const auto accept = [](long n, long c, double u) {
        double term = std::exp(-n * u), sum = 0;
        for (long k = 0; k <= c; ++k) {
            sum += term;
            term *= n * u / (k + 1);
        }
        return sum;
    };
    long wantN = 0, wantC = 0;
    // Trying n in rising order and stopping at the first success gives the least n. Here n = 1 and
    // n = 2 have no fitting c. With n = 3, c = 3 accepts only 0.934 at u = 0.5, but c = 4 accepts
    // 0.981 there and 0.055 at u = 3, so the answer is 3 and 4.
    for (long n = 1; n <= 100 && wantN == 0; ++n) {
        // A unit can have several defects, so c may be larger than n, as it is in the answer here,
        // and the search must not stop at n.
        for (long c = 0; c <= 10 * n; ++c) {
            if (accept(n, c, 0.5) >= 0.95 && accept(n, c, 3) <= 0.1) {
                wantN = n;
                wantC = c;
                break;
            }
        }
    }
    // If no plan had been found both wanted values would be 0, and the comparison with the design
    // would show it.
    EXPECT_EQ(design["n"].Number, wantN);
    EXPECT_EQ(design["c"].Number, wantC);
}

TEST(MoreMethods, DecideReadsTheMeasurements) {
    const std::string d = FreshDirectory();
    // The line with the hash sign is a comment and must not count as a measurement. The five
    // values sum to 50.4, which gives the mean of 10.08 expected below.
    WriteFile(d + "/widths.txt", "# widths\n10.1\n10.3\n9.8\n10.0\n10.2\n");
    const Caught accept =
        Batch({"decide", "--values", d + "/widths.txt", "--usl", "11", "-k", "1.9", "--json"});
    ASSERT_EQ(accept.status, 0) << accept.err;
    const Json json = ReadAnswer(accept);
    // The mean lies 0.92 below the upper limit and the standard deviation is near 0.2, so the
    // quality index is well above k = 1.9.
    EXPECT_EQ(json["decision"].Text, "accept");
    EXPECT_NEAR(json["mean"].Number, 10.08, 1e-12);
    for (const char* key : {"sd", "quality_index", "fraction_outside"})
        EXPECT_EQ(json[key].Type, Json::Kind::Number) << key;
    const Caught reject =
        Batch({"decide", "--values", d + "/widths.txt", "--lsl", "10", "-k", "1.9"});
    // The mean is only 0.08 above the lower limit, so the index falls below k and the lot is
    // rejected. A rejection is a valid answer, not an error, and the status stays 0.
    EXPECT_EQ(reject.status, 0);
    EXPECT_NE(reject.out.find("Reject: Q < k"), std::string::npos) << reject.out;
}

TEST(MoreMethods, BadInputIsRefusedWithAMessage) {
    const std::string d = FreshDirectory();
    // The bad word is on the second line, which is the line the message must name. The same file
    // serves the case without a limit, where the complaint must be about the missing limit and not
    // about the word.
    WriteFile(d + "/junk.txt", "10.1\nten\n");
    // Three equal values have a standard deviation of zero, and the quality index would divide by
    // it.
    WriteFile(d + "/same.txt", "3\n3\n3\n");
    const struct {
        const char* name;
        std::vector<std::string> args;
        // Part of the text on standard error. Some cases give just the option that must be named,
        // so the rest of the wording is free to change.
        const char* message;
    } cases[] = {
        {"variables without sigma", {"design", "--variables", "--aql", "0.01"}, "--sigma known"},
        {"variables sigma word",
         {"oc", "--variables", "--sigma", "maybe", "-n", "5", "-k", "1"},
         "expected known or unknown"},
        {"variables points reversed",
         {"design", "--variables", "--sigma", "known", "--aql", "0.1", "--alpha", "0.05", "--rql",
          "0.05", "--beta", "0.1"},
         "must be above --aql"},
        {"unknown sigma of one item",
         {"oc", "--variables", "--sigma", "unknown", "-n", "1", "-k", "1"},
         "-n"},
        {"decide without a limit",
         {"decide", "--values", d + "/junk.txt", "-k", "1"},
         "give one limit"},
        {"decide junk",
         {"decide", "--values", d + "/junk.txt", "--usl", "1", "-k", "1"},
         "line 2: 'ten' is not a number"},
        {"decide all alike",
         {"decide", "--values", d + "/same.txt", "--usl", "4", "-k", "1"},
         "every measurement is the same"},
        {"decide missing file",
         {"decide", "--values", d + "/none.txt", "--usl", "4", "-k", "1"},
         "cannot read the measurements file"},
        {"sequential half the risks",
         {"oc", "--sequential", "--aql", "0.01", "--alpha", "0.05"},
         "needs all of --aql, --alpha, --rql and --beta"},
        {"sequential both ways",
         {"oc", "--sequential", "--aql", "0.01", "--alpha", "0.05", "--rql", "0.06", "--beta",
          "0.1", "--h1", "1"},
         "give the plan one way"},
        {"csp1 without f", {"design", "--csp1", "--aoql", "0.02"}, "-f F"},
        {"two forms", {"oc", "--csp1", "--chain", "2", "-i", "3", "-f", "0.1"}, "give one of"},
        {"skip-lot c not below n",
         {"oc", "--skip-lot", "-i", "4", "-f", "0.25", "-n", "5", "-c", "5"},
         "-c"},
        {"posterior d beyond n", {"posterior", "-n", "5", "-d", "6", "--beta-prior", "1,1"}, "-d"},
        {"posterior bad prior",
         {"posterior", "-n", "5", "-d", "1", "--beta-prior", "1,0"},
         "expected A,B with A > 0 and B > 0"},
        {"posterior at-most without a lot",
         {"posterior", "-n", "5", "-d", "1", "--beta-prior", "1,1", "--at-most", "2"},
         "give -N"},
        {"posterior beta without rql",
         {"posterior", "-n", "5", "-d", "1", "--beta-prior", "1,1", "--beta", "0.1"},
         "give --rql too"},
    };
    for (const auto& c : cases) {
        const Caught caught = Batch(c.args);
        EXPECT_EQ(caught.status, 2) << c.name;
        EXPECT_NE(caught.err.find(c.message), std::string::npos) << c.name << ": " << caught.err;
        // A script that reads standard output must not find half an answer there when the command
        // is refused.
        EXPECT_EQ(caught.out, "") << c.name;
    }
}

}  // namespace
