// How many nonconforming items a sample holds: the three operating
// characteristic models. Binomial (type B: items nonconforming independently
// with probability p), hypergeometric (type A: a sample drawn without
// replacement from a lot of N items of which D are nonconforming) and Poisson
// (the binomial's limit, mean n p).
#pragma once

#include <string>
#include <vector>

namespace sampling {

enum class Distribution { Binomial, Hypergeometric, Poisson };

// "binomial", "hypergeometric", "poisson"; false for any other name.
bool ParseDistribution(const std::string& name, Distribution& out);
const char* DistributionName(Distribution d);

// The distribution of the count in one sample. Masses come from a log mass
// (lgamma in long double) at one point and the ratio of neighbouring terms
// from there, so every figure has a relative error of about 1e-13 or better
// even for samples of 100,000; tails are summed from the side away from the
// mode, so neither a small lower tail nor a small upper tail cancels.
class SampleCount {
  public:
    // Expects 0 <= p <= 1 and n >= 0.
    static SampleCount Binomial(int n, double p);
    // Expects 0 <= n <= population and 0 <= defectives <= population.
    static SampleCount Hypergeometric(long population, long defectives, int n);
    // Expects mean >= 0.
    static SampleCount Poisson(double mean);
    // The count in n when P follows beta(a, b): expects a, b > 0 (each up to
    // the largest double) and n >= 0.
    static SampleCount BetaBinomial(int n, double a, double b);

    double Mass(long k) const;
    double AtMost(long c) const;  // P(count <= c)
    double Above(long c) const;   // P(count > c), formed directly
    // The sum of k * Mass(k) over k <= c.
    double PartialMean(long c) const;
    // Mass(0) .. Mass(to) for to <= High(), outward from the mode (or from
    // `to` when the mode lies beyond it) by the ratio of neighbours.
    std::vector<long double> Masses(long to) const;
    // Mass(from) .. Mass(to) in the same way, from >= 0.
    std::vector<long double> Masses(long from, long to) const;
    long Low() const { return Lo; }
    long High() const { return Hi; }  // the Poisson's is unbounded: a large value

  private:
    long double LogMass(long k) const;
    long double Ratio(long k) const;       // Mass(k + 1) / Mass(k), for Lo <= k < Hi
    long double SumDown(long from) const;  // Mass(from) + Mass(from - 1) + ... to Lo
    long double SumUp(long from) const;    // Mass(from) + Mass(from + 1) + ... to Hi
    // Tails may end where their terms become negligible; a beta-binomial's
    // may rise again and is summed whole.
    bool Unimodal() const { return Kind != Form::BetaBinomial; }

    // The three lot models and, beside them, the beta-binomial: the count of
    // a binomial sample when P itself follows a beta distribution (the plan
    // search's prior), no lot model of its own.
    enum class Form { Binomial, Hypergeometric, Poisson, BetaBinomial };
    Form Kind = Form::Binomial;
    long N = 0;  // sample size (binomial, hypergeometric)
    long Population = 0, Defectives = 0;
    long double P = 0, Q = 1, Mean = 0;
    long double A = 0, B = 0;  // the beta-binomial's
    long double LogP = 0, LogQ = 0;
    long Lo = 0, Hi = 0, Mode = 0;
};

// A lot model: the distribution and, for the hypergeometric, the lot size.
struct OcModel {
    Distribution Kind = Distribution::Binomial;
    long LotSize = 0;

    // The count in a first sample of n at lot quality p (the hypergeometric
    // takes D = round(p N) nonconforming items).
    SampleCount First(int n, double p) const;
    // The count in a further sample of n after `drawn` items holding `found`
    // nonconforming ones were taken from the lot (only the hypergeometric
    // depends on them).
    SampleCount Next(int n, double p, long drawn, long found) const;
    // D for the hypergeometric: round(p N).
    long Defectives(double p) const;
};

}  // namespace sampling
