/*
 * Computes point masses, tails and partial means of the number of nonconforming items in a sample,
 * for binomial, hypergeometric, Poisson and beta-binomial counts. A factory fixes the support
 * Lo..Hi, the Mode and the Mean, and the later figures rely on all of them. One mass is formed
 * from logarithms in LogMass, and its neighbours follow by multiplying or dividing by Ratio, so a
 * tail costs one exponential plus a short loop. OcModel chooses the distribution for a stage and,
 * for the hypergeometric, takes what earlier stages drew out of the lot.
 */
#include "sampling/oc_models.h"

#include <algorithm>
#include <cmath>

namespace sampling {

namespace {

// A term this far below the running sum ends a tail: every later term is
// smaller still, and together they change the sum by less than a double shows.
constexpr long double kTailEnd = 1e-22L;

// Needs 0 <= k <= n; callers keep k within Lo..Hi, which guarantees it.
long double LogChoose(long n, long k) {
    return std::lgammal(n + 1.0L) - std::lgammal(k + 1.0L) - std::lgammal(n - k + 1.0L);
}

// ln(Gamma(x + m) / Gamma(x)), the rising factorial x (x + 1) .. (x + m - 1),
// for x > 0. Below 1e4 as the difference of lgamma; above, Stirling's series
// for both written so that their large parts cancel exactly, which keeps
// the figure good for x up to the largest double.
long double LogRising(long double x, long m) {
    if (m == 0) return 0.0L;
    if (x < 1e4L) return std::lgammal(x + m) - std::lgammal(x);
    const long double y = x + m;
    const auto series = [](long double z) {
        const long double z2 = z * z;
        return 1.0L / (12 * z) - 1.0L / (360 * z * z2) + 1.0L / (1260 * z * z2 * z2);
    };
    return (x - 0.5L) * std::log1p(m / x) + m * std::log(y) - m + series(y) - series(x);
}

// Rounding can leave a sum slightly above 1, or 1 minus a sum slightly below 0.
double Clamp01(long double v) {
    return static_cast<double>(std::clamp(v, 0.0L, 1.0L));
}

}  // namespace

// The match is exact and case-sensitive, and `out` keeps its value when the name is unknown.
bool ParseDistribution(const std::string& name, Distribution& out) {
    static const struct {
        const char* Name;
        Distribution Kind;
    } kNames[] = {{"binomial", Distribution::Binomial},
                  {"hypergeometric", Distribution::Hypergeometric},
                  {"poisson", Distribution::Poisson}};
    for (const auto& entry : kNames) {
        if (name == entry.Name) {
            out = entry.Kind;
            return true;
        }
    }
    return false;
}

const char* DistributionName(Distribution d) {
    switch (d) {
        case Distribution::Binomial:
            return "binomial";
        case Distribution::Hypergeometric:
            return "hypergeometric";
        case Distribution::Poisson:
            return "poisson";
    }
    return "binomial";
}

// At p = 0 or 1 the support shrinks to one count, so neither logarithm is taken of 0. Otherwise n
// = 10, p = 0.25 gives Mode = floor(2.75) = 2.
SampleCount SampleCount::Binomial(int n, double p) {
    SampleCount s;
    s.Kind = Form::Binomial;
    s.N = n;
    s.P = p;
    s.Q = 1.0L - static_cast<long double>(p);
    s.Lo = p >= 1.0 ? n : 0;
    s.Hi = p <= 0.0 ? 0 : n;
    if (s.Lo < s.Hi) {
        s.LogP = std::log(s.P);
        s.LogQ = std::log1p(-s.P);
    }
    s.Mode = std::clamp(static_cast<long>(std::floor((n + 1) * s.P)), s.Lo, s.Hi);
    s.Mean = n * s.P;
    return s;
}

// The sample must contain nonconforming items once the conforming ones run out: population 20,
// defectives 15, n = 10 leaves 5 conforming items, so Lo = 5, Hi = 10 and Mode = floor(11 * 16 /
// 22) = 8.
SampleCount SampleCount::Hypergeometric(long population, long defectives, int n) {
    SampleCount s;
    s.Kind = Form::Hypergeometric;
    s.N = n;
    s.Population = population;
    s.Defectives = defectives;
    s.Lo = std::max(0L, n - (population - defectives));
    s.Hi = std::min(static_cast<long>(n), defectives);
    const long double mode = std::floor((n + 1.0L) * (defectives + 1.0L) / (population + 2.0L));
    s.Mode = std::clamp(static_cast<long>(mode), s.Lo, s.Hi);
    s.Mean = population > 0 ? static_cast<long double>(n) * defectives / population : 0.0L;
    return s;
}

SampleCount SampleCount::Poisson(double mean) {
    SampleCount s;
    s.Kind = Form::Poisson;
    s.Mean = mean;
    s.Lo = 0;
    // A Poisson count has no upper bound, so loops towards Hi depend on the tail cut to end early.
    s.Hi = mean <= 0.0 ? 0 : (1L << 40);
    if (mean > 0.0) s.LogP = std::log(static_cast<long double>(mean));
    s.Mode = static_cast<long>(std::floor(s.Mean));
    return s;
}

// N, A and B must be set before the mode is sought, because Ratio reads them. With a = b = 1 each
// ratio is 1 and Mode climbs to n.
SampleCount SampleCount::BetaBinomial(int n, double a, double b) {
    SampleCount s;
    s.Kind = Form::BetaBinomial;
    s.N = n;
    s.A = a;
    s.B = b;
    s.Lo = 0;
    s.Hi = n;
    s.Mean = n * s.A / (s.A + s.B);  // long double: A + B does not overflow
    // The largest mass. With A, B >= 1 the ratio of neighbours falls with
    // k, so it is where the ratio first drops below 1; below 1 the masses
    // may fall and rise again (a U shape), and the ratios are followed over
    // the whole support.
    if (a >= 1.0 && b >= 1.0) {
        while (s.Mode < n && s.Ratio(s.Mode) >= 1.0L) ++s.Mode;
        return s;
    }
    // `log` is the mass of k + 1 relative to that of 0, so no mass itself is needed; on a tie the
    // smaller count stays.
    long double log = 0.0L, best = 0.0L;
    for (long k = 0; k < n; ++k) {
        log += std::log(s.Ratio(k));
        if (log > best) {
            best = log;
            s.Mode = k + 1;
        }
    }
    return s;
}

long double SampleCount::LogMass(long k) const {
    // A single possible count has probability 1; this also keeps the unset LogP and LogQ of a
    // binomial at p = 0 or 1 out of use.
    if (Lo == Hi) return k == Lo ? 0.0L : -INFINITY;
    switch (Kind) {
        case Form::Binomial:
            return LogChoose(N, k) + k * LogP + (N - k) * LogQ;
        case Form::Hypergeometric:
            return LogChoose(Defectives, k) + LogChoose(Population - Defectives, N - k) -
                   LogChoose(Population, N);
        case Form::Poisson:
            return k * LogP - Mean - std::lgammal(k + 1.0L);
        case Form::BetaBinomial:
            return LogChoose(N, k) + LogRising(A, k) + LogRising(B, N - k) - LogRising(A + B, N);
    }
    return -INFINITY;
}

// Mass of k + 1 over mass of k, for Lo <= k < Hi. Binomial N = 2, P = 0.5 gives Ratio(0) = 2,
// taking 0.25 to 0.5.
long double SampleCount::Ratio(long k) const {
    switch (Kind) {
        case Form::Binomial:
            return static_cast<long double>(N - k) / (k + 1) * P / Q;
        case Form::Hypergeometric:
            return static_cast<long double>(Defectives - k) * (N - k) /
                   ((k + 1.0L) * (Population - Defectives - N + k + 1));
        case Form::Poisson:
            return Mean / (k + 1);
        case Form::BetaBinomial:
            return static_cast<long double>(N - k) * (A + k) / ((k + 1) * (B + N - k - 1));
    }
    return 0.0L;
}

long double SampleCount::SumDown(long from) const {
    long double term = std::exp(LogMass(from));
    long double sum = term;
    for (long k = from - 1; k >= Lo; --k) {
        term /= Ratio(k);
        sum += term;
        // The cut is relative to the sum, so a tiny tail keeps its digits. It holds only while
        // terms keep falling, hence the Unimodal test and callers that start on the far side of
        // the mode.
        if (Unimodal() && (term == 0.0L || term < sum * kTailEnd)) break;
    }
    return sum;
}

long double SampleCount::SumUp(long from) const {
    long double term = std::exp(LogMass(from));
    long double sum = term;
    for (long k = from; k < Hi; ++k) {
        term *= Ratio(k);
        sum += term;
        if (Unimodal() && (term == 0.0L || term < sum * kTailEnd)) break;
    }
    return sum;
}

std::vector<long double> SampleCount::Masses(long to) const {
    return Masses(0, to);
}

// Element i is the mass of from + i, and counts outside the support stay 0: Masses(2, 8) on a
// support 0..5 gives seven numbers, the last three 0.
std::vector<long double> SampleCount::Masses(long from, long to) const {
    std::vector<long double> mass(static_cast<size_t>(std::max(to - from + 1, 0L)), 0.0L);
    const long low = std::max(from, Lo), high = std::min(to, Hi);
    if (low > high) return mass;
    // Starting from the count nearest the mode keeps the first exponential from underflowing where
    // an edge might, which would turn every mass derived from it into 0.
    const long start = std::clamp(Mode, low, high);
    long double* at = mass.data() - from;  // at[k] is the mass of k
    at[start] = std::exp(LogMass(start));
    for (long k = start; k < high; ++k) at[k + 1] = at[k] * Ratio(k);
    for (long k = start; k > low; --k) at[k - 1] = at[k] / Ratio(k - 1);
    return mass;
}

double SampleCount::Mass(long k) const {
    if (k < Lo || k > Hi) return 0.0;
    return static_cast<double>(std::exp(LogMass(k)));
}

// Sums the tail that excludes the mode. With Mode = 2, AtMost(1) adds the masses of 1 and 0, while
// AtMost(3) is 1 minus the sum from 4 up.
double SampleCount::AtMost(long c) const {
    if (c < Lo) return 0.0;
    if (c >= Hi) return 1.0;
    return c < Mode ? Clamp01(SumDown(c)) : Clamp01(1.0L - SumUp(c + 1));
}

// Mirrors AtMost: from the mode on, the upper tail is summed directly, so a very small probability
// is not lost in a subtraction from 1.
double SampleCount::Above(long c) const {
    if (c < Lo) return 1.0;
    if (c >= Hi) return 0.0;
    return c >= Mode ? Clamp01(SumUp(c + 1)) : Clamp01(1.0L - SumDown(c));
}

// Sum of k times the mass of k for k <= c, not divided by the probability of that event.
// EvaluatePlan subtracts it to get the nonconforming items left in accepted lots.
double SampleCount::PartialMean(long c) const {
    if (c < Lo) return 0.0;
    c = std::min(c, Hi);
    // Term by term on the side away from the mode, as the tails are.
    const bool down = c < Mode || c == Hi;
    long double sum = 0.0L;
    if (down) {
        long double term = std::exp(LogMass(c));
        for (long k = c; k >= Lo; --k) {
            sum += k * term;
            // Ratio(Lo - 1) would divide by zero when Lo is 0.
            if (k > Lo) term /= Ratio(k - 1);
            if (term == 0.0L || k * term < sum * kTailEnd) break;
        }
        return static_cast<double>(sum);
    }
    long double term = std::exp(LogMass(c + 1));
    for (long k = c + 1; k <= Hi; ++k) {
        sum += k * term;
        if (k < Hi) term *= Ratio(k);
        if (term == 0.0L || k * term < sum * kTailEnd) break;
    }
    // The whole mean less the part above c; rounding may take the difference just below 0.
    return static_cast<double>(std::max(0.0L, Mean - sum));
}

// A lot holds a whole number of nonconforming items, so nearby values of p can share one figure;
// halves round up: 0.125 of 20 is 2.5, taken as 3.
long OcModel::Defectives(double p) const {
    return std::clamp(std::lround(p * static_cast<double>(LotSize)), 0L, LotSize);
}

SampleCount OcModel::First(int n, double p) const {
    return Next(n, p, 0, 0);
}

// Binomial and Poisson ignore `drawn` and `found`, which lets EvaluatePlan share one stage count
// among all counts found.
SampleCount OcModel::Next(int n, double p, long drawn, long found) const {
    switch (Kind) {
        case Distribution::Binomial:
            return SampleCount::Binomial(n, p);
        case Distribution::Poisson:
            return SampleCount::Poisson(n * p);
        case Distribution::Hypergeometric:
            // With a lot of 100, p = 0.05, 20 drawn and 2 found, the next stage samples from 80
            // items with 3 nonconforming. `found` must not exceed Defectives(p); EvaluatePlan
            // skips counts of zero weight before asking.
            return SampleCount::Hypergeometric(LotSize - drawn, Defectives(p) - found, n);
    }
    return SampleCount::Binomial(n, p);
}

}  // namespace sampling
