// Single, double and multiple sampling plans given stage by stage, and their
// operating characteristic under rectification: rejected lots are sorted and
// every nonconforming item found is replaced by a conforming one.
#pragma once

#include <string>
#include <vector>

#include "sampling/oc_models.h"

namespace sampling {

// Stage k draws SampleSizes[k] more items; with d the nonconforming items
// found so far the lot is accepted when d <= Accept[k], rejected when
// d >= Reject[k], and otherwise the next stage is drawn. Accept may be -1 (no
// acceptance at that stage); the last stage decides: its Reject is Accept + 1.
struct StagePlan {
    std::vector<int> SampleSizes;
    std::vector<int> Accept;
    std::vector<int> Reject;

    static StagePlan Single(int n, int c);
    int Stages() const { return static_cast<int>(SampleSizes.size()); }
    // The items drawn by the end of stage k (0-based).
    long Cumulative(int stage) const;
    long Total() const { return Cumulative(Stages() - 1); }
};

// The stages a plan may have: multiple sampling plans in use have up to
// seven or so, and the time of the figures grows with the square of them.
inline constexpr int kMostStages = 20;

// Empty when the plan makes sense on lots of `lotSize`, otherwise a message
// naming the value at fault: at most kMostStages stages, equal numbers of stages in the three
// lists, sizes of at least 1, -1 <= Accept < Reject <= the cumulative sample, room to go on before
// the last stage (Reject >= Accept + 2), acceptance and rejection numbers that do not fall from
// stage to stage, the last Reject = Accept + 1, and all stages within the lot (total < lotSize;
// lotSize 0: no lot, for the binomial and Poisson, and at most kMostItemsWithoutLot in all).
inline constexpr long kMostItemsWithoutLot = 100000;
std::string CheckStages(const StagePlan& plan, long lotSize);

struct StageOc {
    double P = 0.0;
    double PA = 0.0;   // probability of acceptance
    double AOQ = 0.0;  // nonconforming items left per item shipped: accepted lots keep
                       // the uninspected rest, rejected lots none
    double ATI = 0.0;  // items inspected per lot: the samples drawn, all N when rejected
    double ASN = 0.0;  // items sampled per lot until the decision
};

// The plan's figures at lot quality p on lots of `lotSize` under `model`.
// Expects a plan that passes CheckStages.
StageOc EvaluatePlan(const StagePlan& plan, const OcModel& model, long lotSize, double p);

// The work of one EvaluatePlan, in steps of its inner loops: each count still
// going on into a stage forms the tails and masses of that stage's sample
// (hypergeometric) or reads them from the stage's table (binomial, Poisson),
// so the cost is, stage by stage, the counts going on times the sample and
// the band of counts that may go on out of it. One step takes about a third
// of a nanosecond; plans with wide bands over many stages reach a tenth of a
// second per value of P.
double StageWork(const StagePlan& plan, Distribution kind);

// The most StageWork times the evaluations of a table (values of P and those
// the AOQL search takes) that oc computes: a few seconds on an ordinary
// machine.
inline constexpr double kMostStageWork = 1e10;

// P from `from` to `to` (both included when the step lands on it) in steps of
// `step`; each P is from + k step, so no drift accumulates.
std::vector<double> FractionRange(double from, double to, double step);

}  // namespace sampling
