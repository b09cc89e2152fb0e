// Real arithmetic as the program does it: every expression is evaluated in
// extended precision (64-bit mantissa) and rounded to double only where its
// value is stored.  On x86 `long double` is exactly that format, so writing
// an expression over `Extended` operands and storing it in a double gives
// the same rounding, double rounding included.
#pragma once

namespace engine {

using Extended = long double;

// Rounds an extended value to the double that stores it.
inline double Stored(Extended value) {
    return static_cast<double>(value);
}

}  // namespace engine
