#include "cli/scenario_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "cli/input_file.h"
#include "cli/printable.h"

namespace cli {

namespace {

// clang-format off
const std::array<KeyInfo, kKeyCount> kKeys = {{
    {Key::Pmin, "pmin", 0, "pmin", true, "P", "minimum fraction nonconforming, 0.01..0.50 [0.10]"},
    {Key::Pmax, "pmax", 0, "pmax", true, "P", "maximum fraction nonconforming, pmin..0.50 [0.40]"},
    {Key::LotsPerCycle, "lots-per-cycle", 0, "lots per cycle", false, "L",
     "lots per sinusoidal cycle as the dialogue shows it, 1..50 [25]"},
    {Key::K1, "k1", 0, "k1", true, "COST", "cost of inspecting one unit, 0.01..50 [2.00]"},
    {Key::K2, "k2", 0, "k2", true, "COST",
     "cost of reworking an escaped nonconforming unit, 0.01..500 [8.00]"},
    {Key::LotSize, "lot-size", 'N', "lot size", false, "N", "items in a lot, 10..5000 [20]"},
    {Key::SampleSize, "sample-size", 'n', "sample size", false, "n", "items in a sample, 1..N-1 [5]"},
    {Key::Accept, "accept", 'c', "accept number", false, "c", "acceptance number, 0..n-1 [1]"},
    {Key::Seed, "seed", 0, "seed", false, "S", "start-up seed; 0 or none: from the clock"},
    {Key::Replications, "replications", 'r', "replications", false, "R", "lots simulated, 50..500 [500]"},
}};
// clang-format on

// At most `limit` bytes of a file's or command line's text for a message,
// with control bytes escaped.
std::string Shown(std::string_view text, size_t limit = 60) {
    return cli::Printable(text.substr(0, limit));
}

std::string Trim(std::string_view text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return "";
    const size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

std::string Printed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The value as given, or the default it replaces, for a note.
std::string GivenText(const std::optional<Setting>& given, const std::string& value) {
    return given ? given->Text : value + " (default)";
}

// "raised to X" or "lowered to X", with the field it was bounded by.
std::string Moved(double from, double to, const char* bound) {
    std::string text = (to > from ? "raised to " : "lowered to ") + Printed(to);
    if (bound != nullptr) text += std::string(" (") + bound + ")";
    return text;
}

// A fraction or cost: stores the given value, applies the rule and notes the
// change. `bound` names what the value was held to when it was another field.
void ApplyReal(engine::SamplingScenario& s, double engine::SamplingScenario::*field,
               const std::optional<Setting>& given, const KeyInfo& info,
               void (*normalise)(engine::SamplingScenario&, double), const char* bound,
               std::vector<std::string>& notes) {
    const double before = given ? std::strtod(given->Text.c_str(), nullptr) : s.*field;
    normalise(s, before);
    const double after = s.*field;
    if (after != before) {
        const char* which = bound != nullptr && after == s.Pmin ? bound : nullptr;
        notes.push_back(std::string(info.Words) + " " + GivenText(given, Printed(before)) + " " +
                        Moved(before, after, which));
    }
}

// A count: the given value (digits that fit a long), kept to 16 bits as the
// "%d" conversion into the field does, then the rule.
void ApplyCount(engine::SamplingScenario& s, int16_t engine::SamplingScenario::*field,
                const std::optional<Setting>& given, const KeyInfo& info,
                void (*normalise)(engine::SamplingScenario&, long), const char* bound,
                std::vector<std::string>& notes) {
    const long typed = given ? std::strtol(given->Text.c_str(), nullptr, 10) : s.*field;
    const int16_t read = engine::ToInt16(typed);
    normalise(s, typed);
    const int16_t after = s.*field;
    std::string change;
    if (read != typed) change = "read as " + std::to_string(read);
    if (after != read) {
        if (!change.empty()) change += ", ";
        change += Moved(read, after, after < read ? bound : nullptr);
    }
    if (!change.empty()) {
        notes.push_back(std::string(info.Words) + " " + GivenText(given, std::to_string(typed)) +
                        " " + change);
    }
}

}  // namespace

const std::array<KeyInfo, kKeyCount>& Keys() {
    return kKeys;
}

const KeyInfo& Info(Key key) {
    return kKeys[static_cast<int>(key)];
}

const KeyInfo* FindKey(std::string_view name) {
    for (const KeyInfo& k : kKeys) {
        if (name == k.Name) return &k;
    }
    return nullptr;
}

void ScenarioSettings::Overlay(const ScenarioSettings& over) {
    for (int i = 0; i < kKeyCount; ++i) {
        if (over.Values[i]) Values[i] = over.Values[i];
    }
}

bool CheckValue(Key key, const Setting& setting, std::string& error) {
    const KeyInfo& info = Info(key);
    const std::string& text = setting.Text;
    const char* why = nullptr;
    int digits = 0, points = 0;
    for (char ch : text) {
        if (ch >= '0' && ch <= '9') {
            ++digits;
        } else if (ch == '.' && info.Real) {
            ++points;
        } else {
            why = info.Real ? "expected a number such as 0.25 (digits and one '.')"
                            : "expected a whole number of digits only";
            break;
        }
    }
    if (why == nullptr && (digits == 0 || points > 1)) {
        why = info.Real ? "expected a number such as 0.25 (digits and one '.')"
                        : "expected a whole number of digits only";
    }
    if (why == nullptr && !info.Real) {
        errno = 0;
        (void)std::strtol(text.c_str(), nullptr, 10);
        if (errno == ERANGE) why = "the number is too large";
    }
    if (why == nullptr) return true;
    error = setting.Origin + ": bad value '" + Shown(text) + "' for " + info.Name + ": " + why;
    return false;
}

bool ReadScenarioFile(const std::string& path, ScenarioSettings& out, std::string& error) {
    // A scenario is a dozen short lines; anything much longer is not one
    // (and /dev/zero must not fill the memory).
    constexpr size_t kLargest = 64 * 1024;
    // Without blocking, so that a FIFO with no writer cannot hang the open;
    // only a regular file is a scenario (a FIFO or device would be read
    // once, or never end).
    std::string text;
    if (!cli::ReadInputFile("scenario file", path, kLargest, text, error)) return false;
    out.Source = path;
    size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::string where = path + ":" + std::to_string(number);
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        const std::string content = Trim(line);
        if (content.empty()) continue;
        const size_t equals = content.find('=');
        if (equals == std::string::npos) {
            error = where + ": expected 'key = value', got '" + Shown(content) + "'";
            return false;
        }
        const std::string name = Trim(std::string_view(content).substr(0, equals));
        const KeyInfo* info = FindKey(name);
        if (info == nullptr) {
            error = where + ": unknown key '" + Shown(name) + "'";
            return false;
        }
        Setting setting{Trim(std::string_view(content).substr(equals + 1)), where};
        if (!CheckValue(info->Id, setting, error)) return false;
        out.Set(info->Id, std::move(setting));
    }
    return true;
}

bool SeedFromClock(const ScenarioSettings& settings) {
    const std::optional<Setting>& seed = settings.Get(Key::Seed);
    return !seed || engine::ToInt16(std::strtol(seed->Text.c_str(), nullptr, 10)) == 0;
}

engine::SamplingScenario DefaultScenario() {
    engine::SamplingScenario& global = engine::Scenario();
    const engine::SamplingScenario saved = global;
    engine::SetScenarioDefaults();
    engine::SamplingScenario defaults = global;
    global = saved;
    return defaults;
}

engine::SamplingScenario BuildScenario(const ScenarioSettings& settings,
                                       std::vector<std::string>& notes, engine::ClockSource now) {
    using S = engine::SamplingScenario;
    S s = DefaultScenario();
    const auto given = [&](Key k) -> const std::optional<Setting>& { return settings.Get(k); };

    ApplyReal(
        s, &S::Pmin, given(Key::Pmin), Info(Key::Pmin),
        [](S& x, double v) { engine::NormalisePmin(x, v); }, nullptr, notes);
    ApplyReal(
        s, &S::Pmax, given(Key::Pmax), Info(Key::Pmax),
        [](S& x, double v) { engine::NormalisePmax(x, v); }, "pmin", notes);

    // Shown and given as LotsPerCycle + 1; not asked at all for a fixed
    // fraction, where a given value is dropped as the dialogue drops it.
    const std::optional<Setting>& cycle = given(Key::LotsPerCycle);
    if (engine::LotsPerCycleAsked(s)) {
        const long typed =
            cycle ? std::strtol(cycle->Text.c_str(), nullptr, 10) : s.LotsPerCycle + 1;
        const int16_t read = engine::ToInt16(typed - 1);
        engine::NormaliseLotsPerCycle(s, typed - 1);
        std::string change;
        if (read != typed - 1) change = "read as " + std::to_string(read + 1);
        if (s.LotsPerCycle != read) {
            if (!change.empty()) change += ", ";
            change += Moved(read + 1, s.LotsPerCycle + 1, nullptr);
        }
        if (!change.empty()) {
            notes.push_back("lots per cycle " + GivenText(cycle, std::to_string(typed)) + " " +
                            change);
        }
    } else {
        engine::NormaliseLotsPerCycle(s);
        if (cycle) {
            notes.push_back("lots per cycle " + cycle->Text +
                            " ignored: pmin equals pmax, so every lot has the same fraction");
        }
    }

    ApplyReal(
        s, &S::K1, given(Key::K1), Info(Key::K1), [](S& x, double v) { engine::NormaliseK1(x, v); },
        nullptr, notes);
    ApplyReal(
        s, &S::K2, given(Key::K2), Info(Key::K2), [](S& x, double v) { engine::NormaliseK2(x, v); },
        nullptr, notes);
    ApplyCount(
        s, &S::LotSize, given(Key::LotSize), Info(Key::LotSize),
        [](S& x, long v) { engine::NormaliseLotSize(x, v); }, nullptr, notes);
    ApplyCount(
        s, &S::SampleSize, given(Key::SampleSize), Info(Key::SampleSize),
        [](S& x, long v) { engine::NormaliseSampleSize(x, v); }, "lot size - 1", notes);
    ApplyCount(
        s, &S::AcceptNumber, given(Key::Accept), Info(Key::Accept),
        [](S& x, long v) { engine::NormaliseAcceptNumber(x, v); }, "sample size - 1", notes);

    // The seed: 0 or none asks the clock; a positive seed stands for its
    // negative, the equivalent start-up seed.
    const std::optional<Setting>& seed = given(Key::Seed);
    const long typed = seed ? std::strtol(seed->Text.c_str(), nullptr, 10) : 0;
    const int16_t read = engine::ToInt16(typed);
    s.StartupSeed = 0;
    engine::NormaliseStartupSeed(s, typed, now);
    // A seed that reads as 0 takes the clock: the note that names the
    // clock's seed follows from the caller.
    if (read != typed) {
        notes.push_back("seed " + seed->Text + " read as " + std::to_string(read) +
                        (read == 0
                             ? ", so from the clock"
                             : ", equivalent start-up seed " + std::to_string(s.StartupSeed)));
    }

    ApplyCount(
        s, &S::Replications, given(Key::Replications), Info(Key::Replications),
        [](S& x, long v) { engine::NormaliseReplications(x, v); }, nullptr, notes);
    return s;
}

}  // namespace cli
