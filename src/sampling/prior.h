// A prior for the lot fraction nonconforming: the user's own history as a
// column of past lot fractions (each equally likely) or as fractions with
// weights, or a beta distribution.
#pragma once

#include <string>
#include <vector>

namespace sampling {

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

// "A,B" with A, B > 0, and B > 1 so that E = N / Q has a finite mean.
bool ParseBetaPrior(const std::string& text, double& a, double& b, std::string& error);
// The mean A / (A + B), formed so that A + B cannot overflow.
double BetaMean(double a, double b);

}  // namespace sampling
