// Plans that look back, against the processes they describe: a stream of
// units or a series of lots run on the engine's generator, and for skip-lot
// the stationary distribution of its chain of states.
#include "sampling/continuous.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/generator.h"
#include "sampling/oc_models.h"

namespace {

// CSP-1 run unit by unit: screening until i in a row are conforming, then
// every unit inspected with probability f until one inspected is
// nonconforming; found units are replaced.
TEST(Csp1, FormulasAgainstTheProductionLine) {
    int16_t seed = -11;
    const auto uniform = [&] { return static_cast<double>(engine::NextUniform(seed)); };
    const struct {
        long i;
        double f, p;
    } cases[] = {{38, 0.1, 0.03}, {10, 0.25, 0.08}, {100, 0.05, 0.01}};
    for (const auto& c : cases) {
        const long units = 2000000;
        long inspected = 0, escaped = 0, run = 0;
        bool screening = true;
        for (long u = 0; u < units; ++u) {
            const bool bad = uniform() <= c.p;
            if (screening) {
                ++inspected;
                run = bad ? 0 : run + 1;
                if (run == c.i) screening = false;
            } else if (uniform() <= c.f) {
                ++inspected;
                if (bad) {
                    screening = true;
                    run = 0;
                }
            } else {
                escaped += bad;
            }
        }
        const sampling::CspPoint point = sampling::EvaluateCsp1(c.i, c.f, c.p);
        EXPECT_NEAR(static_cast<double>(inspected) / units, point.Afi, 0.01) << c.i;
        EXPECT_NEAR(static_cast<double>(escaped) / units, point.Aoq, 0.1 * point.Aoq + 2e-4) << c.i;
    }
}

TEST(Csp1, TheLimitAndTheLeastClearanceNumber) {
    for (const double f : {0.02, 0.1, 0.5}) {
        for (const long i : {5L, 40L, 1000L}) {
            const sampling::CspLimit limit = sampling::Csp1Aoql(i, f);
            // No point of a fine grid lies above it.
            double most = 0;
            for (int k = 0; k <= 200000; ++k) {
                most = std::max(most, sampling::EvaluateCsp1(i, f, k / 200000.0).Aoq);
            }
            EXPECT_GE(limit.Aoql, most - 1e-15) << f << " " << i;
            EXPECT_NEAR(limit.Aoql, sampling::EvaluateCsp1(i, f, limit.At).Aoq, 1e-15);
        }
        for (const double aoql : {0.005, 0.02, 0.05}) {
            const long i = sampling::DesignCsp1(aoql, f);
            ASSERT_GT(i, 0) << f << " " << aoql;
            EXPECT_LE(sampling::Csp1Aoql(i, f).Aoql, aoql);
            if (i > 1) {
                EXPECT_GT(sampling::Csp1Aoql(i - 1, f).Aoql, aoql);
            }
        }
    }
}

// Chain sampling over a long series of lots: the count of each lot's
// sample from the engine's generator.
TEST(ChainSampling, FormulaAgainstASeriesOfLots) {
    int16_t seed = -5;
    for (const double p : {0.02, 0.08, 0.2}) {
        const int n = 10, i = 2, lots = 200000;
        int accepted = 0, cleanRun = 0;
        for (int lot = 0; lot < lots; ++lot) {
            int found = 0;
            for (int k = 0; k < n; ++k) found += engine::NextUniform(seed) <= p;
            accepted += found == 0 || (found == 1 && cleanRun >= i);
            cleanRun = found == 0 ? cleanRun + 1 : 0;
        }
        const double pa = sampling::ChainAccept(n, i, p);
        EXPECT_NEAR(static_cast<double>(accepted) / lots, pa, 4 * std::sqrt(pa * (1 - pa) / lots))
            << p;
    }
}

// Skip-lot as a chain: states 0..i-1 (lots accepted in a row while every
// lot is inspected) and i (skipping: a lot inspected with probability f);
// PA is the long-run share of lots passed.
TEST(SkipLot, FormulaAgainstTheStationaryChain) {
    for (const double reference : {0.99, 0.9, 0.6, 0.2}) {
        for (const long i : {1L, 4L, 14L}) {
            for (const double f : {0.1, 0.5}) {
                std::vector<double> state(static_cast<size_t>(i) + 1, 0.0), next;
                state[0] = 1;
                for (int step = 0; step < 20000; ++step) {
                    next.assign(state.size(), 0.0);
                    for (long s = 0; s < i; ++s) {
                        next[static_cast<size_t>(s + 1)] += state[s] * reference;
                        next[0] += state[s] * (1 - reference);
                    }
                    next[i] += state[i] * ((1 - f) + f * reference);
                    next[0] += state[i] * f * (1 - reference);
                    state.swap(next);
                }
                double passed = 0, inspected = 0;
                for (long s = 0; s < i; ++s) {
                    passed += state[s] * reference;
                    inspected += state[s];
                }
                passed += state[i] * ((1 - f) + f * reference);
                inspected += state[i] * f;
                const sampling::SkipLotPoint point = sampling::SkipLot(reference, i, f);
                EXPECT_NEAR(point.Pa, passed, 1e-9) << reference << " " << i << " " << f;
                EXPECT_NEAR(point.Afi, inspected, 1e-9) << reference << " " << i << " " << f;
            }
        }
    }
}

}  // namespace
