// Plans for production that comes as a stream or as a series of lots, where
// the past decides how much of the present is inspected.
//   CSP-1 (Dodge): inspect every unit until i in a row are conforming, then
//   a fraction f of them at random until one is nonconforming, and back;
//   every nonconforming unit found is replaced by a conforming one.
//   ChSP-1 (chain sampling): a sample of n from each lot; accept on 0
//   nonconforming, and on 1 when the i samples before had none.
//   SkSP-2 (skip-lot): a reference plan on every lot until i lots in a row
//   are accepted, then on a fraction f of the lots until one is rejected.
// All binomial in P, the fraction nonconforming of the process.
#pragma once

namespace sampling {

struct CspPoint {
    double Afi = 0.0;  // the average fraction of the units inspected
    double Aoq = 0.0;  // the average outgoing quality
    double Pa = 0.0;   // the fraction of the units passed in the sampling phase
};

// Dodge's formulas with q = 1 - P: u = (1 - q^i) / (P q^i) units in a
// screening phase, v = 1 / (f P) in a sampling one, AFI = (u + f v) / (u + v)
// and AOQ = P (1 - f) q^i / (f + (1 - f) q^i).  Expects i >= 1, 0 < f < 1.
CspPoint EvaluateCsp1(long i, double f, double p);

struct CspLimit {
    double Aoql = 0.0;
    double At = 0.0;  // the P where AOQ is largest
};
// The largest AOQ over P: a grid of 2048 points over [0, 1], then golden
// section between the neighbours of the best (AOQ of CSP-1 has one maximum).
CspLimit Csp1Aoql(long i, double f);

// The least clearance number i (1..most) whose AOQL is at most `limit`, by
// bisection (the AOQL falls as i grows); 0 when none within `most` is.
inline constexpr long kMostClearance = 1000000;
long DesignCsp1(double limit, double f, long most = kMostClearance);

// ChSP-1's PA = P0 + P1 P0^i, with P0 and P1 the binomial probabilities of
// 0 and 1 nonconforming in n.
double ChainAccept(int n, long i, double p);

// SkSP-2's PA = (f P + (1 - f) P^i) / (f + (1 - f) P^i) and its average
// fraction of lots inspected f / (f + (1 - f) P^i), for a reference plan of
// acceptance probability `reference` (0 < f < 1, i >= 1).
struct SkipLotPoint {
    double Pa = 0.0;
    double Afi = 0.0;
};
SkipLotPoint SkipLot(double reference, long i, double f);

}  // namespace sampling
