/*
 * Turns the user's text into a checked prior and limits how large a discrete one may be. File text
 * goes through the row parser, which splits, validates and merges the rows before it normalizes
 * the weights; the beta option shares the same field splitting and number test. Failures come back
 * as a message for the user rather than as exceptions thrown here. The size limit that depends on
 * the lot is a separate check, since parsing knows no lot size.
 */
#include "sampling/prior.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "cli/input_file.h"

namespace sampling {

namespace {

std::string Trim(const std::string& text) {
    // Stripping the carriage return lets files with CRLF line ends read like any other.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The whole of `text` as a finite number.
bool Number(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod does not clear errno on success, so an earlier error would otherwise make a good
    // number fail.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // The end test refuses trailing text such as "0.1x", and isfinite refuses "inf" and "nan",
    // which strtod accepts.
    return end == text.c_str() + text.size() && errno == 0 && std::isfinite(value);
}

// Whether `text` is written as a number at all, finite or not ("inf",
// "nan", "1e999"): a header is a line with none of them.
bool WrittenAsNumber(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) fields.push_back(Trim(field));
    // getline yields nothing after a final comma. Adding the empty field makes "0.1," a faulty
    // two-column row instead of a valid single number.
    if (!line.empty() && line.back() == ',') fields.push_back("");
    return fields;
}

}  // namespace

// Collects every row before touching the output, so a failed parse leaves `prior` as it was. With
// the single-column rows 0.01, 0.02, 0.01 each row weighs 1, the merged weights are 2 and 1, and
// the result is the fractions 0.01 and 0.02 with weights 2/3 and 1/3, and Rows = 3.
bool ParsePrior(const std::string& text, DiscretePrior& prior, std::string& error) {
    // The ordered map gives ascending, distinct fractions; only values that parse to the same
    // double merge.
    std::map<double, long double> merged;
    std::stringstream in(text);
    std::string line;
    int lineNumber = 0, width = 0, rows = 0;
    bool headerAllowed = true;
    while (std::getline(in, line)) {
        // Skipped lines count too, so the number in a message matches the line in the user's file.
        ++lineNumber;
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        const std::vector<std::string> fields = Fields(trimmed);
        std::vector<double> values;
        bool numeric = true, anyNumber = false;
        for (const std::string& f : fields) {
            double v = 0;
            // After the first bad field the rest are not parsed and stay 0, which does no harm
            // because a row that is not all numeric never has its values used.
            numeric = numeric && Number(f, v);
            anyNumber = anyNumber || WrittenAsNumber(f);
            values.push_back(v);
        }
        const std::string where = "line " + std::to_string(lineNumber);
        if (!numeric) {
            if (headerAllowed && !anyNumber) {
                // Only one header is allowed, and only ahead of the data; a second line of words
                // is an error.
                headerAllowed = false;
                continue;
            }
            error = where + ": '" + trimmed + "' is not one or two numbers";
            return false;
        }
        headerAllowed = false;
        if (values.size() > 2) {
            error = where + ": " + std::to_string(values.size()) +
                    " columns; a prior has a fraction and at most a weight";
            return false;
        }
        // A width of 0 means that no data row has been seen yet.
        if (width != 0 && static_cast<int>(values.size()) != width) {
            error = where + ": " + std::to_string(values.size()) +
                    " columns where the rows before had " + std::to_string(width);
            return false;
        }
        width = static_cast<int>(values.size());
        const double p = values[0];
        if (!(p >= 0.0 && p < 1.0)) {
            error = where + ": fraction " + fields[0] +
                    " is outside 0 <= P < 1 (at P = 1 no lot ever ends with N good items)";
            return false;
        }
        const double w = width == 2 ? values[1] : 1.0;
        if (w < 0.0) {
            error = where + ": weight " + fields[1] + " is negative";
            return false;
        }
        merged[p] += w;
        ++rows;
    }
    if (rows == 0) {
        error = "no numbers: a prior needs at least one lot fraction";
        return false;
    }
    long double total = 0;
    for (const auto& [p, w] : merged) total += w;
    if (total <= 0) {
        error = "the weights sum to 0";
        return false;
    }
    // Fractions of weight 0 still count here, as they are dropped only below.
    if (merged.size() > kMostFractions) {
        error = std::to_string(merged.size()) + " distinct fractions, more than " +
                std::to_string(kMostFractions) +
                ": round them (to whole items of the lot, say) so that equal ones merge";
        return false;
    }
    prior = {};
    prior.Rows = rows;
    for (const auto& [p, w] : merged) {
        // A fraction that cannot occur would only cost the search time. Rows still counts its
        // line.
        if (w == 0) continue;
        prior.Fractions.push_back(p);
        prior.Weights.push_back(static_cast<double>(w / total));
    }
    return true;
}

bool ReadPriorFile(const std::string& path, DiscretePrior& prior, std::string& error) {
    // A regular file only (a FIFO without a writer would hang the open), and
    // bounded: far more lines than the distinct fractions a search takes.
    constexpr size_t kLargest = size_t{16} << 20;
    std::string text;
    if (!cli::ReadInputFile("prior file", path, kLargest, text, error)) return false;
    if (!ParsePrior(text, prior, error)) {
        // The parser knows only line numbers, so the file's path is put in front here.
        error = path + ": " + error;
        return false;
    }
    return true;
}

// The field count is tested first, so the indexing that follows stays in range. The last test
// forms the mean of 1 / Q, which for A = 2, B = 1.5 is 2.5 / 0.5 = 5, and grows without limit as B
// nears 1.
bool ParseBetaPrior(const std::string& text, BetaPrior& prior, std::string& error) {
    const std::vector<std::string> fields = Fields(text);
    double a = 0.0, b = 0.0;
    if (fields.size() != 2 || !Number(fields[0], a) || !Number(fields[1], b)) {
        error = "--beta-prior '" + text + "' is not two numbers A,B";
        return false;
    }
    if (a <= 0.0) {
        error = "--beta-prior: A = " + fields[0] + " must be above 0";
        return false;
    }
    if (b <= 1.0) {
        error = "--beta-prior: B = " + fields[1] +
                (b <= 0.0 ? " must be above 0"
                          : " must be above 1: with B <= 1 the mean of E = N / Q, and so every "
                            "expected cost, is infinite");
        return false;
    }
    // The mean of 1 / Q, which every expected cost carries times K1 N or
    // K2 N: beyond 1e300 those overflow a double.
    if ((static_cast<long double>(a) + b - 1) / (static_cast<long double>(b) - 1) > 1e300L) {
        error = "--beta-prior: B = " + fields[1] + " is too close to 1 for A = " + fields[0] +
                ": the mean of N / Q, and so every expected cost, is beyond what a double holds";
        return false;
    }
    prior = {a, b};
    return true;
}

double BetaPrior::Mean() const {
    // For A = 2, B = 6 this is 1 / (1 + 3) = 0.25.
    return 1.0 / (1.0 + B / A);
}

CyclePrior ScenarioCycle(const engine::SamplingScenario& s) {
    return {s.Pmin, s.Pmax, s.LotsPerCycle};
}

size_t MostFractions(int lotSize) {
    // 1000 fractions at N = 5000: 1000 * 5000^1.5.
    constexpr double kWork = 3.54e8;
    // The floor of 1 keeps a lot size of zero or less out of the power and the division. N = 5000
    // gives about 1001.3, cut down to 1001, while N = 1078 gives just over 10000 and is capped.
    const double most = kWork / std::pow(static_cast<double>(std::max(lotSize, 1)), 1.5);
    return most >= static_cast<double>(kMostFractions) ? kMostFractions : static_cast<size_t>(most);
}

std::string CheckPriorSize(const DiscretePrior& prior, int lotSize) {
    const size_t most = MostFractions(lotSize);
    if (prior.Fractions.size() <= most) return "";
    // A grid of 1/1001 has exactly 1001 points from 0 up to but not including 1, so fractions
    // rounded to it fit the limit.
    return std::to_string(prior.Fractions.size()) + " distinct fractions, more than the " +
           std::to_string(most) + " a search over lots of " + std::to_string(lotSize) +
           " takes: round them (to a grid of 1/" + std::to_string(most) +
           ", say) so that equal ones merge";
}

}  // namespace sampling
