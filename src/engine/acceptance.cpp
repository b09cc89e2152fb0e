#include "engine/acceptance.h"

#include <cmath>

#include "engine/draws.h"
#include "engine/extended.h"
#include "engine/scenario.h"

namespace engine {

namespace {

// Natural logarithms of 1..kLogTableSize, formed once with std::log; the sums
// below read them instead of calling the library for every term, which gives
// the same values. Larger arguments fall back to std::log.
constexpr int kLogTableSize = kLotSizeHigh;
double Logs[kLogTableSize + 1];
bool LogsReady = false;

double LogOf(int v) {
    if (v > kLogTableSize) return std::log(static_cast<double>(v));
    if (!LogsReady) {
        for (int i = 1; i <= kLogTableSize; ++i) Logs[i] = std::log(static_cast<double>(i));
        LogsReady = true;
    }
    return Logs[v];
}

// ln C(n, j) for j = 0..CachedCount - 1 of the last n asked for: a run asks
// for the same n and c for every lot, and only P changes between lots.
double LogBinomials[kLotSizeHigh];
int16_t CachedN = -1;
int CachedCount = 0;

double CachedLogBinomial(int16_t n, int16_t j) {
    if (j >= kLotSizeHigh) return LogBinomial(n, j);
    if (n != CachedN) {
        CachedN = n;
        CachedCount = 0;
    }
    while (CachedCount <= j) {
        LogBinomials[CachedCount] = LogBinomial(n, static_cast<int16_t>(CachedCount));
        ++CachedCount;
    }
    return LogBinomials[j];
}

}  // namespace

double LogBinomial(int16_t n, int16_t k) {
    if (n <= k || k <= 0) return 0.0;
    if (n - k < k) k = static_cast<int16_t>(n - k);
    double sum = 0.0;
    for (int i = 0; i < k; ++i) sum = Stored(sum + (Extended{LogOf(n - i)} - LogOf(k - i)));
    return sum;
}

double AcceptProbability(int16_t c, int16_t n, double p, double q) {
    const double lp = std::log(p);
    const double lq = std::log(q);
    if (c < 0 || n < 0) return 0.0;
    if (c > n) return 1.0;
    double sum = 0.0;
    for (int j = 0; j <= c; ++j) {
        const double t = Stored(Extended{lq} * (n - j) + Extended{lp} * j);
        double term = std::exp(Stored(Extended{CachedLogBinomial(n, static_cast<int16_t>(j))} + t));
        if (term > 1.0) {
            term = 1.0;
        } else if (term < 0.0) {
            term = 0.0;
        }
        sum = Stored(Extended{sum} + term);
    }
    if (sum > 1.0) return 1.0;
    if (sum < 0.0) return 0.0;
    return sum;
}

double AcceptProbability(int16_t c, int16_t n) {
    return AcceptProbability(c, n, CurrentLot().P, CurrentLot().Q);
}

}  // namespace engine
