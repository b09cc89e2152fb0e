#include "batch/commands.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "batch/cli.h"
#include "batch/json.h"
#include "batch/oc_curve.h"
#include "batch/pictures.h"
#include "batch/plan_finder.h"
#include "batch/simulate.h"
#include "frontend/report.h"

namespace batch {

namespace {

constexpr long kTopLimit = 1000;

bool Has(const std::vector<ParsedOption>& parsed, const char* name) {
    for (const ParsedOption& p : parsed) {
        if (std::strcmp(p.spec->longName, name) == 0) return true;
    }
    return false;
}

// The last value given for an option, or null.
const ParsedOption* Last(const std::vector<ParsedOption>& parsed, const char* name) {
    const ParsedOption* found = nullptr;
    for (const ParsedOption& p : parsed) {
        if (std::strcmp(p.spec->longName, name) == 0) found = &p;
    }
    return found;
}

std::vector<OptionSpec> With(std::vector<OptionSpec> specs, std::vector<OptionSpec> more) {
    specs.insert(specs.end(), more.begin(), more.end());
    specs.push_back({"help", 'h', false});
    return specs;
}

int WriteError(std::FILE* err, const std::string& what, const std::string& path) {
    std::fprintf(err, "korvelan-batch: cannot write %s '%s': %s\n", what.c_str(), path.c_str(),
                 std::strerror(errno));
    return kFailure;
}

// Closes a stream and says whether everything written reached the file.
bool CloseChecked(std::FILE* f) {
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

void NoteClockSeed(std::FILE* err, const engine::SamplingScenario& s, const std::string& source) {
    const int repeat = s.StartupSeed == -32768 ? 32768 : -s.StartupSeed;
    std::fprintf(err,
                 "korvelan-batch: %s%sseed from the clock: equivalent start-up seed %d "
                 "(--seed %d repeats it)\n",
                 source.c_str(), source.empty() ? "" : ": ", s.StartupSeed, repeat);
}

// Standard output may be a full disk or a closed pipe: say so, status 1.
int FinishOutput(Streams io) {
    if (std::fflush(io.out) == 0 && std::ferror(io.out) == 0) return kSuccess;
    std::fprintf(io.err, "korvelan-batch: cannot write standard output: %s\n",
                 std::strerror(errno));
    return kFailure;
}

// Without the console fonts the chart titles come out as boxes.
void WarnAboutFonts(std::FILE* err) {
    if (const std::string warning = FontWarning(); !warning.empty()) {
        std::fprintf(err, "korvelan-batch: %s\n", warning.c_str());
    }
}

// What a scenario command has read from its command line.
struct ScenarioCommandLine {
    std::vector<OptionSpec> specs;  // what `parsed` points into
    std::vector<ParsedOption> parsed;
    std::vector<ScenarioSettings> settings;
};

// Reads the options of a scenario command (`more` beside the scenario
// options) and loads its scenarios.  Returns -1 when the command goes on,
// otherwise the status to end with (help shown, or a usage error said).
int ReadScenarioCommand(const std::vector<std::string>& args, const char* command,
                        std::vector<OptionSpec> more, const std::string& help, Streams io,
                        ScenarioCommandLine& line) {
    line.specs = With(ScenarioOptionSpecs(), std::move(more));
    std::string error;
    if (!ParseOptions(args, line.specs, line.parsed, error)) return UsageError(io.err, command, error);
    if (Has(line.parsed, "help")) {
        std::fputs(help.c_str(), io.out);
        return kSuccess;
    }
    ScenarioSettings overrides;
    std::vector<std::string> files;
    if (!TakeScenarioOptions(line.parsed, overrides, files, error) ||
        !LoadScenarios(files, overrides, line.settings, error)) {
        return UsageError(io.err, command, error);
    }
    return -1;
}

}  // namespace

int RunCommand(const std::vector<std::string>& args, Streams io) {
    ScenarioCommandLine line;
    if (const int status = ReadScenarioCommand(
            args, "run",
            {{"report", 0, true}, {"csv", 0, true}, {"json", 0, false}, {"charts", 0, true}},
            RunHelp(), io, line);
        status >= 0) {
        return status;
    }
    const std::vector<ParsedOption>& parsed = line.parsed;
    const std::vector<ScenarioSettings>& settings = line.settings;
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

    if (report != nullptr && !frontend::OpenReport(report->value.c_str())) {
        return WriteError(io.err, "report", report->value);
    }
    std::FILE* csv = nullptr;
    if (csvOption != nullptr) {
        csv = std::fopen(csvOption->value.c_str(), "w");
        if (csv == nullptr) {
            const int status = WriteError(io.err, "CSV file", csvOption->value);
            frontend::CloseReport();
            return status;
        }
        std::fputs(CsvHeader(several).c_str(), csv);
    }

    if (charts != nullptr) WarnAboutFonts(io.err);

    json::Builder all(true);
    std::string single;
    for (size_t k = 0; k < scenarios.size(); ++k) {
        const RunSummary summary = SimulateScenario(scenarios[k], std::time(nullptr), csv,
                                                    several ? static_cast<int>(k + 1) : 0);
        if (charts != nullptr) {
            const std::string prefix = several ? "scenario-" + std::to_string(k + 1) + "-" : "";
            std::string why;
            if (!WriteRunCharts(charts->value, prefix, why)) {
                std::fprintf(io.err, "korvelan-batch: cannot write the charts: %s\n", why.c_str());
                frontend::CloseReport();
                if (csv != nullptr) std::fclose(csv);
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
    if (report != nullptr) {
        frontend::CloseReport();
        if (frontend::ReportWriteError() != 0) {
            errno = frontend::ReportWriteError();
            status = WriteError(io.err, "report", report->value);
        }
    }
    if (FinishOutput(io) != kSuccess) status = kFailure;
    if (csv != nullptr && !CloseChecked(csv))
        status = WriteError(io.err, "CSV file", csvOption->value);
    return status;
}

int PlanCommand(const std::vector<std::string>& args, Streams io) {
    ScenarioCommandLine line;
    if (const int status = ReadScenarioCommand(
            args, "plan", {{"top", 0, true}, {"verify", 0, true}, {"json", 0, false}}, PlanHelp(),
            io, line);
        status >= 0) {
        return status;
    }
    const std::vector<ParsedOption>& parsed = line.parsed;
    const std::vector<ScenarioSettings>& settings = line.settings;
    std::string error;
    if (settings.size() > 1) return UsageError(io.err, "plan", "plan takes one --scenario file");
    long top = 10;
    if (const ParsedOption* o = Last(parsed, "top"); o != nullptr) {
        if (!ParseCount(*o, 1, kTopLimit, top, error)) return UsageError(io.err, "plan", error);
    }
    // The verification run's length passes the run screen's rule, as a
    // typed replication count does.
    const ParsedOption* verifyOption = Last(parsed, "verify");
    ScenarioSettings verifyLength;
    if (verifyOption != nullptr) {
        Setting setting{verifyOption->value, verifyOption->written};
        if (!CheckValue(Key::Replications, setting, error)) {
            return UsageError(io.err, "plan", error);
        }
        verifyLength.Set(Key::Replications, setting);
    }
    const bool json = Has(parsed, "json");

    const engine::SamplingScenario s = BuildAndNote(settings[0], false, io.err);
    int16_t lots = 0;
    if (verifyOption != nullptr) {
        std::vector<std::string> notes;
        lots = BuildScenario(verifyLength, notes).Replications;
        for (std::string& note : notes) {
            note.replace(0, std::strlen("replications"), "verify");
            std::fprintf(io.err, "korvelan-batch: %s\n", note.c_str());
        }
        if (SeedFromClock(settings[0])) NoteClockSeed(io.err, s, "");
    }

    const PlanSearch search = FindPlans(s, static_cast<int>(top));
    const Plan& best = search.Best.front();
    const double better = std::min(search.Extremes.Sort, search.Extremes.Zero);
    const bool samplingWins = best.ExpectedCost < better;
    Verification v;
    if (verifyOption != nullptr) v = VerifyPlan(s, best.n, best.c, lots);

    if (json) {
        json::Builder plans(true);
        for (const Plan& p : search.Best) {
            plans.Add(json::Builder()
                          .Add("n", json::Number(static_cast<long>(p.n)))
                          .Add("c", json::Number(static_cast<long>(p.c)))
                          .Add("expected_cost", json::Number(p.ExpectedCost))
                          .Text());
        }
        json::Builder out;
        out.Add("scenario", json::Scenario(s))
            .Add("break_even", json::Number(search.BreakEven))
            .Add("sort_cost", json::Number(search.Extremes.Sort))
            .Add("zero_cost", json::Number(search.Extremes.Zero))
            .Add("plans", plans.Text());
        if (verifyOption != nullptr) {
            const auto observed = [](const Observed& o) {
                return json::Builder()
                    .Add("observed", json::Number(o.Mean))
                    .Add("standard_error", json::Number(o.StandardError))
                    .Text();
            };
            out.Add("verify", json::Builder()
                                  .Add("lots", json::Number(static_cast<long>(v.Lots)))
                                  .Add("seed", json::Number(static_cast<long>(v.Seed)))
                                  .Add("sampling", observed(v.Samp))
                                  .Add("sort", observed(v.Sort))
                                  .Add("zero", observed(v.Zero))
                                  .Text());
        }
        std::fprintf(io.out, "%s\n", out.Text().c_str());
        return FinishOutput(io);
    }

    std::FILE* out = io.out;
    std::fprintf(out, "Pmin %4.2f  Pmax %4.2f  lots per cycle %d  K1 %.2f  K2 %.2f  N %d\n", s.Pmin,
                 s.Pmax, s.LotsPerCycle + 1, s.K1, s.K2, s.LotSize);
    if (search.Fractions.size() == 1) {
        std::fprintf(out, "Fixed fraction nonconforming P = %.4f.\n", search.Fractions[0]);
    } else {
        std::fprintf(out, "Expected costs per lot averaged over one period of %zu lots.\n",
                     search.Fractions.size());
    }
    std::fprintf(out,
                 "Break-even fraction K1/K2 = %.4f: a lot with P below it is cheapest left "
                 "uninspected,\nabove it cheapest sorted.\n\n",
                 search.BreakEven);
    std::fprintf(out, "%-22s %12.4f\n", "100% sorting", search.Extremes.Sort);
    std::fprintf(out, "%-22s %12.4f\n\n", "zero inspection", search.Extremes.Zero);
    std::fprintf(out, "%4s %6s %6s %14s\n", "rank", "n", "c", "expected cost");
    for (size_t k = 0; k < search.Best.size(); ++k) {
        const Plan& p = search.Best[k];
        std::fprintf(out, "%4zu %6d %6d %14.4f\n", k + 1, p.n, p.c, p.ExpectedCost);
    }
    const char* extreme =
        search.Extremes.Sort <= search.Extremes.Zero ? "100% sorting" : "zero inspection";
    if (samplingWins) {
        std::fprintf(out,
                     "\nSampling with n = %d, c = %d beats the better extreme (%s) by %.4f per "
                     "lot.\n",
                     best.n, best.c, extreme, better - best.ExpectedCost);
    } else {
        std::fprintf(out,
                     "\nNo sampling plan beats the better of the two extremes: %s is cheapest "
                     "(all or none).\n",
                     extreme);
    }
    if (verifyOption != nullptr) {
        std::fprintf(out, "\nSimulated %d lots (equivalent start-up seed %d):\n", v.Lots, v.Seed);
        std::fprintf(out, "%-22s %12s %24s\n", "", "expected", "observed +- std. error");
        char name[40];
        std::snprintf(name, sizeof name, "sampling n=%d c=%d", best.n, best.c);
        const struct {
            const char* name;
            double expected;
            Observed observed;
        } rows[] = {{name, best.ExpectedCost, v.Samp},
                    {"100% sorting", search.Extremes.Sort, v.Sort},
                    {"zero inspection", search.Extremes.Zero, v.Zero}};
        for (const auto& row : rows) {
            std::fprintf(out, "%-22s %12.4f %13.4f +- %8.4f\n", row.name, row.expected,
                         row.observed.Mean, row.observed.StandardError);
        }
        if (v.Lots % search.Fractions.size() != 0) {
            std::fprintf(out,
                         "(%d lots are not a whole number of periods of %zu; the observed "
                         "averages lean towards the lots of the part period.)\n",
                         v.Lots, search.Fractions.size());
        }
    }
    return FinishOutput(io);
}

int OcCommand(const std::vector<std::string>& args, Streams io) {
    const std::vector<OptionSpec> specs = With({}, {{"sample-size", 'n', true},
                                                    {"accept", 'c', true},
                                                    {"lot-size", 'N', true},
                                                    {"png", 0, true},
                                                    {"csv", 0, true}});
    std::vector<ParsedOption> parsed;
    std::string error;
    if (!ParseOptions(args, specs, parsed, error)) return UsageError(io.err, "oc", error);
    if (Has(parsed, "help")) {
        std::fputs(OcHelp().c_str(), io.out);
        return kSuccess;
    }
    if (!Has(parsed, "sample-size") || !Has(parsed, "accept")) {
        return UsageError(io.err, "oc", "oc needs the plan: -n SIZE and -c NUMBER");
    }
    ScenarioSettings settings;
    std::vector<std::string> files;
    if (!TakeScenarioOptions(parsed, settings, files, error)) {
        return UsageError(io.err, "oc", error);
    }
    const engine::SamplingScenario s = BuildAndNote(settings, false, io.err);
    const std::vector<OcPoint> curve =
        OperatingCharacteristic(s.LotSize, s.SampleSize, s.AcceptNumber);
    if (const ParsedOption* o = Last(parsed, "csv"); o != nullptr) {
        std::FILE* csv = std::fopen(o->value.c_str(), "w");
        if (csv == nullptr) return WriteError(io.err, "CSV file", o->value);
        std::fputs("P,PA,AOQ,ATI\n", csv);
        for (const OcPoint& p : curve) {
            std::fprintf(csv, "%.2f,%.17g,%.17g,%.17g\n", p.P, p.PA, p.AOQ, p.ATI);
        }
        if (!CloseChecked(csv)) return WriteError(io.err, "CSV file", o->value);
    }
    if (const ParsedOption* o = Last(parsed, "png"); o != nullptr) {
        WarnAboutFonts(io.err);
        std::string why;
        if (!WriteOcChart(o->value, s.LotSize, s.SampleSize, s.AcceptNumber, curve, why)) {
            std::fprintf(io.err, "korvelan-batch: cannot write the chart: %s\n", why.c_str());
            return kFailure;
        }
    }
    std::fprintf(io.out, "Operating characteristic of n = %d, c = %d on lots of N = %d\n\n",
                 s.SampleSize, s.AcceptNumber, s.LotSize);
    std::fprintf(io.out, "%6s %10s %10s %10s\n", "P", "PA", "AOQ", "ATI");
    for (const OcPoint& p : curve) {
        std::fprintf(io.out, "%6.2f %10.6f %10.6f %10.2f\n", p.P, p.PA, p.AOQ, p.ATI);
    }
    return FinishOutput(io);
}

int BatchMain(const std::vector<std::string>& args, const char* version, Streams io) {
    if (args.empty()) return UsageError(io.err, "", "missing command: run, plan or oc");
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(MainHelp().c_str(), io.out);
        return kSuccess;
    }
    if (command == "--version") {
        std::fprintf(io.out, "korvelan-batch %s\n", version);
        return kSuccess;
    }
    if (command == "run") return RunCommand(rest, io);
    if (command == "plan") return PlanCommand(rest, io);
    if (command == "oc") return OcCommand(rest, io);
    if (!command.empty() && command[0] == '-') {
        return UsageError(io.err, "", "unknown option '" + command + "' (the command comes first)");
    }
    return UsageError(io.err, "", "unknown command '" + command + "'");
}

namespace {

const char* kScenarioOptions =
    "Scenario options (unset values take the program's start-up defaults):\n"
    "  --pmin P              minimum fraction nonconforming, 0.01..0.50 [0.10]\n"
    "  --pmax P              maximum fraction nonconforming, pmin..0.50 [0.40]\n"
    "  --lots-per-cycle L    lots per sinusoidal cycle as the dialogue shows it, 1..50 [25]\n"
    "  --k1 COST             cost of inspecting one unit, 0.01..50 [2.00]\n"
    "  --k2 COST             cost of reworking an escaped nonconforming unit, 0.01..500 [8.00]\n"
    "  -N, --lot-size N      items in a lot, 10..5000 [20]\n"
    "  -n, --sample-size n   items in a sample, 1..N-1 [5]\n"
    "  -c, --accept c        acceptance number, 0..n-1 [1]\n"
    "  --seed S              start-up seed; 0 or none: from the clock\n"
    "  -r, --replications R  lots simulated, 50..500 [500]\n"
    "  --scenario FILE       'key = value' lines with the long names above ('#' starts a\n"
    "                        comment); options on the command line override the file\n"
    "Every value passes through the scenario dialogue's rules in the dialogue's order\n"
    "(16-bit wrap, then the limits); each value changed says so on stderr. Fractions and\n"
    "costs are digits with one '.', counts digits only.\n";

}  // namespace

std::string MainHelp() {
    return "Usage: korvelan-batch COMMAND [OPTIONS]\n"
           "Runs KorVelan sampling scenarios without the dialogue.\n\n"
           "Commands:\n"
           "  run    simulate scenarios as the S command does; report, CSV, JSON\n"
           "  plan   find the cheapest single sampling plan (n, c) for a scenario\n"
           "  oc     the operating characteristic of a plan\n\n"
           "  korvelan-batch COMMAND --help   the options of a command\n"
           "  korvelan-batch --version\n\n"
           "Exit status: 0 done, 1 an output could not be written, 2 usage error.\n";
}

std::string RunHelp() {
    return std::string(
               "Usage: korvelan-batch run [scenario options] [--report FILE] [--csv FILE]\n"
               "                          [--json] [--charts DIR]\n"
               "Simulates each scenario as the S command does after the D command, on the\n"
               "same engine; with several --scenario files each runs in turn in one process,\n"
               "the random numbers carrying on as in one interactive session.\n\n") +
           kScenarioOptions +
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

std::string PlanHelp() {
    return std::string(
               "Usage: korvelan-batch plan [scenario options] [--top K] [--verify R] [--json]\n"
               "Finds the cheapest single sampling plan (n, c) for the scenario, exactly and\n"
               "without simulation, over every n in 1..N-1 and c in 0..n-1. The objective is the\n"
               "expected cost per lot of sampling with (n, c) averaged over one period of lot\n"
               "fractions (lots 0 .. 2L-1 for L lots per cycle; one lot for a fixed P), from the\n"
               "program's expected-cost formula and acceptance probability. For a run whose\n"
               "length is a whole number of periods this is, within the small drift of the\n"
               "engine's cycle constant, the results window's \"Average Expected Cost\" of\n"
               "sampling for that plan. n, c and replications of the scenario are not used.\n\n") +
           kScenarioOptions +
           "\nOptions:\n"
           "  --top K       the K best plans (default 10, at most 1000); ties go to the smaller\n"
           "                n, then the smaller c\n"
           "  --verify R    simulate the best plan, sorting and zero inspection for R lots\n"
           "                (50..500, as a run) and show observed average +- standard error\n"
           "  --json        {\"scenario\", \"break_even\", \"sort_cost\", \"zero_cost\", "
           "\"plans\"}\n"
           "  -h, --help    this text\n";
}

std::string OcHelp() {
    return "Usage: korvelan-batch oc -n N -c C [--lot-size N] [--png FILE] [--csv FILE]\n"
           "The operating characteristic of the single sampling plan (n, c) on lots of N\n"
           "items (default 20), for P = 0.00, 0.01, ..., 0.50: the acceptance probability PA,\n"
           "the average outgoing quality AOQ = PA P (N - n) / N and the average total\n"
           "inspection ATI = n + (1 - PA)(N - n) per lot. N, n and c pass the scenario rules.\n\n"
           "  -n, --sample-size n   items in the sample\n"
           "  -c, --accept c        acceptance number\n"
           "  -N, --lot-size N      items in a lot [20]\n"
           "  --csv FILE            the table as CSV: P,PA,AOQ,ATI\n"
           "  --png FILE            a 640x480 chart of the OC curve in the program's chart style\n"
           "  -h, --help            this text\n";
}

}  // namespace batch
