// Probability that a sample is accepted: the cumulative binomial distribution,
// summed term by term in logarithms.
#pragma once

#include <cstdint>

namespace engine {

// ln C(n, k); 0.0 when n <= k or k <= 0 (so C(n, 0) = C(n, n) = 1 give 0).
double LogBinomial(int16_t n, int16_t k);

// PA = sum over j = 0..c of C(n, j) P^j Q^(n - j) at the current lot's P and
// Q (note the argument order, c first), each term and the sum clipped to
// [0, 1]. 0.0 when c < 0 or n < 0; 1.0 when c > n, since then every sample
// has at most c nonconforming items. Needs 0 < P < 1.
double AcceptProbability(int16_t c, int16_t n);

// The same at a given P and Q.
double AcceptProbability(int16_t c, int16_t n, double p, double q);

}  // namespace engine
