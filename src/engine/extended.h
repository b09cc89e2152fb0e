// Real arithmetic as the program does it: every expression is evaluated in
// extended precision (64-bit mantissa) and rounded to double only where its
// value is stored.  On x86 `long double` is exactly that format, so writing
// an expression over `Extended` operands and storing it in a double gives
// the same rounding, double rounding included.
#pragma once

#include <limits>

namespace engine {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the results depend on x87 extended precision (a 64-bit mantissa): "
              "`long double` on this compiler and machine is another format, and "
              "the program would give other numbers; build on x86 or x86-64 "
              "with GCC or Clang");

using Extended = long double;

// Rounds an extended value to the double that stores it.
inline double Stored(Extended value) {
    return static_cast<double>(value);
}

}  // namespace engine
