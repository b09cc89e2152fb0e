// The CSV and JSON outputs read back to exactly the engine's figures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "batch/batch_runner.h"
#include "batch/in_process.h"
#include "batch/mini_json.h"
#include "engine/generator.h"
#include "engine/replication.h"
#include "engine/statistics.h"

namespace {

using namespace batch_test;

// Commas inside quotes are not handled, which is enough for purely numeric rows. std::getline
// yields nothing after a final comma, so "1,2," gives two fields, not three, and an empty line
// gives none. A row whose last column is blank therefore fails the check for eight fields.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) fields.push_back(field);
    return fields;
}

// Text that holds no number reads as 0 without an error, so a garbled field shows up only where
// the expected figure is not 0.
double Number(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

// The batch runs inside this process, so the engine's own records, totals and statistics are still
// there afterwards and serve as the reference for both outputs.
TEST(BatchOutputs, CsvAndJsonReadBackToTheEnginesFigures) {
    // The generator is shared by the whole process. Resetting it first keeps the lots independent
    // of tests that ran before.
    engine::RestoreGenerator(engine::GeneratorState{});
    const std::string directory = FreshDirectory();
    const std::string csvPath = directory + "/lots.csv";
    const Caught run =
        Batch({"run", "--pmin", "0.05",  "--pmax", "0.2", "--lots-per-cycle", "3",  "-N",
               "15",  "-n",     "4",     "-c",     "0",   "--seed",           "11", "-r",
               "50",  "--csv",  csvPath, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // These references must be read before another batch runs in this process, as they show the
    // engine's current state and not a copy taken for this test.
    const engine::RecordTable& records = engine::Records();
    const engine::RunTotals& t = engine::Totals();
    const engine::RunStatistics& rates = engine::Statistics();

    std::istringstream csv(ReadFile(csvPath));
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ(line, "lot,TrueP,Sample,RestP,TakenT,SortCost,ZeroCost,SampCost");
    int lots = 0;
    while (std::getline(csv, line)) {
        const std::vector<std::string> f = Split(line);
        // Stops the test before f[7] is read from a row that is too short.
        ASSERT_EQ(f.size(), 8u) << line;
        // Rows are numbered from 1 and records from 0: the row that starts with "1" is checked
        // against records[0].
        const engine::ReplicationRecord& r = records[lots];
        EXPECT_EQ(std::atoi(f[0].c_str()), lots + 1);
        // The comparison has no tolerance: the CSV must carry enough digits for strtod to return
        // the very same double. Output rounded to, say, six digits would fail here.
        EXPECT_EQ(Number(f[1]), r.TrueP) << line;
        EXPECT_EQ(Number(f[2]), r.Sample) << line;
        EXPECT_EQ(Number(f[3]), r.RestP) << line;
        EXPECT_EQ(std::atoi(f[4].c_str()), r.TakenT) << line;
        EXPECT_EQ(Number(f[5]), r.SortCost) << line;
        EXPECT_EQ(Number(f[6]), r.ZeroCost) << line;
        EXPECT_EQ(Number(f[7]), r.SampCost) << line;
        ++lots;
    }
    // The loop checks only the rows it finds, so this count is what catches a file that stops
    // early.
    EXPECT_EQ(lots, 50);

    const std::optional<Json> json = JsonReader(run.out).Read();
    ASSERT_TRUE(json) << run.out;
    const Json& j = *json;
    const Json& s = j["scenario"];
    EXPECT_EQ(s["pmin"].Number, 0.05);
    EXPECT_EQ(s["pmax"].Number, 0.2);
    EXPECT_EQ(s["lots_per_cycle"].Number, 3);
    EXPECT_EQ(s["lot_size"].Number, 15);
    EXPECT_EQ(s["sample_size"].Number, 4);
    EXPECT_EQ(s["accept"].Number, 0);
    // The command line gave 11, but the scenario holds the seed as a negative number, and the JSON
    // reports that stored value.
    EXPECT_EQ(s["seed"].Number, -11);
    EXPECT_EQ(j["replications_performed"].Number, 50);
    // Pairs each JSON group with the engine fields it must equal. The Sum fields are compared with
    // the averages as they stand, with no division by the 50 lots, so the test relies on the
    // engine having already turned them into averages by the end of the run.
    const struct {
        const char* group;
        double sort, sampling, zero;
    } groups[] = {{"averages", t.SortSum, t.SampSum, t.ZeroSum},
                  {"maxima", t.SortMax, t.SampMax, t.ZeroMax},
                  {"minima", t.SortMin, t.SampMin, t.ZeroMin},
                  {"expected_averages", t.SortExpSum, t.SampExpSum, t.ZeroExpSum}};
    for (const auto& g : groups) {
        EXPECT_EQ(j[g.group]["sort"].Number, g.sort) << g.group;
        EXPECT_EQ(j[g.group]["sampling"].Number, g.sampling) << g.group;
        EXPECT_EQ(j[g.group]["zero"].Number, g.zero) << g.group;
    }
    EXPECT_EQ(j["rates"]["mean_sample"].Number, rates.MeanSample);
    EXPECT_EQ(j["rates"]["mean_remainder"].Number, rates.MeanRestP);
    // Without a defined correlation the JSON holds null and the next comparison would mean
    // nothing, so the scenario has to produce one.
    ASSERT_TRUE(rates.CorrelationDefined);
    EXPECT_EQ(j["rates"]["correlation"].Number, rates.SampleRestCorrelation);
}

// Samples of one item at P = 0.01 find nothing in 50 lots: the correlation
// has no value and the JSON says null.
TEST(BatchOutputs, UndefinedCorrelationIsNull) {
    // The outcome depends on the random sequence: at P = 0.01, fifty samples of one item all come
    // out clean with a chance of only about 0.99^50 = 0.61. The reset and the fixed seed make it
    // repeatable.
    engine::RestoreGenerator(engine::GeneratorState{});
    const Caught run = Batch({"run", "--pmin", "0.01", "--pmax", "0.01", "-N", "10", "-n", "1",
                              "-c", "0", "--seed", "5", "-r", "50", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Confirms the precondition first: if the samples did find something, the null check below
    // would test the wrong case.
    ASSERT_FALSE(engine::Statistics().CorrelationDefined);
    const std::optional<Json> json = JsonReader(run.out).Read();
    ASSERT_TRUE(json) << run.out;
    EXPECT_EQ((*json)["rates"]["correlation"].Type, Json::Kind::Null) << run.out;
    EXPECT_EQ((*json)["rates"]["mean_sample"].Number, 0.0);
}

// Several scenarios: one CSV with a scenario column, a JSON array in order.
TEST(BatchOutputs, SeveralScenariosAreNumbered) {
    // The two files differ in their replications, 50 and 60, so a swapped order or a scenario run
    // twice shows in the counts.
    const std::string directory = FreshDirectory();
    WriteFile(directory + "/a.txt", "replications = 50\nseed = 1\n");
    WriteFile(directory + "/b.txt", "replications = 60\nseed = 2\n");
    const std::string csvPath = directory + "/lots.csv";
    const Caught run = Batch({"run", "--scenario", directory + "/a.txt", "--scenario",
                              directory + "/b.txt", "-N", "12", "--csv", csvPath, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::optional<Json> json = JsonReader(run.out).Read();
    ASSERT_TRUE(json) << run.out;
    ASSERT_EQ(json->Items.size(), 2u);
    EXPECT_EQ(json->Items[0]["replications_performed"].Number, 50);
    EXPECT_EQ(json->Items[1]["replications_performed"].Number, 60);
    EXPECT_EQ(json->Items[1]["scenario"]["lot_size"].Number, 12);  // the command line's
    const std::string csv = ReadFile(csvPath);
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // header begins with the scenario column.
    EXPECT_EQ(csv.rfind("scenario,lot,TrueP,", 0), 0u);
    // The leading newline ties the match to the start of a row. Lot numbers restart with each
    // scenario: the second ends at 2,60, whereas numbering carried on from the first would run
    // from 51 to 110 and contain 2,61.
    EXPECT_NE(csv.find("\n1,50,"), std::string::npos);
    EXPECT_NE(csv.find("\n2,60,"), std::string::npos);
    EXPECT_EQ(csv.find("\n2,61,"), std::string::npos);
}

}  // namespace

namespace {

using namespace batch_test;

// plan --json: the fields the summary promises, in full precision, the plans
// best first, and the verification block.
TEST(BatchOutputs, PlanJson) {
    const Caught plan = Batch({"plan", "--pmin", "0.05", "--pmax", "0.45", "-N", "60", "--top", "4",
                               "--verify", "100", "--seed", "3", "--json"});
    ASSERT_EQ(plan.status, 0) << plan.err;
    const std::optional<Json> json = JsonReader(plan.out).Read();
    ASSERT_TRUE(json) << plan.out;
    const Json& j = *json;
    // K1/K2 from the default costs, since no option sets them.
    EXPECT_EQ(j["break_even"].Number, 0.25);
    EXPECT_EQ(j["scenario"]["lot_size"].Number, 60);
    // The fractions swing evenly around 0.25, but division by 1 - P gives the bad lots more
    // weight: -0.2/0.95 = -0.21 at P = 0.05 against 0.2/0.55 = 0.36 at P = 0.45. Accepting
    // everything is therefore dearer than sorting.
    EXPECT_GT(j["zero_cost"].Number, j["sort_cost"].Number);
    ASSERT_EQ(j["plans"].Items.size(), 4u);
    // Equal neighbours are allowed, as plans can tie.
    for (size_t k = 1; k < 4; ++k)
        EXPECT_LE(j["plans"].Items[k - 1]["expected_cost"].Number,
                  j["plans"].Items[k]["expected_cost"].Number);
    // Sorting is the cheaper extreme here, so beating it means beating both.
    EXPECT_LT(j["plans"].Items[0]["expected_cost"].Number, j["sort_cost"].Number);
    EXPECT_EQ(j["verify"]["lots"].Number, 100);
    EXPECT_EQ(j["verify"]["seed"].Number, -3);
    EXPECT_GT(j["verify"]["sampling"]["standard_error"].Number, 0.0);
}

}  // namespace
