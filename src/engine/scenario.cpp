/*
 * Holds the single program-wide scenario and forces each of its fields into range. Every rule
 * clamps the value already in the field, and its typed form first stores the reply and then calls
 * the plain form. Later rules lean on earlier ones: Pmax on Pmin, the cycle on both, the sample on
 * the lot and the acceptance number on the sample. Changing an earlier field therefore means
 * applying the dependent rules again.
 */
#include "engine/scenario.h"

#include <cmath>
#include <ctime>

namespace engine {

namespace {

SamplingScenario CurrentScenario;

struct Defaults {
    double Pmin, Pmax, K1, K2;
    int16_t LotsPerCycle, LotSize, SampleSize, AcceptNumber, Replications;
};
// Filled by position: the four doubles come first, so K1 and K2 stand before LotsPerCycle, unlike
// in SamplingScenario.
constexpr Defaults kDefaults{0.1, 0.4, 2.0, 8.0, 24, 20, 5, 1, 500};

// Keeps the old value when the typed one is not a number at all.
void Store(double& field, double typed) {
    // A NaN compares false with both limits, so the clamps that follow would let it through. An
    // infinity is stored and then clamped.
    if (!std::isnan(typed)) field = typed;
}

}  // namespace

SamplingScenario& Scenario() {
    return CurrentScenario;
}

void SetScenarioDefaults() {
    SamplingScenario& s = CurrentScenario;
    s.Pmin = kDefaults.Pmin;
    s.Pmax = kDefaults.Pmax;
    s.K1 = kDefaults.K1;
    s.K2 = kDefaults.K2;
    s.LotsPerCycle = kDefaults.LotsPerCycle;
    s.LotSize = kDefaults.LotSize;
    s.SampleSize = kDefaults.SampleSize;
    s.AcceptNumber = kDefaults.AcceptNumber;
    s.Replications = kDefaults.Replications;
    // Zero makes NormaliseStartupSeed take a clock seed unless another value is entered.
    s.StartupSeed = 0;
    s.OutputFileName.clear();
}

int16_t ToInt16(long value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(value)));
}

std::int64_t SystemClockSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

int16_t ClockSeed(ClockSource now) {
    const int16_t v = ToInt16(static_cast<long>(now()));
    if (v > 0) return static_cast<int16_t>(-v);
    // Zero has no negative counterpart, and only a negative seed makes the generators reseed, so a
    // fixed negative value stands in.
    if (v == 0) return -13;
    // Covers -32768 too, which could not be negated within 16 bits.
    return v;
}

void NormalisePmin(SamplingScenario& s) {
    if (s.Pmin < kFractionLow) s.Pmin = kFractionLow;
    if (s.Pmin > kFractionHigh) s.Pmin = kFractionHigh;
}
void NormalisePmin(SamplingScenario& s, double typed) {
    Store(s.Pmin, typed);
    NormalisePmin(s);
}

void NormalisePmax(SamplingScenario& s) {
    // Raising to Pmin comes first: with Pmin 0.10, a typed 0.05 becomes 0.10, and the cycle
    // question is then skipped.
    if (s.Pmin > s.Pmax) s.Pmax = s.Pmin;
    if (s.Pmax > kFractionHigh) s.Pmax = kFractionHigh;
}
void NormalisePmax(SamplingScenario& s, double typed) {
    Store(s.Pmax, typed);
    NormalisePmax(s);
}

bool LotsPerCycleAsked(const SamplingScenario& s) {
    // Exact comparison works here because NormalisePmax copies Pmin itself when it raises Pmax.
    return s.Pmax != s.Pmin;
}

void NormaliseLotsPerCycle(SamplingScenario& s) {
    if (!LotsPerCycleAsked(s)) {
        s.LotsPerCycle = 0;
        return;
    }
    if (s.LotsPerCycle < 0) s.LotsPerCycle = 0;
    if (s.LotsPerCycle > kLotsPerCycleHigh) s.LotsPerCycle = kLotsPerCycleHigh;
}
void NormaliseLotsPerCycle(SamplingScenario& s, long typed) {
    if (LotsPerCycleAsked(s)) s.LotsPerCycle = ToInt16(typed);
    NormaliseLotsPerCycle(s);
}

void NormaliseK1(SamplingScenario& s) {
    if (s.K1 < kFractionLow) s.K1 = kFractionLow;
    if (s.K1 > kK1High) s.K1 = kK1High;
}
void NormaliseK1(SamplingScenario& s, double typed) {
    Store(s.K1, typed);
    NormaliseK1(s);
}

void NormaliseK2(SamplingScenario& s) {
    if (s.K2 < kFractionLow) s.K2 = kFractionLow;
    if (s.K2 > kK2High) s.K2 = kK2High;
}
void NormaliseK2(SamplingScenario& s, double typed) {
    Store(s.K2, typed);
    NormaliseK2(s);
}

void NormaliseLotSize(SamplingScenario& s) {
    if (s.LotSize < kLotSizeLow) s.LotSize = kLotSizeLow;
    if (s.LotSize > kLotSizeHigh) s.LotSize = kLotSizeHigh;
}
void NormaliseLotSize(SamplingScenario& s, long typed) {
    // The range check sees only the 16-bit value: 70000 becomes 4464 and is kept, while 40000
    // becomes -25536 and ends as 10.
    s.LotSize = ToInt16(typed);
    NormaliseLotSize(s);
}

void NormaliseSampleSize(SamplingScenario& s) {
    if (s.SampleSize < 1) s.SampleSize = 1;
    // A LotSize of at least 10 keeps this upper limit at 9 or more, so it cannot undo the lower
    // one.
    if (s.SampleSize > s.LotSize - 1) s.SampleSize = static_cast<int16_t>(s.LotSize - 1);
}
void NormaliseSampleSize(SamplingScenario& s, long typed) {
    s.SampleSize = ToInt16(typed);
    NormaliseSampleSize(s);
}

void NormaliseAcceptNumber(SamplingScenario& s) {
    if (s.AcceptNumber < 0) s.AcceptNumber = 0;
    // A sample of one leaves 0 as the only acceptance number.
    if (s.AcceptNumber > s.SampleSize - 1) s.AcceptNumber = static_cast<int16_t>(s.SampleSize - 1);
}
void NormaliseAcceptNumber(SamplingScenario& s, long typed) {
    s.AcceptNumber = ToInt16(typed);
    NormaliseAcceptNumber(s);
}

void NormaliseStartupSeed(SamplingScenario& s) {
    // Feeds the field back as if typed: a negative seed stays, 0 takes the clock, and the 1 left
    // by the generator becomes -1.
    NormaliseStartupSeed(s, s.StartupSeed, SystemClockSeconds);
}
void NormaliseStartupSeed(SamplingScenario& s, long typed, ClockSource now) {
    // Tested after narrowing, so 65536 counts as 0 and takes the clock seed.
    const int16_t v = ToInt16(typed);
    if (v == 0) {
        s.StartupSeed = ClockSeed(now);
    } else if (v > 0) {
        s.StartupSeed = static_cast<int16_t>(-v);
    } else {
        s.StartupSeed = v;
    }
}

void NormaliseReplications(SamplingScenario& s) {
    // A run stopped after 10 lots leaves 10 here, which this rule lifts back to 50.
    if (s.Replications < kReplicationsLow) s.Replications = kReplicationsLow;
    if (s.Replications > kMaxReplications) s.Replications = kMaxReplications;
}
void NormaliseReplications(SamplingScenario& s, long typed) {
    s.Replications = ToInt16(typed);
    NormaliseReplications(s);
}

}  // namespace engine
