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

// The ids of the options, one id space for every command: a scenario key's
// option has the key's own (0 .. kKeyCount - 1, in any command that takes
// it), --scenario and --help theirs, and a command's own options count from
// kOwnIds.
inline constexpr int kScenarioFileId = kKeyCount;
inline constexpr int kHelpId = kKeyCount + 1;
inline constexpr int kOwnIds = 32;
enum class ScenarioOption { File = kScenarioFileId };

// Every subcommand's last option.
inline constexpr cli::Option kHelpOption{
    .Name = "help", .Short = 'h', .Help = "this text", .Id = kHelpId};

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

// Builds a scenario and adds its notes to `notes`, each prefixed with the
// scenario file when `nameTheFile` (there are several).
engine::SamplingScenario BuildAndNote(const ScenarioSettings& settings, bool nameTheFile,
                                      std::vector<std::string>& notes);

// A whole number option such as --top: digits only, within [low, high].
bool ParseCount(const cli::Given& option, long low, long high, long& value, std::string& error);

// "korvelan-batch: <message>" and the pointer to --help, status 2.
int UsageError(std::FILE* err, const std::string& command, const std::string& message);

}  // namespace batch
