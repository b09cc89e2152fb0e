#include "sampling/verify.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/acceptance.h"
#include "engine/generator.h"
#include "engine/replication.h"

namespace sampling {

namespace {

constexpr long long kDrawBudget = 200000000;

// P is drawn afresh for every lot, so the spread of the costs about their
// overall mean is all error: the lots' P vary by chance, not by plan.
struct Column {
    std::vector<double> Costs;
    long double Expected = 0;
    void Add(double cost, long double expected) {
        Costs.push_back(cost);
        Expected += expected;
    }
    Observed Result(int lots) const {
        long double sum = 0, squares = 0;
        for (double x : Costs) sum += x;
        const long double mean = sum / lots;
        for (double x : Costs) squares += (x - mean) * (x - mean);
        Observed o;
        o.Mean = static_cast<double>(mean);
        o.Expected = static_cast<double>(Expected / lots);
        o.StandardError =
            lots > 1 ? static_cast<double>(std::sqrt(squares / (lots - 1) / lots)) : 0.0;
        return o;
    }
};

class Draws {
  public:
    explicit Draws(int16_t& seed) : Seed(seed) {}
    // A uniform value in (0, 1) from the engine's generator.
    double Uniform() { return static_cast<double>(engine::NextUniform(Seed)); }

    // A gamma variate of shape a > 0 and scale 1.
    double Gamma(double a) {
        if (a < 1.0) return Gamma(a + 1.0) * std::pow(Uniform(), 1.0 / a);
        const double d = a - 1.0 / 3.0, c = 1.0 / std::sqrt(9.0 * d);
        while (true) {
            double x = 0, v = 0;
            do {
                x = Normal();
                v = 1.0 + c * x;
            } while (v <= 0.0);
            v = v * v * v;
            const double u = Uniform();
            if (std::log(u) < 0.5 * x * x + d - d * v + d * std::log(v)) return d * v;
        }
    }

    // The items of k whose uniform value is at most p, and the draws until
    // k are conforming, as the engine counts them but in a wide count.
    long Nonconforming(long k, double p) {
        long count = 0;
        for (long i = 0; i < k; ++i) count += Uniform() <= p ? 1 : 0;
        Used += k;
        return count;
    }
    long ToReplace(long k, double p) {
        long draws = 0, good = 0;
        while (good < k && Used + draws < kDrawBudget) {
            ++draws;
            good += Uniform() > p ? 1 : 0;
        }
        Used += draws;
        return draws;
    }
    bool OverBudget() const { return Used >= kDrawBudget; }

  private:
    double Normal() {
        if (HaveSpare) {
            HaveSpare = false;
            return Spare;
        }
        const double r = std::sqrt(-2.0 * std::log(Uniform())), t = 2.0 * M_PI * Uniform();
        Spare = r * std::sin(t);
        HaveSpare = true;
        return r * std::cos(t);
    }

    int16_t& Seed;
    long long Used = 0;
    bool HaveSpare = false;
    double Spare = 0.0;
};

// P drawn from a history (`discrete`) or, when it is null, from `beta`.
bool VerifyDrawn(const engine::SamplingScenario& scenario, const DiscretePrior* discrete,
                 const BetaPrior& beta, int16_t n, int16_t c, int16_t lots, Verification& v,
                 std::string& error) {
    engine::SamplingScenario& s = engine::Scenario();
    s = scenario;
    s.SampleSize = n;
    s.AcceptNumber = c;
    v = {};
    v.Seed = s.StartupSeed;
    v.Lots = lots;
    std::vector<double> cumulative;
    double sum = 0;
    if (discrete != nullptr) {
        for (double w : discrete->Weights) cumulative.push_back(sum += w);
    }
    Draws draws(s.StartupSeed);
    const long rest = s.LotSize - n;
    Column sort, zero, samp;
    for (int i = 0; i < lots; ++i) {
        double p = 0.0;
        if (discrete != nullptr) {
            const double u = draws.Uniform() * sum;
            const size_t k = std::min<size_t>(
                static_cast<size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), u) -
                                    cumulative.begin()),
                discrete->Fractions.size() - 1);
            p = discrete->Fractions[k];
        } else {
            const double x = draws.Gamma(beta.A), y = draws.Gamma(beta.B);
            // x / (x + y) without the sum, which overflows for the largest A and B.
            p = x > 0.0 ? 1.0 / (1.0 + y / x) : 0.0;
        }
        const long inSample = draws.Nonconforming(n, p);
        const long inRest = draws.Nonconforming(rest, p);
        const long sampleDraws = draws.ToReplace(inSample, p);
        const long restDraws = draws.ToReplace(inRest, p);
        if (draws.OverBudget()) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "lot %d drew P = %.9g; its lot needs about N / (1 - P) = %.3g draws, and "
                          "the run would need more than %.0e",
                          i + 1, p, s.LotSize / (1.0 - p), static_cast<double>(kDrawBudget));
            error = text;
            return false;
        }
        const double sortCost = static_cast<double>(s.LotSize + sampleDraws + restDraws) * s.K1;
        const double zeroCost = static_cast<double>(sampleDraws + restDraws) * s.K2;
        const double sampCost =
            inSample <= c ? restDraws * s.K2 + (n + sampleDraws) * s.K1 : sortCost;
        const double pa = p > 0.0 ? engine::AcceptProbability(c, n, p, 1.0 - p) : 1.0;
        const engine::ExpectedCosts e = engine::LotExpectedCosts(p, pa);
        sort.Add(sortCost, e.Sort);
        zero.Add(zeroCost, e.Zero);
        samp.Add(sampCost, e.Samp);
    }
    v.Sort = sort.Result(lots);
    v.Zero = zero.Result(lots);
    v.Samp = samp.Result(lots);
    return true;
}

class QuietObserver : public engine::RunObserver {
  public:
    void CounterUpdate(int16_t) override {}
    void ReportRow(const engine::ReplicationRecord&) override {}
    bool KeyWaiting() override { return false; }
};

// The mean of a cost column and its standard error. Each lot's cost is
// taken about that lot's own expected cost, not about the overall mean:
// when P cycles the expected cost swings with it, and that planned swing is
// no part of the error of the mean. The variance of the mean is the sum of
// the lots' variances over lots squared, each estimated by (cost - expected)^2.
Observed Observe(double engine::ReplicationRecord::*column,
                 long double engine::ExpectedCosts::*expected, int lots) {
    const engine::SamplingScenario& s = engine::Scenario();
    const engine::RecordTable& records = engine::Records();
    long double sum = 0.0L, expectedSum = 0.0L, squares = 0.0L;
    for (int i = 0; i < lots; ++i) {
        const double p = records[i].TrueP;
        const double pa = engine::AcceptProbability(s.AcceptNumber, s.SampleSize, p, 1.0 - p);
        const long double e = engine::LotExpectedCosts(p, pa).*expected;
        const long double d = records[i].*column - e;
        sum += records[i].*column;
        expectedSum += e;
        squares += d * d;
    }
    Observed o;
    o.Mean = static_cast<double>(sum / lots);
    o.Expected = static_cast<double>(expectedSum / lots);
    o.StandardError = lots > 0 ? static_cast<double>(std::sqrt(squares) / lots) : 0.0;
    return o;
}

Verification VerifyCycle(const engine::SamplingScenario& scenario, int16_t n, int16_t c,
                         int16_t lots) {
    engine::SamplingScenario& s = engine::Scenario();
    s = scenario;
    s.SampleSize = n;
    s.AcceptNumber = c;
    s.Replications = lots;
    Verification v;
    v.Seed = s.StartupSeed;
    QuietObserver quiet;
    engine::RunReplications(quiet);
    v.Lots = s.Replications;
    v.Sort = Observe(&engine::ReplicationRecord::SortCost, &engine::ExpectedCosts::Sort, v.Lots);
    v.Zero = Observe(&engine::ReplicationRecord::ZeroCost, &engine::ExpectedCosts::Zero, v.Lots);
    v.Samp = Observe(&engine::ReplicationRecord::SampCost, &engine::ExpectedCosts::Samp, v.Lots);
    return v;
}

}  // namespace

bool VerifyPlan(const engine::SamplingScenario& scenario, const Prior& prior, int16_t n, int16_t c,
                int16_t lots, Verification& result, std::string& error) {
    if (const CyclePrior* cycle = std::get_if<CyclePrior>(&prior)) {
        engine::SamplingScenario s = scenario;
        s.Pmin = cycle->Pmin;
        s.Pmax = cycle->Pmax;
        s.LotsPerCycle = cycle->LotsPerCycle;
        result = VerifyCycle(s, n, c, lots);
        return true;
    }
    const DiscretePrior* discrete = std::get_if<DiscretePrior>(&prior);
    return VerifyDrawn(scenario, discrete, discrete ? BetaPrior{} : std::get<BetaPrior>(prior), n,
                       c, lots, result, error);
}

}  // namespace sampling
