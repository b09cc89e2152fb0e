// The chart screens after a run: the sample and true rates, the remainder
// and true rates, and the path of (sample rate, remainder rate) pairs, each
// on the 640x480 graphics screen until a key, with printer dumps on the
// chart keys.  The text screen is saved before and put back after.
#pragma once

#include <array>
#include <cstdint>

#include "engine/statistics.h"

namespace frontend {

// The text screen while the charts show: 2000 cells, character and
// attribute each.
struct ChartState {
    std::array<uint8_t, 4000> SavedText{};
};
ChartState& Charts();

// Shows the three charts of the last run and returns to the text screen as
// it was.  The rate statistics are formed while the third chart is drawn;
// they are returned and kept as engine::Statistics().
engine::RunStatistics ShowCharts();

// The pieces of ShowCharts, for drawing the charts without a key wait:
// installs the VGA driver, sets the 640x480 mode and selects the 8x16 font;
// clears the screen between charts by setting the mode again; draws chart
// 1, 2 or 3 of the last run (3 forms the rate statistics, returns them and
// keeps them as engine::Statistics(); 1 and 2 return none).
void StartChartGraphics();
void ClearChartScreen();
engine::RunStatistics DrawChart(int number);

// Waits for a key on a chart.  L or F10 dumps the screen to an HP PCL
// printer, G or F9 to an IBM graphics printer, E or F8 to an Epson (by
// scan code, so Shift and Alt do not matter); any key ends the chart.
// Keys typed meanwhile are dropped.
void ChartKeyWait();

}  // namespace frontend
