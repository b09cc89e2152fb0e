/*
 * Designs and applies acceptance plans for a measured characteristic. The design side inverts the
 * acceptance probability to get k for a given n, then searches for the least n that also holds the
 * consumer's risk. The decision side is separate: it parses measurements and compares their
 * quality index with a k the caller supplies.
 */
#include "sampling/variables.h"

#include <algorithm>
#include <boost/math/distributions/non_central_t.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/tools/roots.hpp>
#include <cmath>
#include <cstdint>
#include <limits>

#include "cli/numbers.h"

namespace sampling {

namespace {

const boost::math::normal kStandard;

// z_P: the standard normal's upper P quantile.
double UpperQuantile(double p) {
    return boost::math::quantile(boost::math::complement(kStandard, p));
}

// The k at which PA(n, k) = target, PA falling in k: bracketed about the
// known-sigma k, then TOMS 748 to within a few units in the last place.
double KForAcceptance(int n, Sigma sigma, double p, double target) {
    const double z = UpperQuantile(p);
    // Solves (z - k) sqrt(n) = Phi^-1(target) for k. With p = 0.01, target 0.95 and n = 25 it
    // gives 2.326 - 1.645 / 5 = 1.997.
    const double guess = z - UpperQuantile(1 - target) / std::sqrt(static_cast<double>(n));
    if (sigma == Sigma::Known) return guess;
    const auto f = [&](double k) { return VariablesAccept(n, k, sigma, p) - target; };
    // The root finder needs ends of opposite sign. As f falls in k, low must reach f >= 0 and high
    // f <= 0; each step triples the bracket's width, from 2 to 6 to 18.
    double low = guess - 1, high = guess + 1;
    while (f(low) < 0) low -= 2 * (high - low);
    while (f(high) > 0) high += 2 * (high - low);
    std::uintmax_t iterations = 200;
    const auto root = boost::math::tools::toms748_solve(
        f, low, high, boost::math::tools::eps_tolerance<double>(50), iterations);
    return 0.5 * (root.first + root.second);
}

}  // namespace

double VariablesAccept(int n, double k, Sigma sigma, double p) {
    // The ends are answered first because the normal quantile is infinite there.
    if (p <= 0.0) return 1.0;
    if (p >= 1.0) return 0.0;
    const double root = std::sqrt(static_cast<double>(n));
    const double z = UpperQuantile(p);
    if (sigma == Sigma::Known) return boost::math::cdf(kStandard, (z - k) * root);
    const boost::math::non_central_t t(n - 1, root * z);
    return boost::math::cdf(boost::math::complement(t, root * k));
}

VariablesPlan DesignVariables(const VariablesRisks& risks, Sigma sigma, int most) {
    const auto planAt = [&](int n) {
        VariablesPlan plan;
        plan.n = n;
        // k is fixed by the AQL point alone, so only the RQL point is left to decide Met.
        plan.k = KForAcceptance(n, sigma, risks.Aql, 1 - risks.Alpha);
        plan.PaAql = VariablesAccept(n, plan.k, sigma, risks.Aql);
        plan.PaRql = VariablesAccept(n, plan.k, sigma, risks.Rql);
        plan.Met = plan.PaRql <= risks.Beta;
        return plan;
    };
    const double zAql = UpperQuantile(risks.Aql), zRql = UpperQuantile(risks.Rql);
    const double za = UpperQuantile(risks.Alpha), zb = UpperQuantile(risks.Beta);
    // For AQL 0.01, RQL 0.05, alpha 0.05 and beta 0.10 this is (2.926 / 0.681)^2 = 18.4, so 19
    // items. It stays a double until it is limited to `most`, as a huge count would not fit an
    // int.
    const double known = std::ceil(std::pow((za + zb) / (zAql - zRql), 2));
    if (sigma == Sigma::Known) {
        // Within a part in 1e-12 of a whole number the rounding may be the
        // quantiles' own; the plan's PA decides.
        int n = static_cast<int>(std::clamp(known, 1.0, static_cast<double>(most)));
        while (n > 1 && planAt(n - 1).Met) --n;
        while (n < most && !planAt(n).Met) ++n;
        return planAt(n);
    }
    // The unknown sigma needs more items: about (1 + k^2 / 2) as many.
    int good = most;
    if (!planAt(good).Met) return planAt(good);
    // The search starts one below the known-sigma count, 18 in the example above. Should that size
    // already meet the risks, the lower end drops to 1, which is never evaluated because it leaves
    // the noncentral t no degrees of freedom.
    int bad = std::max(1, static_cast<int>(std::min(known, static_cast<double>(most))) - 1);
    if (bad >= 2 && planAt(bad).Met) bad = 1;
    // Throughout, good meets both points and bad is either 1 or a size that failed, so good ends
    // as the least size that meets them.
    while (good - bad > 1) {
        const int mid = bad + (good - bad) / 2;
        (mid >= 2 && planAt(mid).Met ? good : bad) = mid;
    }
    return planAt(good);
}

VariablesDecision DecideVariables(const std::vector<double>& values, double limit, bool upper,
                                  double k, std::optional<double> sigma) {
    VariablesDecision d;
    const double n = static_cast<double>(values.size());
    long double sum = 0;
    for (double x : values) sum += x;
    const long double mean = sum / n;
    long double squares = 0;
    for (double x : values) squares += (x - mean) * (x - mean);
    d.Mean = static_cast<double>(mean);
    d.Sd = static_cast<double>(std::sqrt(squares / (n - 1)));
    const double spread = sigma ? *sigma : d.Sd;
    // The sign is chosen so that a mean further inside the limit gives a larger index, whichever
    // side the limit is on.
    d.QualityIndex = (upper ? limit - d.Mean : d.Mean - limit) / spread;
    d.Accept = d.QualityIndex >= k;
    if (sigma) {
        d.FractionOutside = boost::math::cdf(kStandard, -d.QualityIndex * std::sqrt(n / (n - 1)));
    } else if (values.size() >= 3) {
        // x is kept within the beta function's range of 0 to 1. With n = 4, an index of 1.5 or
        // more gives x = 0 and an estimate of 0; two values without a sigma skip this branch and
        // leave the default 0.
        const double x = std::max(0.0, 0.5 - d.QualityIndex * std::sqrt(n) / (2 * (n - 1)));
        const double shape = (n - 2) / 2;
        d.FractionOutside = x >= 1.0 ? 1.0 : boost::math::ibeta(shape, shape, x);
    }
    return d;
}

bool ParseMeasurements(const std::string& text, std::vector<double>& values, std::string& error) {
    values.clear();
    size_t start = 0;
    // Blank and comment lines count too, so the number in a message matches the line in the text.
    for (int line = 1; start <= text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string row = text.substr(start, end - start);
        start = end + 1;
        if (!row.empty() && row.back() == '\r') row.pop_back();
        const size_t first = row.find_first_not_of(" \t");
        if (first == std::string::npos || row[first] == '#') {
            if (end == text.size()) break;
            continue;
        }
        const size_t last = row.find_last_not_of(" \t");
        const std::string value = row.substr(first, last - first + 1);
        double x = 0;
        // Infinities and NaN are refused here, as one of them would spoil the mean and every
        // figure after it.
        if (!cli::ParseDecimal(value, x) || !std::isfinite(x)) {
            error = "line " + std::to_string(line) + ": '" + value + "' is not a number";
            return false;
        }
        values.push_back(x);
        if (end == text.size()) break;
    }
    if (values.empty()) {
        error = "no measurements";
        return false;
    }
    return true;
}

}  // namespace sampling
