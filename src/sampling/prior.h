// What the lot fraction nonconforming P is taken to be: the scenario's own
// cycle, the user's history as a column of past lot fractions (each equally
// likely) or as fractions with weights, or a beta distribution. The plan
// search, the double-plan search and the verifier take any of them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/scenario.h"

namespace sampling {

// P as the program's runs give it: Pmin to Pmax and back over a sinusoid of
// LotsPerCycle + 1 lots (the engine's LotFraction), fixed when Pmin == Pmax.
struct CyclePrior {
    double Pmin = 0.0, Pmax = 0.0;
    int16_t LotsPerCycle = 0;
};

struct DiscretePrior {
    std::vector<double> Fractions;  // distinct, ascending, each 0 <= P < 1
    std::vector<double> Weights;    // summing to 1
    int Rows = 0;                   // rows read from the file
};

// Reads CSV text: one number per row (a lot fraction), or two (a fraction and
// its weight), separated by a comma; blank lines and lines starting with '#'
// are skipped, and a first row without numbers is taken for a header (a row
// holding one, finite or not, is data: "0.1,inf" is an error, not a header).
// Equal fractions are merged, their weights added. False with a message
// naming the row and the value: no numbers at all, a row of another width,
// a fraction outside 0 <= P < 1 (a lot of nothing but nonconforming items
// has no finite expected cost), a negative weight, or weights summing to 0.
// At most kMostFractions distinct fractions, which bounds the plan search's
// time (it goes with the number of fractions).
inline constexpr size_t kMostFractions = 10000;
bool ParsePrior(const std::string& text, DiscretePrior& prior, std::string& error);
bool ReadPriorFile(const std::string& path, DiscretePrior& prior, std::string& error);

// P ~ beta(A, B): A > 0, and B > 1 so that E = N / Q has a finite mean.
struct BetaPrior {
    double A = 0.0, B = 0.0;
    // A / (A + B), formed so that A + B cannot overflow.
    double Mean() const;
};

using Prior = std::variant<CyclePrior, DiscretePrior, BetaPrior>;

// The cycle of the scenario's Pmin, Pmax and LotsPerCycle.
CyclePrior ScenarioCycle(const engine::SamplingScenario& scenario);

// "A,B" with A, B > 0 and B > 1; false with a message naming the value.
bool ParseBetaPrior(const std::string& text, BetaPrior& prior, std::string& error);

// The most distinct fractions a plan search over lots of `lotSize` takes:
// its time goes with the fractions times N^1.5, and at N = 5000 a thousand
// of them take a few seconds; kMostFractions for lots up to 1078.
size_t MostFractions(int lotSize);
// Empty when `prior` is within MostFractions(lotSize), otherwise the reason.
std::string CheckPriorSize(const DiscretePrior& prior, int lotSize);

}  // namespace sampling
