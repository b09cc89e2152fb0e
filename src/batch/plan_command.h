// korvelan-batch plan, in three steps that tests can take one by one: the
// command line read into a request, the plans computed into a report, and
// the report written as text, JSON or CSV.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/commands.h"
#include "cli/option_result.h"
#include "engine/scenario.h"
#include "sampling/double_plan.h"
#include "sampling/plan_finder.h"
#include "sampling/prior.h"
#include "sampling/verify.h"

namespace batch {

// What the expected costs are averaged over, as the report names it.
enum class PriorKind { Cycle, Csv, Beta };

struct PlanRequest {
    engine::SamplingScenario Scenario;  // as normalised
    std::vector<std::string> Notes;     // what normalising said, in order, for stderr
    int Top = 10;
    std::optional<int16_t> VerifyLots;  // --verify, as the run screen's rule made it
    bool Json = false;
    std::string CsvPath;    // empty: no CSV
    sampling::Prior Prior;  // the scenario's cycle unless --prior-csv or --beta-prior
    std::string PriorPath;  // --prior-csv
    bool Double = false;
};

// Run with the request; Help; or Error with the usage error's message (any
// notes said before it are in request.Notes).  `io.out` is the standard
// output that no output file may name.
cli::OptionResult ParsePlanRequest(const std::vector<std::string>& args, Streams io,
                                   PlanRequest& request, std::string& error);

struct PlanReport {
    engine::SamplingScenario Scenario;
    PriorKind Prior = PriorKind::Cycle;
    std::string PriorPath;
    int PriorRows = 0;
    size_t PriorFractions = 0;
    sampling::BetaPrior Beta;
    sampling::PlanSearch Search;
    bool Double = false;  // searched
    sampling::DoubleSearch Twice;
    int DoubleLimit = 0;
    std::optional<sampling::Verification> Verify;
};

// When zero inspection's expected cost rests on rare lots near P = 1: a
// beta prior whose E[P / Q] is this many times E[P], or a history whose
// largest fractions carry half of it with less than this weight.
inline constexpr double kConcentratedRatio = 10.0;
inline constexpr double kRareMass = 0.01;

// False with the reason when the verification run cannot be made.
bool ComputePlan(const PlanRequest& request, PlanReport& report, std::string& error);

// The table on stdout, the JSON object (one line), and the --csv file.
std::string PlanText(const PlanReport& report);
std::string PlanJson(const PlanReport& report);
std::string PlanCsv(const PlanReport& report);

int PlanCommand(const std::vector<std::string>& args, Streams io);
std::string PlanHelp();
std::vector<cli::Option> PlanOptions();

}  // namespace batch
