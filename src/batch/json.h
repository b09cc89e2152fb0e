// Just enough JSON for the summaries: objects and arrays written in order,
// numbers in full double precision, null for a figure that has no value.
#pragma once

#include <optional>
#include <string>

#include "engine/scenario.h"

namespace batch::json {

// A double with 17 significant digits (reads back to the same double);
// null when it is not finite.
std::string Number(double value);
std::string Number(long value);
std::string NumberOrNull(std::optional<double> value);
// A quoted string with the characters JSON requires escaped.
std::string String(const std::string& text);

// Builds an object or array member by member.
class Builder {
  public:
    explicit Builder(bool array = false) : IsArray(array) {}
    Builder& Add(const std::string& key, const std::string& rawValue);
    Builder& Add(const std::string& rawValue);  // arrays
    std::string Text() const;

  private:
    bool IsArray;
    std::string Body;
};

// The scenario as normalised, with the option names as keys (underscores
// for hyphens) and lots_per_cycle as the dialogue shows it (L + 1); Lot
// leaves out the plan, the seed and the replications (what a plan search
// does not use).
enum class ScenarioPart { Whole, Lot };
std::string Scenario(const engine::SamplingScenario& scenario,
                     ScenarioPart part = ScenarioPart::Whole);

}  // namespace batch::json
