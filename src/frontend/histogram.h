// Text histogram of one strategy's per-lot observed costs: thirteen classes
// from the minimum to the maximum, highest first, bars scaled to 50 stars,
// then the observed standard deviation.  Written to the top window and to
// the report.
#pragma once

#include <cstdint>

#include "engine/replication.h"
#include "textwin/windows.h"

namespace frontend {

struct CostHistogram {
    double LowLimit[13];
    int16_t Frequency[13];
    int16_t Largest;
    double StandardDeviation;
    bool HasTable;  // false when every cost is the same
};

// The classes and the standard deviation of `count` costs.
CostHistogram ComputeCostHistogram(const double* costs, int16_t count, double min, double max,
                                   double average);

// Stars in the bar of a class with `frequency` when the fullest has `largest`.
int16_t BarLength(int16_t frequency, int16_t largest);

// The table (when the costs differ) and the standard deviation, on the
// screen in the top window and in the report, in that order of lines.
void ShowCostHistogram(textwin::TextWindow* window, const double* costs, int16_t count, double min,
                       double max, double average);
void DrawCostHistogram(textwin::TextWindow* window, const CostHistogram& histogram);
void WriteCostHistogram(const CostHistogram& histogram);

// One of the three histogram sections of a run: the cost column it counts,
// the run totals that bound and centre it, and the caption that follows it.
struct CostSection {
    double engine::ReplicationRecord::*Column;
    double engine::RunTotals::*Min;
    double engine::RunTotals::*Max;
    double engine::RunTotals::*Average;
    const char* ScreenCaption;
    const char* ReportCaption;
};

// The sections in the order a run shows them: sorting, zero inspection,
// acceptance sampling.
extern const CostSection kCostSections[3];

// The histogram of a section over the first `lots` records, from the
// averaged totals.
CostHistogram SectionHistogram(const CostSection& section, const engine::RunTotals& totals,
                               const engine::RecordTable& records, int16_t lots);

// A section's report lines: its histogram, then its caption.
void WriteCostSection(const CostSection& section, const CostHistogram& histogram);

}  // namespace frontend
