#include "batch/cli.h"

#include <cerrno>
#include <cstdlib>

namespace batch {

bool ParseOptions(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
                  std::vector<ParsedOption>& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const OptionSpec* spec = nullptr;
        std::string written, value;
        bool inlineValue = false;
        if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
            const size_t equals = arg.find('=');
            written = arg.substr(0, equals);
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
                inlineValue = true;
            }
            for (const OptionSpec& s : specs) {
                if (written.substr(2) == s.longName) spec = &s;
            }
        } else if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
            written = arg.substr(0, 2);
            for (const OptionSpec& s : specs) {
                if (s.shortName != 0 && s.shortName == arg[1]) spec = &s;
            }
            if (arg.size() > 2) {
                value = arg.substr(2);
                inlineValue = true;
            }
        } else {
            error = "unexpected argument '" + arg + "'";
            return false;
        }
        if (spec == nullptr) {
            error = "unknown option '" + written + "'";
            return false;
        }
        if (spec->takesValue && !inlineValue) {
            if (i + 1 >= args.size()) {
                error = "option '" + written + "' needs a value";
                return false;
            }
            value = args[++i];
        } else if (!spec->takesValue && inlineValue) {
            error = "option '" + written + "' takes no value";
            return false;
        }
        out.push_back({spec, written, value});
    }
    return true;
}

std::vector<OptionSpec> ScenarioOptionSpecs() {
    std::vector<OptionSpec> specs;
    for (const KeyInfo& k : Keys()) specs.push_back({k.name, k.shortName, true});
    specs.push_back({"scenario", 0, true});
    return specs;
}

bool TakeScenarioOptions(const std::vector<ParsedOption>& parsed, ScenarioSettings& overrides,
                         std::vector<std::string>& files, std::string& error) {
    for (const ParsedOption& p : parsed) {
        if (std::string(p.spec->longName) == "scenario") {
            files.push_back(p.value);
            continue;
        }
        const KeyInfo* key = FindKey(p.spec->longName);
        if (key == nullptr) continue;
        Setting setting{p.value, p.written};
        if (!CheckValue(key->key, setting, error)) return false;
        overrides.Set(key->key, std::move(setting));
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
        settings.Overlay(overrides);
        scenarios.push_back(std::move(settings));
    }
    return true;
}

engine::SamplingScenario BuildAndNote(const ScenarioSettings& settings, bool nameTheFile,
                                      std::FILE* err) {
    std::vector<std::string> notes;
    engine::SamplingScenario s = BuildScenario(settings, notes);
    for (const std::string& note : notes) {
        if (nameTheFile && !settings.source.empty()) {
            std::fprintf(err, "korvelan-batch: %s: %s\n", settings.source.c_str(), note.c_str());
        } else {
            std::fprintf(err, "korvelan-batch: %s\n", note.c_str());
        }
    }
    return s;
}

bool ParseCount(const ParsedOption& option, long low, long high, long& value, std::string& error) {
    const std::string& text = option.value;
    bool digits = !text.empty();
    for (char ch : text) digits = digits && ch >= '0' && ch <= '9';
    errno = 0;
    if (digits) value = std::strtol(text.c_str(), nullptr, 10);
    if (!digits || errno == ERANGE || value < low || value > high) {
        error = "bad value '" + text + "' for " + option.written +
                ": expected a whole number from " + std::to_string(low) + " to " +
                std::to_string(high);
        return false;
    }
    return true;
}

int UsageError(std::FILE* err, const std::string& command, const std::string& message) {
    std::fprintf(err, "korvelan-batch: %s\nTry 'korvelan-batch %s--help' for more information.\n",
                 message.c_str(), command.empty() ? "" : (command + " ").c_str());
    return kUsageError;
}

}  // namespace batch
