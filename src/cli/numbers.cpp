/*
 * Turns command-line text into numbers: the characters are screened first, then the conversion
 * must consume the whole text, and the caller's variable is written only after the last check.
 */
#include "cli/numbers.h"

#include <charconv>
#include <cmath>

namespace cli {

bool ParseWhole(std::string_view text, long low, long high, long& value) {
    // The screen has to come first, because from_chars itself would accept a leading '-'.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    long read = 0;
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), read);
    if (fault != std::errc() || end != text.data() + text.size()) return false;
    if (read < low || read > high) return false;
    value = read;
    return true;
}

bool ParseDecimal(std::string_view text, double& value) {
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string_view::npos)
        return false;
    // from_chars takes no leading '+'.
    if (text.front() == '+') text.remove_prefix(1);
    double read = 0;
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), read);
    // The end test catches what the screen lets through: "1.2.3" stops at the second point and
    // "1e" stops before the 'e'.
    if (fault != std::errc() || end != text.data() + text.size() || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

}  // namespace cli
