// korvelan-batch run: the command line read into a request, the scenarios
// simulated into a report (the lot records, the report file and the charts
// are written as each run ends, from the engine's state), and the report
// written as the table or JSON.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "batch/commands.h"
#include "batch/simulate.h"
#include "cli/option_result.h"
#include "engine/scenario.h"

namespace batch {

struct RunRequest {
    std::vector<engine::SamplingScenario> Scenarios;  // as normalised
    std::vector<std::string> Sources;                 // each one's scenario file, or empty
    std::vector<std::string> Notes;                   // what normalising said, for stderr
    std::string ReportPath, CsvPath, ChartsDir;       // empty: none
    bool Json = false;

    bool Several() const { return Scenarios.size() > 1; }
};

// Run with the request; Help; or Error with the usage error's message.
// `io.out` is the standard output that no output file may name.
cli::OptionResult ParseRunRequest(const std::vector<std::string>& args, Streams io,
                                  RunRequest& request, std::string& error);

struct RunReport {
    std::vector<RunSummary> Summaries;  // one per scenario, in order
    std::vector<std::string> Sources;
};

// Simulates every scenario in turn, the lot records to `csv` (may be null)
// and each run's charts into the request's directory; false when a chart
// could not be written (said on `err`), after every scenario has run.
bool ComputeRun(const RunRequest& request, std::FILE* csv, std::FILE* err, RunReport& report);

// The tables on stdout, one per scenario, or the JSON summary (an array for
// several scenarios).
std::string RunText(const RunReport& report);
std::string RunJsonText(const RunReport& report);

int RunCommand(const std::vector<std::string>& args, Streams io);
std::string RunHelp();
std::vector<cli::Option> RunOptions();

}  // namespace batch
