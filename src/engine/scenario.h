// The one sampling scenario of the program: its fields, defaults and the
// normalisation rules that every typed answer passes through before it is kept.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

struct SamplingScenario {
    double Pmin = 0.0;           // smallest fraction nonconforming of a lot, 0.01..0.50
    double Pmax = 0.0;           // largest fraction nonconforming, Pmin..0.50
    int16_t LotsPerCycle = 0;    // 0..49; 0 whenever Pmax == Pmin; shown as LotsPerCycle + 1
    double K1 = 0.0;             // cost of inspecting one unit, 0.01..50
    double K2 = 0.0;             // cost of reworking an escaped nonconforming unit, 0.01..500
    int16_t LotSize = 0;         // N, 10..5000
    int16_t SampleSize = 0;      // n, 1..N-1
    int16_t AcceptNumber = 0;    // c, 0..n-1
    int16_t StartupSeed = 0;     // negative after the dialogue; the generator leaves 1 here
    int16_t Replications = 0;    // 50..500 when a run starts; lots performed after a stopped run
    std::string OutputFileName;  // report file name, at most 12 characters

    bool operator==(const SamplingScenario&) const = default;
};

// Limits and defaults of the scenario.
inline constexpr double kFractionLow = 0.01;
inline constexpr double kFractionHigh = 0.5;
inline constexpr double kK1High = 50.0;
inline constexpr double kK2High = 500.0;
inline constexpr int16_t kLotsPerCycleHigh = 49;
inline constexpr int16_t kLotSizeLow = 10;
inline constexpr int16_t kLotSizeHigh = 5000;
inline constexpr int16_t kReplicationsLow = 50;
inline constexpr int16_t kMaxReplications = 500;

// The program-wide scenario.
SamplingScenario& Scenario();

// Fills the scenario with the start-up defaults: Pmin 0.10, Pmax 0.40,
// LotsPerCycle 24, K1 2.00, K2 8.00, N 20, n 5, c 1, Replications 500,
// StartupSeed 0 and an empty OutputFileName.
void SetScenarioDefaults();

// Converts a typed integer into 16 bits the way a C conversion does: only the
// low 16 bits are kept, read as two's complement (70000 -> 4464, 40000 -> -25536).
int16_t ToInt16(long value);

// Seconds of the calendar clock; a source of them can be injected for tests.
using ClockSource = std::int64_t (*)();
std::int64_t SystemClockSeconds();

// Clock seed: the low 16 bits of now() read as signed v give -v when v > 0,
// -13 when v == 0 and v itself when v < 0. Always negative.
int16_t ClockSeed(ClockSource now = SystemClockSeconds);

// Normalisation rules, one per field, applied right after each answer in the
// dialogue's order (Pmin, Pmax, LotsPerCycle, K1, K2, LotSize, SampleSize,
// AcceptNumber, StartupSeed; Replications on the run screen). Each comes in
// two forms:
//   NormaliseX(s)         applies the rule to the value in force in s (what an
//                         empty or unreadable reply leaves there);
//   NormaliseX(s, typed)  stores the typed value, then applies the rule.
//                         Fractions and costs take the double as read with
//                         "%lf"; counts take the integer as read with "%d" (any
//                         width) and convert it with ToInt16 first.
// Rules that depend on another field read the value already in force there,
// so they must be applied in the order above.

// Pmin: below 0.01 -> 0.01, then above 0.50 -> 0.50. A NaN keeps the old value.
void NormalisePmin(SamplingScenario& s);
void NormalisePmin(SamplingScenario& s, double typed);

// Pmax: below Pmin -> Pmin, then above 0.50 -> 0.50. A NaN keeps the old value.
void NormalisePmax(SamplingScenario& s);
void NormalisePmax(SamplingScenario& s, double typed);

// Whether the cycle question is asked at all: only when Pmax != Pmin.
bool LotsPerCycleAsked(const SamplingScenario& s);

// LotsPerCycle: 0 whenever Pmax == Pmin (the typed value is then ignored);
// otherwise below 0 -> 0, above 49 -> 49.
void NormaliseLotsPerCycle(SamplingScenario& s);
void NormaliseLotsPerCycle(SamplingScenario& s, long typed);

// K1: 0.01..50. K2: 0.01..500. A NaN keeps the old value.
void NormaliseK1(SamplingScenario& s);
void NormaliseK1(SamplingScenario& s, double typed);
void NormaliseK2(SamplingScenario& s);
void NormaliseK2(SamplingScenario& s, double typed);

// LotSize: 10..5000.
void NormaliseLotSize(SamplingScenario& s);
void NormaliseLotSize(SamplingScenario& s, long typed);

// SampleSize: below 1 -> 1, then above LotSize - 1 -> LotSize - 1.
void NormaliseSampleSize(SamplingScenario& s);
void NormaliseSampleSize(SamplingScenario& s, long typed);

// AcceptNumber: below 0 -> 0, then above SampleSize - 1 -> SampleSize - 1.
void NormaliseAcceptNumber(SamplingScenario& s);
void NormaliseAcceptNumber(SamplingScenario& s, long typed);

// StartupSeed: 0 -> ClockSeed(now); positive -> negated; negative kept.
// The dialogue sets the field to 0 before the question, so an empty reply
// (typed 0) gives a clock seed. The result is always in -32768..-1.
void NormaliseStartupSeed(SamplingScenario& s);
void NormaliseStartupSeed(SamplingScenario& s, long typed, ClockSource now = SystemClockSeconds);

// Replications: 50..500.
void NormaliseReplications(SamplingScenario& s);
void NormaliseReplications(SamplingScenario& s, long typed);

}  // namespace engine
