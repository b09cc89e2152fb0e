// The batch command's command line: subcommands with long and short options
// read by the shared option table, and the scenario options they share.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "batch/settings.h"
#include "cli/options.h"

namespace batch {

// Exit statuses.
inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;     // an output could not be written
inline constexpr int kUsageError = 2;  // bad option, value, key or file

// Every subcommand's last option.
inline constexpr cli::Option kHelpOption{.Name = "help", .Short = 'h', .Help = "this text"};

// The options every subcommand that takes a scenario knows: one per scenario
// key, and --scenario (which may be given several times).
std::vector<cli::Option> ScenarioOptions();

// The scenario options' part of --help.
std::string ScenarioOptionsHelp();

// Collects the scenario options of `line` (other options are left alone):
// values into `overrides` (checked), --scenario files into `files`.
bool TakeScenarioOptions(const cli::CommandLine& line, ScenarioSettings& overrides,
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
bool ParseCount(const cli::Given& option, long low, long high, long& value, std::string& error);

// "korvelan-batch: <message>" and the pointer to --help, status 2.
int UsageError(std::FILE* err, const std::string& command, const std::string& message);

}  // namespace batch
