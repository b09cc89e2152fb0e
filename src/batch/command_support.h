// What the subcommands share: looking up parsed options, the messages for
// outputs that fail, files that close themselves, and reading the options
// and scenarios of a command that takes a scenario.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "batch/cli.h"
#include "batch/commands.h"
#include "batch/settings.h"
#include "engine/scenario.h"

namespace batch {

inline constexpr const char* kScenarioOptionsHelp =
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

bool Has(const std::vector<ParsedOption>& parsed, const char* name);
// The last value given for an option, or null.
const ParsedOption* Last(const std::vector<ParsedOption>& parsed, const char* name);
// `specs`, then `more`, then --help.
std::vector<OptionSpec> With(std::vector<OptionSpec> specs, std::vector<OptionSpec> more);

// "cannot write <what> '<path>': <errno's text>", status 1.
int WriteError(std::FILE* err, const std::string& what, const std::string& path);

// A stream that is closed when it goes out of scope; Close() says whether
// everything written reached the file.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
class OutputFile {
  public:
    OutputFile() = default;
    explicit OutputFile(std::FILE* file) : File(file) {}
    std::FILE* Get() const { return File.get(); }
    explicit operator bool() const { return File != nullptr; }
    bool Close();

  private:
    std::unique_ptr<std::FILE, FileCloser> File;
};

// Closes the report when it goes out of scope on a path that ends early;
// Close() closes it and says whether every write reached the file.
class ReportGuard {
  public:
    ReportGuard() = default;
    ReportGuard(const ReportGuard&) = delete;
    ReportGuard& operator=(const ReportGuard&) = delete;
    ~ReportGuard();
    bool Open(const std::string& path);
    bool Close();

  private:
    bool IsOpen = false;
};

void NoteClockSeed(std::FILE* err, const engine::SamplingScenario& s, const std::string& source);

// Standard output may be a full disk or a closed pipe: say so, status 1.
int FinishOutput(Streams io);

// Without the console fonts the chart titles come out as boxes.
void WarnAboutFonts(std::FILE* err);

// What a scenario command has read from its command line.
struct ScenarioCommandLine {
    std::vector<OptionSpec> Specs;  // what `Parsed` points into
    std::vector<ParsedOption> Parsed;
    std::vector<ScenarioSettings> Settings;
};

// Reads the options of a scenario command (`more` beside the scenario
// options) and loads its scenarios.  Returns -1 when the command goes on,
// otherwise the status to end with (help shown, or a usage error said).
int ReadScenarioCommand(const std::vector<std::string>& args, const char* command,
                        std::vector<OptionSpec> more, const std::string& help, Streams io,
                        ScenarioCommandLine& line);

}  // namespace batch
