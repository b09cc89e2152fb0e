// korvelan-batch run: scenarios simulated as the S command does, with the
// report, the lot records as CSV, a JSON summary and the charts.
#include "batch/run_command.h"

#include <cstdlib>
#include <ctime>

#include "batch/command_support.h"
#include "batch/json.h"
#include "batch/pictures.h"
#include "cli/printable.h"

namespace batch {

namespace {

enum class RunOption { Report = kOwnIds, Csv, Json, Charts, Help = kHelpId };

// clang-format off
constexpr cli::Option kRunOptions[] = {
    {.Name = "report", .Value = "FILE",
     .Help = "the report file's header and run block for each scenario, as the\n"
             "interactive program writes them",
     .Id = cli::IdOf(RunOption::Report)},
    {.Name = "csv", .Value = "FILE",
     .Help = "the lot records: lot,TrueP,Sample,RestP,TakenT,SortCost,ZeroCost,\n"
             "SampCost in full precision (several scenarios: a first column\n"
             "'scenario')",
     .Id = cli::IdOf(RunOption::Csv)},
    {.Name = "json",
     .Help = "a JSON summary on stdout instead of the table (several\n"
             "scenarios: an array)",
     .Id = cli::IdOf(RunOption::Json)},
    {.Name = "charts", .Value = "DIR",
     .Help = "chart-1.png, chart-2.png, chart-3.png as the interactive charts\n"
             "(several scenarios: scenario-K-chart-1.png ...); DIR is created",
     .Id = cli::IdOf(RunOption::Charts)},
    kHelpOption,
};
// clang-format on

// The name WriteRunCharts gives a chart.
std::string ChartPath(const std::string& directory, const std::string& prefix, int number) {
    // The clash check and the test of each target both rely on this name, so it has to match what
    // is really written: "out", "scenario-2-" and 1 give out/scenario-2-chart-1.png.
    return directory + "/" + prefix + "chart-" + std::to_string(number) + ".png";
}

// The index counts from 0 and the file names from 1. A single scenario gets no prefix, so its
// first chart is plain chart-1.png.
std::string ChartPrefix(bool several, size_t index) {
    return several ? "scenario-" + std::to_string(index + 1) + "-" : "";
}

// Draws and writes the three charts of the run just made; false once the
// failure is said.
bool WriteCharts(const std::string& directory, const std::string& prefix, std::FILE* err) {
    // All three targets are checked before the first chart is written, so one that cannot be
    // written stops the whole set.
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

std::vector<cli::Option> RunOptions() {
    return Joined(ScenarioOptions(), kRunOptions);
}

// Turns the command line into a request and writes no output. The request is complete only when
// Run is returned; Error comes with its message in error.
cli::OptionResult ParseRunRequest(const std::vector<std::string>& args, Streams io,
                                  RunRequest& request, std::string& error) {
    using enum cli::OptionResult;
    ScenarioCommandLine scenarioLine;
    if (const cli::OptionResult read = ReadScenarioCommand(args, kRunOptions, scenarioLine, error);
        read != Run) {
        return read;
    }
    const cli::CommandLine& line = scenarioLine.Line;
    const std::vector<ScenarioSettings>& settings = scenarioLine.Settings;
    const bool several = settings.size() > 1;
    // Path refers into the request. An option not given leaves its path empty, which the rest of
    // the command takes as not asked for.
    const struct {
        RunOption Option;
        std::string& Path;
    } paths[] = {{RunOption::Charts, request.ChartsDir},
                 {RunOption::Report, request.ReportPath},
                 {RunOption::Csv, request.CsvPath}};
    for (const auto& path : paths) {
        if (const cli::Given* o = line.Find(path.Option); o != nullptr) path.Path = o->Value;
    }
    request.Json = line.Has(RunOption::Json);

    std::vector<NamedFile> files = ScenarioCommandFiles(line, io);
    if (!request.ReportPath.empty()) files.push_back({"--report", request.ReportPath});
    if (!request.CsvPath.empty()) files.push_back({"--csv", request.CsvPath});
    // Each scenario adds three names, so two scenarios put six charts into the clash check.
    // Without --charts the loop never starts.
    for (size_t k = 0; !request.ChartsDir.empty() && k < settings.size(); ++k) {
        for (int number = 1; number <= 3; ++number) {
            files.push_back(
                {"--charts", ChartPath(request.ChartsDir, ChartPrefix(several, k), number)});
        }
    }
    if (error = SameFileError(files); !error.empty()) return Error;

    for (const ScenarioSettings& one : settings) {
        // Scenarios and Sources grow together, so one index serves both; RunText later looks up a
        // summary's source that way.
        request.Scenarios.push_back(BuildAndNote(one, several, request.Notes));
        request.Sources.push_back(one.Source);
        // The note is made from the scenario just stored, so this has to follow the push above.
        if (SeedFromClock(one)) {
            request.Notes.push_back(
                ClockSeedNote(request.Scenarios.back(), several ? one.Source : ""));
        }
    }
    return Run;
}

// Runs the scenarios in the order given and adds one summary for each. The result speaks of the
// charts only.
bool ComputeRun(const RunRequest& request, std::FILE* csv, std::FILE* err, RunReport& report) {
    // A chart that cannot be written is said and fails the command, but the
    // other outputs are still written whole.
    bool charted = true;
    const bool several = request.Several();
    report.Sources = request.Sources;
    for (size_t k = 0; k < request.Scenarios.size(); ++k) {
        // Scenario numbers count from 1 in the CSV; 0 marks a single scenario, whose records have
        // no scenario column.
        report.Summaries.push_back(SimulateScenario(request.Scenarios[k], std::time(nullptr), csv,
                                                    several ? static_cast<int>(k + 1) : 0));
        // The charts show the run just made and are not drawn from the summary, so they must be
        // written before the next scenario is simulated.
        if (!request.ChartsDir.empty() &&
            !WriteCharts(request.ChartsDir, ChartPrefix(several, k), err)) {
            charted = false;
        }
    }
    return charted;
}

// PrintRunTable writes to a FILE, so a memory stream collects the tables into one string.
std::string RunText(const RunReport& report) {
    const bool several = report.Summaries.size() > 1;
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    if (out == nullptr) return "";
    for (size_t k = 0; k < report.Summaries.size(); ++k) {
        if (k > 0) std::fputc('\n', out);
        if (several) {
            std::fprintf(out, "Scenario %zu: %s\n", k + 1,
                         cli::Printable(report.Sources[k]).c_str());
        }
        PrintRunTable(out, report.Summaries[k]);
    }
    // The buffer and its size are final only once the stream is closed, and the buffer then
    // belongs to this function: close, copy, free, in that order.
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

std::string RunJsonText(const RunReport& report) {
    // One scenario gives a bare object, several give an array with one object each.
    if (report.Summaries.size() == 1) return RunJson(report.Summaries[0]) + "\n";
    json::Builder all(true);
    for (const RunSummary& summary : report.Summaries) all.Add(RunJson(summary));
    return all.Text() + "\n";
}

int RunCommand(const std::vector<std::string>& args, Streams io) {
    RunRequest request;
    // A status of 0 or more means the command is already over; a negative one means the request is
    // ready to run.
    if (const int status = ReadRequest(ParseRunRequest, args, "run", RunHelp, io, request);
        status >= 0) {
        return status;
    }
    // The report and the CSV are opened before the simulation starts, so a path that cannot be
    // written ends the command before any work is done.
    ReportGuard reportFile;
    if (!request.ReportPath.empty() && !reportFile.Open(request.ReportPath)) {
        return WriteError(io.err, "report", request.ReportPath);
    }
    OutputFile csv;
    if (!request.CsvPath.empty()) {
        csv = OutputFile(platform::CreateOutputFile(request.CsvPath));
        if (!csv) return WriteError(io.err, "CSV file", request.CsvPath);
        // The header has to go in now, because the simulation adds its records to the same stream.
        // Its scenario column depends on the same test as the records' numbers.
        std::fputs(CsvHeader(request.Several()).c_str(), csv.Get());
    }
    if (!request.ChartsDir.empty()) WarnAboutFonts(io.err);

    RunReport report;
    // A chart failure sets the exit status but does not stop the results from being printed below.
    int status = ComputeRun(request, csv.Get(), io.err, report) ? kSuccess : kFailure;
    std::fputs(request.Json ? RunJsonText(report).c_str() : RunText(report).c_str(), io.out);

    // All three are finished even when an earlier one fails. Each step can only turn the status
    // into a failure, so a chart failure from above is not lost when the files close well.
    if (!reportFile.Close()) status = WriteError(io.err, "report", request.ReportPath);
    if (FinishOutput(io) != kSuccess) status = kFailure;
    if (!csv.Close()) status = WriteError(io.err, "CSV file", request.CsvPath);
    return status;
}

}  // namespace batch
