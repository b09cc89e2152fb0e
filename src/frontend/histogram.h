// Text histogram of one strategy's per-lot observed costs: thirteen classes
// from the minimum to the maximum, highest first, bars scaled to 50 stars,
// then the observed standard deviation.  Written to the top window and to
// the report.
#pragma once

#include <cstdint>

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

void ShowCostHistogram(textwin::TextWindow* window, const double* costs, int16_t count, double min,
                       double max, double average);

}  // namespace frontend
