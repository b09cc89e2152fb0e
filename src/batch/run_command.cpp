// korvelan-batch run: scenarios simulated as the S command does, with the
// report, the lot records as CSV, a JSON summary and the charts.
#include <ctime>

#include "batch/command_support.h"
#include "batch/json.h"
#include "batch/pictures.h"
#include "batch/simulate.h"

namespace batch {

std::string RunHelp() {
    return std::string(
               "Usage: korvelan-batch run [scenario options] [--report FILE] [--csv FILE]\n"
               "                          [--json] [--charts DIR]\n"
               "Simulates each scenario as the S command does after the D command, on the\n"
               "same engine; with several --scenario files each runs in turn in one process,\n"
               "the random numbers carrying on as in one interactive session.\n\n") +
           kScenarioOptionsHelp +
           "\nOutputs (by default a table of the results on stdout):\n"
           "  --report FILE   the report file's header and run block for each scenario, as the\n"
           "                  interactive program writes them\n"
           "  --csv FILE      the lot records: lot,TrueP,Sample,RestP,TakenT,SortCost,ZeroCost,\n"
           "                  SampCost in full precision (several scenarios: a first column\n"
           "                  'scenario')\n"
           "  --json          a JSON summary on stdout instead of the table (several\n"
           "                  scenarios: an array)\n"
           "  --charts DIR    chart-1.png, chart-2.png, chart-3.png as the interactive charts\n"
           "                  (several scenarios: scenario-K-chart-1.png ...); DIR is created\n"
           "  -h, --help      this text\n";
}

int RunCommand(const std::vector<std::string>& args, Streams io) {
    ScenarioCommandLine line;
    if (const int status = ReadScenarioCommand(
            args, "run",
            {{"report", 0, true}, {"csv", 0, true}, {"json", 0, false}, {"charts", 0, true}},
            RunHelp(), io, line);
        status >= 0) {
        return status;
    }
    const std::vector<ParsedOption>& parsed = line.Parsed;
    const std::vector<ScenarioSettings>& settings = line.Settings;
    const ParsedOption* charts = Last(parsed, "charts");
    const ParsedOption* report = Last(parsed, "report");
    const ParsedOption* csvOption = Last(parsed, "csv");
    const bool json = Has(parsed, "json");

    const bool several = settings.size() > 1;
    std::vector<engine::SamplingScenario> scenarios;
    for (const ScenarioSettings& one : settings) {
        scenarios.push_back(BuildAndNote(one, several, io.err));
        if (SeedFromClock(one)) NoteClockSeed(io.err, scenarios.back(), several ? one.source : "");
    }

    ReportGuard reportFile;
    if (report != nullptr && !reportFile.Open(report->value)) {
        return WriteError(io.err, "report", report->value);
    }
    OutputFile csv;
    if (csvOption != nullptr) {
        csv = OutputFile(std::fopen(csvOption->value.c_str(), "w"));
        if (!csv) return WriteError(io.err, "CSV file", csvOption->value);
        std::fputs(CsvHeader(several).c_str(), csv.Get());
    }

    if (charts != nullptr) WarnAboutFonts(io.err);

    json::Builder all(true);
    std::string single;
    for (size_t k = 0; k < scenarios.size(); ++k) {
        const RunSummary summary = SimulateScenario(scenarios[k], std::time(nullptr), csv.Get(),
                                                    several ? static_cast<int>(k + 1) : 0);
        if (charts != nullptr) {
            const std::string prefix = several ? "scenario-" + std::to_string(k + 1) + "-" : "";
            std::string why;
            if (!WriteRunCharts(charts->value, prefix, why)) {
                std::fprintf(io.err, "korvelan-batch: cannot write the charts: %s\n", why.c_str());
                return kFailure;
            }
        }
        if (json) {
            single = RunJson(summary);
            all.Add(single);
        } else {
            if (k > 0) std::fputc('\n', io.out);
            if (several)
                std::fprintf(io.out, "Scenario %zu: %s\n", k + 1, settings[k].source.c_str());
            PrintRunTable(io.out, summary);
        }
    }
    if (json) std::fprintf(io.out, "%s\n", several ? all.Text().c_str() : single.c_str());

    int status = kSuccess;
    if (!reportFile.Close()) status = WriteError(io.err, "report", report->value);
    if (FinishOutput(io) != kSuccess) status = kFailure;
    if (!csv.Close()) status = WriteError(io.err, "CSV file", csvOption->value);
    return status;
}

}  // namespace batch
