// Scenario values given on a command line or in a scenario file (the batch
// command's options and --scenario, the program's --defaults), and the
// scenario they make: the start-up defaults, then each given value passed
// through the engine's own normalisation rules in the order the scenario
// dialogue asks for them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scenario.h"

namespace cli {

// The scenario's keys, in the dialogue's order; Replications last, as the
// run screen asks for it after the dialogue.
enum class Key {
    Pmin,
    Pmax,
    LotsPerCycle,
    K1,
    K2,
    LotSize,
    SampleSize,
    Accept,
    Seed,
    Replications,
};
inline constexpr int kKeyCount = 10;

struct KeyInfo {
    Key Id;
    const char* Name;   // long option without "--", and the scenario file's key
    char Short;         // 0: none
    const char* Words;  // how the notes and messages name it
    bool Real;          // a fraction or cost ("%lf"), otherwise a count ("%d")
    const char* Value;  // the value's name in --help
    const char* Help;   // the option's line of --help
};

// Every key, in the dialogue's order.
const std::array<KeyInfo, kKeyCount>& Keys();
const KeyInfo& Info(Key key);
// The key of a long name; null when there is none.
const KeyInfo* FindKey(std::string_view name);

// A value as it was given and where: "--lot-size" or "a.txt:3".
struct Setting {
    std::string Text;
    std::string Origin;
};

struct ScenarioSettings {
    std::array<std::optional<Setting>, kKeyCount> Values;
    std::string Source;  // the scenario file, empty for the command line alone

    void Set(Key key, Setting setting) { Values[static_cast<int>(key)] = std::move(setting); }
    const std::optional<Setting>& Get(Key key) const { return Values[static_cast<int>(key)]; }
    // Takes every value that `over` has.
    void Overlay(const ScenarioSettings& over);
};

// Checks the form of a value: a count is digits only, a fraction or cost is
// digits with at most one "." (the characters the dialogue lets one type),
// and a count must fit a long. False with a message naming the value, the
// key and where it came from.
bool CheckValue(Key key, const Setting& setting, std::string& error);

// Reads `key = value` lines; "#" starts a comment, blank lines are skipped.
// False with a message on a missing file, a line without "=", an unknown
// key or a bad value.
bool ReadScenarioFile(const std::string& path, ScenarioSettings& out, std::string& error);

// The scenario of the start-up defaults with the settings applied, each
// through its normalisation rule in the dialogue's order, and Replications
// through the run screen's rule. Settings must have passed CheckValue. One
// note per value that normalisation changed (including a default changed by
// a rule that reads another field), such as
// "lot size 99999 read as -31073, raised to 10".
engine::SamplingScenario BuildScenario(const ScenarioSettings& settings,
                                       std::vector<std::string>& notes,
                                       engine::ClockSource now = engine::SystemClockSeconds);

// Whether the seed comes from the clock: none given, or one that reads as 0.
bool SeedFromClock(const ScenarioSettings& settings);

// The start-up defaults, without touching the program-wide scenario.
engine::SamplingScenario DefaultScenario();

}  // namespace cli
