// design --stages as a script sees it: the plan as lists of one number per
// stage, the status of a design no plan meets, and bad input refused.
#include <gtest/gtest.h>

#include "batch/batch_runner.h"
#include "batch/in_process.h"
#include "batch/mini_json.h"

namespace {

using namespace batch_test;

// Both outcomes of a design go through the same shape checks: status 0 for a plan that meets both
// risk points and status 1 for the closest one, which is still written out in full. The figures
// are then judged by the status.
TEST(StagesDesign, JsonListsOneNumberPerStage) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        int stages, status;
    } cases[] = {
        {"double", {"--stages", "2", "-N", "1000"}, 2, 0},
        {"seven hypergeometric",
         {"--stages", "7", "-N", "1000", "--distribution", "hypergeometric"},
         7,
         0},
        {"triple poisson", {"--stages", "3", "--distribution", "poisson"}, 3, 0},
        // Too small a lot: the closest plan, status 1.
        {"lot of 40", {"--stages", "2", "-N", "40"}, 2, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"design", "--aql", "0.05",   "--alpha", "0.05",
                                         "--rql",  "0.15",  "--beta", "0.1",     "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Caught caught = Batch(args);
        // The status is asserted, as the output of a refused command could not be read as a plan.
        // A failure here ends the whole test, so the rows after it are not run.
        ASSERT_EQ(caught.status, c.status) << c.name << ": " << caught.err;
        const std::optional<Json> read = JsonReader(caught.out).Read();
        ASSERT_TRUE(read.has_value()) << c.name << ": " << caught.out;
        const Json& json = *read;
        EXPECT_EQ(json["design"].Text, "two-point") << c.name;
        EXPECT_EQ(json["stages"].Number, c.stages) << c.name;
        EXPECT_EQ(json["met"].Type, Json::Kind::Bool) << c.name;
        for (const char* key : {"n", "c", "r"}) {
            // The length is asserted before the lists are used further down, where back() needs at
            // least one item.
            ASSERT_EQ(json[key].Items.size(), static_cast<size_t>(c.stages))
                << c.name << " " << key;
            for (const Json& item : json[key].Items)
                EXPECT_EQ(item.Type, Json::Kind::Number) << c.name << " " << key;
        }
        // The last stage cannot ask for another sample, so its two numbers must leave no gap: if
        // the last c is 4, 4 defectives accept the lot and the last r of 5 rejects it.
        EXPECT_EQ(json["r"].Items.back().Number, json["c"].Items.back().Number + 1) << c.name;
        for (const char* key : {"pa_aql", "pa_rql", "asn_aql", "asn_rql"})
            EXPECT_EQ(json[key].Type, Json::Kind::Number) << c.name << " " << key;
        // The limits restate the options above: 0.95 is 1 - alpha with alpha 0.05, and 0.1 is
        // beta. They change together with those options.
        if (c.status == 0) {
            EXPECT_GE(json["pa_aql"].Number, 0.95) << c.name;
            EXPECT_LE(json["pa_rql"].Number, 0.1) << c.name;
            // Fewer items on average than the single plan of the same points.
            EXPECT_LT(json["asn_aql"].Number, json["single_n"].Number) << c.name;
        } else {
            // The lot of 40 is the row that gets here, and the point it fails is expected by name.
            EXPECT_NE(json["missed"].Text.find("the RQL point"), std::string::npos) << c.name;
        }
    }
}

// The same lot of 40 as in the JSON test, now as text. The closest plan and what was searched go
// to the output, the short failure message to the error stream, and status 1 tells a script that
// the plan falls short.
TEST(StagesDesign, TextSaysWhatWasSearchedAndMissed) {
    const Caught caught = Batch({"design", "--stages", "2", "--aql", "0.05", "--alpha", "0.05",
                                 "--rql", "0.15", "--beta", "0.1", "-N", "40"});
    EXPECT_EQ(caught.status, 1);
    for (const char* text : {"No plan of the space meets this", "It misses the RQL point",
                             "stage  sample  cumulative  accept  reject", "Searched: 2 stages"})
        EXPECT_NE(caught.out.find(text), std::string::npos) << text << "\n" << caught.out;
    EXPECT_NE(caught.err.find("no 2-stage plan"), std::string::npos) << caught.err;
}

TEST(StagesDesign, BadInputIsRefusedWithAMessage) {
    // These risk points are accepted in the tests above, so a refusal in the loop must come from
    // the options a row adds.
    const std::vector<std::string> risks = {"--aql", "0.05", "--alpha", "0.05",
                                            "--rql", "0.15", "--beta",  "0.1"};
    // The limits sit right next to valid input: 1 and 8 stages are refused while 2 and 7 work
    // above, and 3 items are too few for 3 stages. With N = 5 the AQL of 0.05 is 0.25 of an item,
    // below the half.
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"one stage", {"--stages", "1"}, "--stages"},
        {"eight stages", {"--stages", "8"}, "--stages"},
        {"no number", {"--stages", "two"}, "--stages"},
        {"hypergeometric without a lot",
         {"--stages", "2", "--distribution", "hypergeometric"},
         "needs the lot size"},
        {"lot below the stages", {"--stages", "3", "-N", "3"}, "-N"},
        {"a risk point under half an item",
         {"--stages", "2", "-N", "5", "--distribution", "hypergeometric"},
         "less than half an item"},
        {"an option of another design",
         {"--stages", "2", "--process-average", "0.01"},
         "process-average"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"design"};
        args.insert(args.end(), risks.begin(), risks.end());
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Caught caught = Batch(args);
        // Status 2 keeps refused input apart from status 1, a search that ran and met nothing. The
        // output must then stay empty, so a script has no partial plan to read.
        EXPECT_EQ(caught.status, 2) << c.name;
        EXPECT_NE(caught.err.find(c.message), std::string::npos) << c.name << ": " << caught.err;
        EXPECT_EQ(caught.out, "") << c.name;
    }
    // The remaining cases change the risk points themselves, so they cannot share the loop's fixed
    // ones.
    const Caught missing = Batch({"design", "--stages", "2", "--aql", "0.05", "--alpha", "0.05"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("needs --rql"), std::string::npos) << missing.err;
    // An RQL of 0.055 is so near the AQL of 0.05 that even the single plan needs an accept number
    // of 898. That is refused as input, status 2, and not reported as a missed search.
    const Caught close = Batch({"design", "--stages", "2", "--aql", "0.05", "--alpha", "0.05",
                                "--rql", "0.055", "--beta", "0.1"});
    EXPECT_EQ(close.status, 2);
    EXPECT_NE(close.err.find("the single plan needs c = 898"), std::string::npos) << close.err;
    const Caught reversed = Batch({"design", "--stages", "2", "--aql", "0.2", "--alpha", "0.05",
                                   "--rql", "0.1", "--beta", "0.1"});
    EXPECT_EQ(reversed.status, 2);
    EXPECT_NE(reversed.err.find("must be above --aql"), std::string::npos) << reversed.err;
}

}  // namespace
