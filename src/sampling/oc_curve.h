// The operating characteristic of a single sampling plan (n, c) on lots of N:
// for P = 0.00, 0.01, ..., 0.50 the acceptance probability, the average
// outgoing quality and the average total inspection per lot.
#pragma once

#include <cstdint>
#include <vector>

namespace sampling {

struct OcPoint {
    double P = 0.0;
    double PA = 0.0;   // the engine's AcceptProbability(c, n) at P; 1 at P = 0
    double AOQ = 0.0;  // PA P (N - n) / N: rejected lots are sorted, found items replaced
    double ATI = 0.0;  // n + (1 - PA)(N - n): the sample, and the rest of a rejected lot
};

inline constexpr int kOcSteps = 50;  // P from 0 to 0.50 in steps of 0.01

// Expects 1 <= n <= N - 1 and 0 <= c <= n - 1, as the scenario rules leave them.
std::vector<OcPoint> OperatingCharacteristic(int16_t lotSize, int16_t n, int16_t c);

}  // namespace sampling
