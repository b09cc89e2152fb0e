// The batch command's command line: subcommands with long and short options,
// and the scenario options they share.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "batch/settings.h"

namespace batch {

// Exit statuses.
inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;     // an output could not be written
inline constexpr int kUsageError = 2;  // bad option, value, key or file

struct OptionSpec {
    const char* longName;  // without "--"
    char shortName;        // 0: none
    bool takesValue;
};

struct ParsedOption {
    const OptionSpec* spec;
    std::string written;  // as it appeared, for messages: "--top" or "-n"
    std::string value;
};

// Parses "--name value", "--name=value", "-x value" and "-xvalue". Every
// argument must be an option of `specs`. False with a message naming the
// argument.
bool ParseOptions(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
                  std::vector<ParsedOption>& out, std::string& error);

// The options every subcommand that takes a scenario knows: one per scenario
// key, and --scenario.
std::vector<OptionSpec> ScenarioOptionSpecs();

// Collects the scenario options of `parsed` (other options are left alone):
// values into `overrides` (checked), --scenario files into `files`.
bool TakeScenarioOptions(const std::vector<ParsedOption>& parsed, ScenarioSettings& overrides,
                         std::vector<std::string>& files, std::string& error);

// The scenarios to use: one per file (its values, then the command line's),
// or the command line's alone when no file is given.
bool LoadScenarios(const std::vector<std::string>& files, const ScenarioSettings& overrides,
                   std::vector<ScenarioSettings>& scenarios, std::string& error);

// Builds a scenario and writes its notes to `err`, each on its own line,
// prefixed with the program name (and the scenario file when there are
// several).
engine::SamplingScenario BuildAndNote(const ScenarioSettings& settings, bool nameTheFile,
                                      std::FILE* err);

// A whole number option such as --top: digits only, within [low, high].
bool ParseCount(const ParsedOption& option, long low, long high, long& value, std::string& error);

// "korvelan-batch: <message>" and the pointer to --help, status 2.
int UsageError(std::FILE* err, const std::string& command, const std::string& message);

}  // namespace batch
