/*
 * Turns numbers, strings and a sampling scenario into JSON text. Number, NumberOrNull and String
 * return finished values, while Builder takes each value as raw text, joins the members in the
 * order of the Add calls and puts the outer brackets or braces on in Text. A Text result can
 * therefore go into another Builder as a value, but plain text must pass through String first.
 */
#include "batch/json.h"

#include <cmath>
#include <cstdio>

namespace batch::json {

std::string Number(double value) {
    if (!std::isfinite(value)) return "null";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string Number(long value) {
    return std::to_string(value);
}

std::string NumberOrNull(std::optional<double> value) {
    return value ? Number(*value) : "null";
}

std::string String(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up are copied as they are; as negative chars they would
    // pass the test for control characters below.
    for (unsigned char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", ch);
            out += escape;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out + "\"";
}

Builder& Builder::Add(const std::string& key, const std::string& rawValue) {
    if (!Body.empty()) Body += ", ";
    Body += String(key) + ": " + rawValue;
    return *this;
}

Builder& Builder::Add(const std::string& rawValue) {
    if (!Body.empty()) Body += ", ";
    Body += rawValue;
    return *this;
}

std::string Builder::Text() const {
    return IsArray ? "[" + Body + "]" : "{" + Body + "}";
}

std::string Scenario(const engine::SamplingScenario& s, ScenarioPart part) {
    Builder out;
    out.Add("pmin", Number(s.Pmin))
        .Add("pmax", Number(s.Pmax))
        .Add("lots_per_cycle", Number(static_cast<long>(s.LotsPerCycle + 1)))
        .Add("k1", Number(s.K1))
        .Add("k2", Number(s.K2))
        .Add("lot_size", Number(static_cast<long>(s.LotSize)));
    if (part == ScenarioPart::Whole) {
        out.Add("sample_size", Number(static_cast<long>(s.SampleSize)))
            .Add("accept", Number(static_cast<long>(s.AcceptNumber)))
            .Add("seed", Number(static_cast<long>(s.StartupSeed)))
            .Add("replications", Number(static_cast<long>(s.Replications)));
    }
    return out.Text();
}

}  // namespace batch::json
