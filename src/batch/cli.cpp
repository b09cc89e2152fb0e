/*
 * Turns the scenario part of a command line into scenarios. One table built from the scenario keys
 * serves both the parsing and the help text. TakeScenarioOptions then sorts the parsed options
 * into checked overrides and file names, and LoadScenarios lays those overrides over the values of
 * each file. Functions that can fail return false and leave the message in an error string.
 */
#include "batch/cli.h"

#include "cli/numbers.h"
#include "cli/option_result.h"
#include "cli/printable.h"

namespace batch {

std::vector<cli::Option> ScenarioOptions() {
    std::vector<cli::Option> options;
    for (const KeyInfo& k : Keys()) {
        // The key's own number becomes the option id, which is what lets TakeScenarioOptions cast
        // the id straight back to a key.
        options.push_back({.Name = k.Name,
                           .Short = k.Short,
                           .Value = k.Value,
                           .Help = k.Help,
                           .Id = static_cast<int>(k.Id)});
    }
    options.push_back({.Name = "scenario",
                       .Value = "FILE",
                       .Help = "'key = value' lines with the long names above ('#' starts a\n"
                               "comment); options on the command line override the file",
                       .Repeatable = true,
                       .Id = kScenarioFileId});
    return options;
}

std::string ScenarioOptionsHelp() {
    return "Scenario options (unset values take the program's start-up defaults):\n" +
           cli::HelpLines(ScenarioOptions(), 24) +
           "Every value passes through the scenario dialogue's rules in the dialogue's order\n"
           "(16-bit wrap, then the limits); each value changed says so on stderr. Fractions and\n"
           "costs are digits with one '.', counts digits only.\n";
}

bool TakeScenarioOptions(const cli::CommandLine& line, ScenarioSettings& overrides,
                         std::vector<std::string>& files, std::string& error) {
    for (const cli::Given& given : line.Options) {
        const int id = given.Spec->Id;
        if (id == kScenarioFileId) {
            files.push_back(given.Value);
            continue;
        }
        // Ids outside 0 .. kKeyCount - 1 belong to --help or to the command; without this test the
        // cast below would make a key that does not exist.
        if (id < 0 || id >= kKeyCount) continue;
        const Key key = static_cast<Key>(id);
        Setting setting{given.Value, given.Written};
        // The first bad value ends the loop, and what was collected before it stays in `overrides`
        // and `files`.
        if (!CheckValue(key, setting, error)) return false;
        overrides.Set(key, std::move(setting));
    }
    return true;
}

bool LoadScenarios(const std::vector<std::string>& files, const ScenarioSettings& overrides,
                   std::vector<ScenarioSettings>& scenarios, std::string& error) {
    if (files.empty()) {
        scenarios.push_back(overrides);
        return true;
    }
    for (const std::string& file : files) {
        ScenarioSettings settings;
        if (!ReadScenarioFile(file, settings, error)) return false;
        // Laid on after the file has been read, so a key given in both places takes the command
        // line's value.
        settings.Overlay(overrides);
        scenarios.push_back(std::move(settings));
    }
    return true;
}

engine::SamplingScenario BuildAndNote(const ScenarioSettings& settings, bool nameTheFile,
                                      std::vector<std::string>& notes) {
    // Gathered apart so that the file's name goes only before this scenario's notes, not before
    // those already in `notes`.
    std::vector<std::string> own;
    engine::SamplingScenario s = BuildScenario(settings, own);
    for (const std::string& note : own) {
        notes.push_back(nameTheFile && !settings.Source.empty()
                            ? cli::Printable(settings.Source) + ": " + note
                            : note);
    }
    return s;
}

bool ParseCount(const cli::Given& option, long low, long high, long& value, std::string& error) {
    if (cli::ParseWhole(option.Value, low, high, value)) return true;
    error = "bad value '" + option.Value + "' for " + option.Written +
            ": expected a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    return false;
}

// An empty command stands for an error met before any command was chosen.
int UsageError(std::FILE* err, const std::string& command, const std::string& message) {
    cli::SayUsageError(err, "korvelan-batch",
                       command.empty() ? "korvelan-batch" : "korvelan-batch " + command, message);
    return kUsageError;
}

}  // namespace batch
