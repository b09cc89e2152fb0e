// Variables sampling plans for a normal characteristic with one
// specification limit, by the k-method: measure n items and accept the lot
// when the quality index Q = (USL - mean) / sigma (or (mean - LSL) / sigma)
// is at least k; sigma is the process's known standard deviation, or the
// sample's s when it is unknown.  P is the fraction of the process beyond
// the limit, so the limit lies z_P = Phi^-1(1 - P) standard deviations from
// the process mean.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sampling {

enum class Sigma { Known, Unknown };

// PA of (n, k) at P (0 < P < 1; 1 at P = 0 and 0 at P = 1):
//   known sigma:   the sample mean's index is normal, mean z_P, sd 1 / sqrt(n):
//                  PA = Phi((z_P - k) sqrt(n));
//   unknown sigma: sqrt(n) Q follows the noncentral t with n - 1 degrees of
//                  freedom and noncentrality sqrt(n) z_P:
//                  PA = P(T >= sqrt(n) k).
// Expects n >= 2 for an unknown sigma, n >= 1 for a known one.
double VariablesAccept(int n, double k, Sigma sigma, double p);

struct VariablesRisks {
    double Aql = 0.0, Alpha = 0.0;  // PA(AQL) >= 1 - alpha
    double Rql = 0.0, Beta = 0.0;   // PA(RQL) <= beta
};

struct VariablesPlan {
    bool Met = false;
    int n = 0;
    double k = 0.0;
    double PaAql = 0.0, PaRql = 0.0;
};

// The least n whose k, chosen so that PA at the AQL is 1 - alpha exactly,
// gives PA at the RQL of at most beta.  k holds the producer's point: the
// consumer's is then met with room to spare, since n is rounded up.  Known
// sigma: n = ceil(((z_alpha + z_beta) / (z_AQL - z_RQL))^2) and
// k = z_AQL - z_alpha / sqrt(n), in closed form.  Unknown sigma: for each n
// the k that holds the producer's point is a root of the noncentral t
// (TOMS 748 to full precision), and n is found by bisection over 2..most,
// as PA at the RQL falls with n at that k.  Not met within `most`: the
// plan of n = most.  Expects 0 < AQL < RQL < 1 and alpha, beta in (0, 1)
// with 1 - alpha > beta.
VariablesPlan DesignVariables(const VariablesRisks& risks, Sigma sigma, int most = 100000);

// What the measurements of a sample say of a lot, against one limit.
struct VariablesDecision {
    bool Accept = false;
    double Mean = 0.0, Sd = 0.0;  // the sample's mean and standard deviation (n - 1)
    double QualityIndex = 0.0;    // (USL - mean) / sigma or (mean - LSL) / sigma
    // The estimated fraction of the lot beyond the limit, the minimum
    // variance unbiased one: known sigma Phi(-Q sqrt(n / (n - 1))); unknown
    // sigma the beta form I_x((n - 2) / 2, (n - 2) / 2) with
    // x = max(0, 1/2 - Q sqrt(n) / (2 (n - 1))).
    double FractionOutside = 0.0;
};

// `upper`: the limit is an upper one (USL).  `sigma`: the known standard
// deviation, or none (the sample's).  Expects at least 2 values (3 for an
// unknown sigma's estimate).
VariablesDecision DecideVariables(const std::vector<double>& values, double limit, bool upper,
                                  double k, std::optional<double> sigma);

// Reads measurements: one decimal number a line; blank lines and lines
// starting with '#' are skipped.  False with a message naming the line.
bool ParseMeasurements(const std::string& text, std::vector<double>& values, std::string& error);

}  // namespace sampling
