// Reading the values of the plan-design options: fractions and
// probabilities with their ranges, lists of whole numbers for the stages,
// the distribution, and the range of P of a table.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"
#include "sampling/multistage.h"
#include "sampling/oc_models.h"

namespace batch {

// The largest lot of a design or an operating characteristic.
inline constexpr long kLargestLot = 100000;

// How a bound of a range holds: "0 < x" or "0 <= x".
enum class Bound { Open, Closed };

// A decimal number ("0.05", "1", ".5", "1e-3") within the range; false with a
// message naming the option, the value and the range.
bool ParseReal(const cli::Given& option, double low, Bound lowBound, double high, Bound highBound,
               double& value, std::string& error);

// "50" or "50,50,40": whole numbers of digits, at least `low` each ("-1" is
// allowed when low is -1).
bool ParseWholeList(const cli::Given& option, int low, std::vector<int>& values,
                    std::string& error);

bool ParseDistributionOption(const cli::Given& option, sampling::Distribution& kind,
                             std::string& error);

// The P values of a table from --from, --to and --step (any of them may be
// null: 0, 0.50 and 0.01), with at most 10001 of them; and the number of
// decimals that shows every one of them exactly (at least 2).
struct FractionRangeOptions {
    std::vector<double> Values;
    int Decimals = 2;
};
// `most`: the largest value allowed (1 for a fraction; defects per unit go
// further).
bool ParseFractionRange(const cli::Given* from, const cli::Given* to, const cli::Given* step,
                        FractionRangeOptions& range, std::string& error, double most = 1.0);

// The note for a hypergeometric lot: P must be a whole number of items D of
// the N; empty when p N is whole, otherwise what it was rounded to.
std::string RoundingNote(const char* what, double p, long lotSize);

}  // namespace batch
