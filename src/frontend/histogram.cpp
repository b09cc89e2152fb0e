/*
 * Sorts per-lot costs into classes between the minimum and the maximum and prints the result as
 * star bars. The figures are computed once into a CostHistogram, which the window and report
 * writers both read, so the two always agree. A table of member pointers selects the record column
 * and the run totals for each strategy, letting one routine serve all three. The totals must
 * already be averaged, because the sum fields are used as the mean.
 */
#include "frontend/histogram.h"

#include <cmath>

#include "engine/extended.h"
#include "frontend/report.h"
#include "textwin/printf.h"

namespace frontend {

namespace {
// Thirteen lower limits span twelve equal steps, so the last limit is the maximum itself.
constexpr double kOneTwelfth = 1.0 / 12.0;
constexpr int kClasses = 13;
constexpr int kBarWidth = 50;
}  // namespace

// The average is taken from the caller and not recomputed, so it must belong to the same costs.
// The deviation divides by count, not by count - 1.
CostHistogram ComputeCostHistogram(const double* costs, int16_t count, double min, double max,
                                   double average) {
    CostHistogram h{};
    // When all costs are equal the range is zero and cannot be divided by; every cost then falls
    // in class 0 and no table is shown.
    const bool spread = max > min;
    for (int k = 0; k < kClasses; ++k) {
        h.Frequency[k] = 0;
        // With min 100 and max 220 the limits are 100, 110 and so on up to 220.
        h.LowLimit[k] =
            spread ? engine::Stored(min + ((engine::Extended{max} - min) * k) * kOneTwelfth) : min;
    }
    double squares = 0.0;
    for (int i = 0; i < count; ++i) {
        int k = 0;
        if (spread) {
            // With the same limits a cost of 135 gives 35 / 120 * 12 = 3.5, so class 3, which
            // starts at 130. The maximum gives 12, the top class.
            k = static_cast<int>(
                ((engine::Extended{costs[i]} - min) / (engine::Extended{max} - min)) * 12.0L);
            // Costs outside [min, max] cannot come from a run; keep the
            // count inside the table should a caller pass one.
            if (k < 0) k = 0;
            if (k > kClasses - 1) k = kClasses - 1;
        }
        ++h.Frequency[k];
        const engine::Extended d = engine::Extended{costs[i]} - average;
        squares = engine::Stored(squares + d * d);
    }
    // A count of zero gives a deviation of 0 instead of a division by zero.
    h.StandardDeviation =
        count > 0 ? std::sqrt(engine::Stored(engine::Extended{squares} / count)) : 0.0;
    h.Largest = 0;
    for (int k = 0; k < kClasses; ++k) {
        if (h.Frequency[k] > h.Largest) h.Largest = h.Frequency[k];
    }
    h.HasTable = spread;
    return h;
}

// Integer division rounds down: 7 of 20 gives 350 / 20 = 17 stars, the fullest class gives 50, and
// 1 of 60 gives none. The product is held in 16 bits, which covers frequencies up to 655.
int16_t BarLength(int16_t frequency, int16_t largest) {
    if (largest <= 0) return 0;
    return static_cast<int16_t>(static_cast<int16_t>(frequency * kBarWidth) / largest);
}

// Prints the "Press a Key" text but does not wait; reading the key is left to the caller.
void DrawCostHistogram(textwin::TextWindow* w, const CostHistogram& h) {
    if (h.HasTable) {
        textwin::WindowPrintf(w, 1, "\n\n\t LowLimit Freq");
        textwin::WindowPrintf(
            w, 1, "\n\t -------- --- --------------------------------------------------");
        for (int k = kClasses - 1; k >= 0; --k) {
            textwin::WindowPrintf(w, 1, "\n\t%9.2lf %3d ", h.LowLimit[k], h.Frequency[k]);
            const int16_t bar = BarLength(h.Frequency[k], h.Largest);
            for (int b = 0; b < kBarWidth; ++b) {
                if (b < bar) textwin::WindowPrintf(w, 0, "*");
            }
        }
        textwin::WindowPrintf(
            w, 1, "\n\t -------- --- --------------------------------------------------");
        textwin::WindowPrintf(w, 1, "\n\t LowLimit Freq       Press a Key...");
    }
    textwin::WindowPrintf(w, 1, "\n\t Observed Standard Deviation = %9.2lf", h.StandardDeviation);
}

// Prints the same rows as the screen version without the leading tabs. The deviation line is
// written even when there is no table.
void WriteCostHistogram(const CostHistogram& h) {
    if (h.HasTable) {
        ReportPrintf("\n\n LowLimit Freq");
        ReportPrintf("\n -------- --- --------------------------------------------------");
        for (int k = kClasses - 1; k >= 0; --k) {
            ReportPrintf("\n%9.2lf %3d ", h.LowLimit[k], h.Frequency[k]);
            const int16_t bar = BarLength(h.Frequency[k], h.Largest);
            for (int b = 0; b < kBarWidth; ++b) {
                if (b < bar) ReportPrintf("*");
            }
        }
        ReportPrintf("\n -------- --- --------------------------------------------------");
        ReportPrintf("\n LowLimit Freq");
    }
    ReportPrintf("\n Observed Standard Deviation = %9.2lf", h.StandardDeviation);
}

void ShowCostHistogram(textwin::TextWindow* w, const double* costs, int16_t count, double min,
                       double max, double average) {
    const CostHistogram h = ComputeCostHistogram(costs, count, min, max, average);
    DrawCostHistogram(w, h);
    WriteCostHistogram(h);
}

// The captions are used as format strings, hence the doubled percent signs.
const CostSection kCostSections[3] = {
    {&engine::ReplicationRecord::SortCost, &engine::RunTotals::SortMin, &engine::RunTotals::SortMax,
     &engine::RunTotals::SortSum, "\n\t Costs of 100%% Sort...", "\n Costs of 100%% Sort..."},
    {&engine::ReplicationRecord::ZeroCost, &engine::RunTotals::ZeroMin, &engine::RunTotals::ZeroMax,
     &engine::RunTotals::ZeroSum, "\n\t Costs of Zero Inspection...",
     "\n Costs of Zero Inspection..."},
    {&engine::ReplicationRecord::SampCost, &engine::RunTotals::SampMin, &engine::RunTotals::SampMax,
     &engine::RunTotals::SampSum, "\n\t Costs of Acceptance Sampling...",
     "\n Costs of Acceptance Sampling..."},
};

CostHistogram SectionHistogram(const CostSection& section, const engine::RunTotals& totals,
                               const engine::RecordTable& records, int16_t lots) {
    // Static, so calls share one buffer; entries from `lots` upward may hold costs of an earlier
    // section and are not read.
    static double costs[engine::kMaxReplications];
    // Keeps the copy inside the buffer when more lots are asked for than it can hold.
    if (lots > engine::kMaxReplications) lots = engine::kMaxReplications;
    for (int i = 0; i < lots; ++i) costs[i] = records[i].*section.Column;
    return ComputeCostHistogram(costs, lots, totals.*section.Min, totals.*section.Max,
                                totals.*section.Average);
}

void WriteCostSection(const CostSection& section, const CostHistogram& histogram) {
    WriteCostHistogram(histogram);
    ReportPrintf(section.ReportCaption);
    FlushReport();
}

}  // namespace frontend
