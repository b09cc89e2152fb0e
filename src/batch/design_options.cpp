/*
 * Turns the text of command line options into checked numbers, lists and models, and words the
 * message when a value is refused. Each parser returns false with error set and leaves printing to
 * the caller. ParseReal does the range checking for single numbers, and ParseFractionRange builds
 * on it before it compares its three values with one another. RoundingNote is different: it
 * refuses nothing and only describes a rounding.
 */
#include "batch/design_options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli/numbers.h"

namespace batch {

namespace {

// Ten significant digits without trailing zeros, so bounds read as 0, 1 or 0.05.
std::string Shown(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

}  // namespace

bool ParseReal(const cli::Given& option, double low, Bound lowBound, double high, Bound highBound,
               double& value, std::string& error) {
    const std::string range = Shown(low) + (lowBound == Bound::Open ? " < " : " <= ") + "value" +
                              (highBound == Bound::Open ? " < " : " <= ") + Shown(high);
    if (!cli::ParseDecimal(option.Value, value)) {
        error = "bad value '" + option.Value + "' for " + option.Written + ": expected a number, " +
                range;
        return false;
    }
    // The tests ask that the value lies inside, so a NaN would fail them. On an out-of-range
    // error, value already holds the refused number.
    const bool aboveLow = lowBound == Bound::Open ? value > low : value >= low;
    const bool belowHigh = highBound == Bound::Open ? value < high : value <= high;
    if (!aboveLow || !belowHigh) {
        error = option.Written + " " + option.Value + " is out of range: expected " + range;
        return false;
    }
    return true;
}

bool ParseWholeList(const cli::Given& option, int low, std::vector<int>& values,
                    std::string& error) {
    values.clear();
    size_t start = 0;
    const std::string& text = option.Value;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The sign is taken off first because ParseWhole is asked for 0 to 1000000. "-1" is read
        // as 1, negated, and then has to pass v < low.
        const bool negative = !item.empty() && item[0] == '-';
        const std::string digits = negative ? item.substr(1) : item;
        long v = 0;
        const bool ok = cli::ParseWhole(digits, 0, 1000000, v);
        if (negative) v = -v;
        if (!ok || v < low) {
            error = "bad value '" + text + "' for " + option.Written + ": '" + item +
                    "' is not a whole number of at least " + std::to_string(low) +
                    " (one per stage, separated by commas)";
            return false;
        }
        // The cast loses nothing, as v is within 1000000 of zero.
        values.push_back(static_cast<int>(v));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

bool ParseDistributionOption(const cli::Given& option, sampling::Distribution& kind,
                             std::string& error) {
    if (sampling::ParseDistribution(option.Value, kind)) return true;
    error = "bad value '" + option.Value + "' for " + option.Written +
            ": expected binomial, hypergeometric or poisson";
    return false;
}

bool ParseFractionRange(const cli::Given* from, const cli::Given* to, const cli::Given* step,
                        FractionRangeOptions& range, std::string& error) {
    double low = 0.0, high = 0.5, by = 0.01;
    if (from != nullptr && !ParseReal(*from, 0, Bound::Closed, 1, Bound::Closed, low, error))
        return false;
    if (to != nullptr && !ParseReal(*to, 0, Bound::Closed, 1, Bound::Closed, high, error))
        return false;
    if (step != nullptr && !ParseReal(*step, 0, Bound::Open, 1, Bound::Closed, by, error))
        return false;
    // Equal ends are allowed.
    if (high < low) {
        error = "--to " + Shown(high) + " is below --from " + Shown(low);
        return false;
    }
    // The small allowance keeps rounding in the division from refusing exactly 10000 steps, such
    // as 0 to 1 by 0.0001.
    if ((high - low) / by > 10000.0 + 1e-9) {
        error = "--step " + Shown(by) + " gives more than 10001 values of P from " + Shown(low) +
                " to " + Shown(high);
        return false;
    }
    range.Values = sampling::FractionRange(low, high, by);
    range.Decimals = 2;
    // Finds the fewest decimals, from 2 to 8, that write both the start and the step: a step of
    // 0.005 is 0.5 at two decimals and 5 at three, so three are used.
    while (range.Decimals < 8) {
        const double scale = std::pow(10.0, range.Decimals);
        const auto whole = [&](double v) {
            return std::fabs(v * scale - std::round(v * scale)) < 1e-6;
        };
        if (whole(low) && whole(by)) break;
        ++range.Decimals;
    }
    return true;
}

std::string RoundingNote(const char* what, double p, long lotSize) {
    const double items = p * static_cast<double>(lotSize);
    // Products such as 0.07 x 100 miss a whole number by a rounding error and still count as
    // whole.
    if (std::fabs(items - std::round(items)) < 1e-9) return "";
    // Halves round away from zero. For p = 0.0125 and N = 500, 6.25 items become D = 6, shown as P
    // = 0.012.
    const long d = std::lround(items);
    char text[200];
    std::snprintf(text, sizeof text,
                  "%s %.10g is %.10g of the %ld items of a lot: the hypergeometric takes D = %ld "
                  "(P = %.10g)",
                  what, p, items, lotSize, d, static_cast<double>(d) / lotSize);
    return text;
}

}  // namespace batch
