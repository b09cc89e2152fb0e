// Numbers given on a command line.
#pragma once

#include <string_view>

namespace cli {

// A whole number written in digits only (no sign, no blanks, no "0x"),
// within [low, high]; `value` is set only when it is.  A number too long
// for a long is out of range, never wrapped.
bool ParseWhole(std::string_view text, long low, long high, long& value);

// A finite decimal number written with digits, one point, a sign and an
// exponent only ("0.05", "-1", ".5", "1e-3"; no "inf", "nan", hexadecimal
// or blanks); `value` is set only when it is one.
bool ParseDecimal(std::string_view text, double& value);

}  // namespace cli
