// korvelan-batch run: scenarios simulated as the S command does, with the
// report, the lot records as CSV, a JSON summary and the charts.
#include <ctime>

#include "batch/command_support.h"
#include "batch/json.h"
#include "batch/pictures.h"
#include "batch/simulate.h"
#include "cli/printable.h"

namespace batch {

namespace {

// clang-format off
constexpr cli::Option kRunOptions[] = {
    {.Name = "report", .Value = "FILE",
     .Help = "the report file's header and run block for each scenario, as the\n"
             "interactive program writes them"},
    {.Name = "csv", .Value = "FILE",
     .Help = "the lot records: lot,TrueP,Sample,RestP,TakenT,SortCost,ZeroCost,\n"
             "SampCost in full precision (several scenarios: a first column\n"
             "'scenario')"},
    {.Name = "json",
     .Help = "a JSON summary on stdout instead of the table (several\n"
             "scenarios: an array)"},
    {.Name = "charts", .Value = "DIR",
     .Help = "chart-1.png, chart-2.png, chart-3.png as the interactive charts\n"
             "(several scenarios: scenario-K-chart-1.png ...); DIR is created"},
    kHelpOption,
};
// clang-format on

// The name WriteRunCharts gives a chart.
std::string ChartPath(const std::string& directory, const std::string& prefix, int number) {
    return directory + "/" + prefix + "chart-" + std::to_string(number) + ".png";
}

std::string ChartPrefix(bool several, size_t index) {
    return several ? "scenario-" + std::to_string(index + 1) + "-" : "";
}

// Draws and writes the three charts of the run just made; false once the
// failure is said.
bool WriteCharts(const std::string& directory, const std::string& prefix, std::FILE* err) {
    for (int number = 1; number <= 3; ++number) {
        const std::string path = ChartPath(directory, prefix, number);
        if (PictureTarget target; !target.Check(path)) {
            WriteError(err, "chart", path);
            return false;
        }
    }
    std::string why;
    if (WriteRunCharts(directory, prefix, why)) return true;
    std::fprintf(err, "korvelan-batch: cannot write the charts: %s\n", cli::Printable(why).c_str());
    return false;
}

}  // namespace

std::string RunHelp() {
    return "Usage: korvelan-batch run [scenario options] [--report FILE] [--csv FILE]\n"
           "                          [--json] [--charts DIR]\n"
           "Simulates each scenario as the S command does after the D command, on the\n"
           "same engine; with several --scenario files each runs in turn in one process,\n"
           "the random numbers carrying on as in one interactive session.\n\n" +
           ScenarioOptionsHelp() + "\nOutputs (by default a table of the results on stdout):\n" +
           cli::HelpLines(kRunOptions, 18);
}

int RunCommand(const std::vector<std::string>& args, Streams io) {
    ScenarioCommandLine line;
    if (const int status = ReadScenarioCommand(args, "run", kRunOptions, RunHelp(), io, line);
        status >= 0) {
        return status;
    }
    const std::vector<ScenarioSettings>& settings = line.Settings;
    const cli::Given* charts = line.Line.Find("charts");
    const cli::Given* report = line.Line.Find("report");
    const cli::Given* csvOption = line.Line.Find("csv");
    const bool json = line.Line.Has("json");
    const bool several = settings.size() > 1;

    std::vector<NamedFile> files{StandardOutput(io)};
    for (const std::string& file : line.Line.All("scenario")) {
        files.push_back({"--scenario", file, false});
    }
    if (report != nullptr) files.push_back({"--report", report->Value});
    if (csvOption != nullptr) files.push_back({"--csv", csvOption->Value});
    for (size_t k = 0; charts != nullptr && k < settings.size(); ++k) {
        for (int number = 1; number <= 3; ++number) {
            files.push_back(
                {"--charts", ChartPath(charts->Value, ChartPrefix(several, k), number)});
        }
    }
    if (const std::string clash = SameFileError(files); !clash.empty()) {
        return UsageError(io.err, "run", clash);
    }

    std::vector<engine::SamplingScenario> scenarios;
    for (const ScenarioSettings& one : settings) {
        scenarios.push_back(BuildAndNote(one, several, io.err));
        if (SeedFromClock(one)) NoteClockSeed(io.err, scenarios.back(), several ? one.Source : "");
    }

    ReportGuard reportFile;
    if (report != nullptr && !reportFile.Open(report->Value)) {
        return WriteError(io.err, "report", report->Value);
    }
    OutputFile csv;
    if (csvOption != nullptr) {
        csv = OutputFile(platform::CreateOutputFile(csvOption->Value));
        if (!csv) return WriteError(io.err, "CSV file", csvOption->Value);
        std::fputs(CsvHeader(several).c_str(), csv.Get());
    }

    if (charts != nullptr) WarnAboutFonts(io.err);

    // A chart that cannot be written is said and fails the command, but the
    // other outputs are still written whole.
    int status = kSuccess;
    json::Builder all(true);
    std::string single;
    for (size_t k = 0; k < scenarios.size(); ++k) {
        const RunSummary summary = SimulateScenario(scenarios[k], std::time(nullptr), csv.Get(),
                                                    several ? static_cast<int>(k + 1) : 0);
        if (charts != nullptr && !WriteCharts(charts->Value, ChartPrefix(several, k), io.err)) {
            status = kFailure;
        }
        if (json) {
            single = RunJson(summary);
            all.Add(single);
        } else {
            if (k > 0) std::fputc('\n', io.out);
            if (several)
                std::fprintf(io.out, "Scenario %zu: %s\n", k + 1,
                             cli::Printable(settings[k].Source).c_str());
            PrintRunTable(io.out, summary);
        }
    }
    if (json) std::fprintf(io.out, "%s\n", several ? all.Text().c_str() : single.c_str());

    if (!reportFile.Close()) status = WriteError(io.err, "report", report->Value);
    if (FinishOutput(io) != kSuccess) status = kFailure;
    if (!csv.Close()) status = WriteError(io.err, "CSV file", csvOption->Value);
    return status;
}

}  // namespace batch
