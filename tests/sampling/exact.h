// Exact references for small plans: probabilities as fractions, so that a
// figure the library forms in floating point can be checked against the
// true value, not against another floating-point sum.
#pragma once

#include <boost/multiprecision/cpp_int.hpp>
#include <vector>

namespace exact {

using Rational = boost::multiprecision::cpp_rational;
using Integer = boost::multiprecision::cpp_int;

inline Integer Choose(long n, long k) {
    if (k < 0 || k > n) return 0;
    Integer r = 1;
    for (long i = 1; i <= k; ++i) r = r * (n - k + i) / i;
    return r;
}

inline Rational Power(const Rational& x, long k) {
    Rational r = 1;
    for (long i = 0; i < k; ++i) r *= x;
    return r;
}

// p as the fraction num / den.
inline Rational Fraction(long num, long den) {
    return Rational(num) / den;
}

inline Rational BinomialMass(long n, long k, const Rational& p) {
    return Rational(Choose(n, k)) * Power(p, k) * Power(1 - p, n - k);
}

inline Rational HypergeometricMass(long lot, long defectives, long n, long k) {
    return Rational(Choose(defectives, k) * Choose(lot - defectives, n - k)) /
           Rational(Choose(lot, n));
}

// The beta function B(u, v) for whole u, v >= 1: (u - 1)! (v - 1)! / (u + v - 1)!.
inline Rational BetaFunction(long u, long v) {
    Integer num = 1, den = 1;
    for (long k = 2; k < u; ++k) num *= k;
    for (long k = 2; k < v; ++k) num *= k;
    for (long k = 2; k < u + v; ++k) den *= k;
    return Rational(num) / Rational(den);
}

inline double ToDouble(const Rational& r) {
    return static_cast<double>(r);
}

}  // namespace exact
