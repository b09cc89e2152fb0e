// The chart screens after a run: the sample and true rates, the remainder
// and true rates, and the path of (sample rate, remainder rate) pairs, each
// on the 640x480 graphics screen until a key, with printer dumps on the
// chart keys.  The text screen is saved before and put back after.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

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

// Draws chart 1, 2 or 3 of the last run on the graphics screen as it is
// (title, viewport, world window, frame and lines), without waiting.  Chart
// 3 forms the rate statistics and returns them; the others return none.
engine::RunStatistics DrawChart(int chart);

// The graphics set-up of the charts (VGA driver, 640x480 mode, the 8x16
// font) and the clearing between two charts (the mode set again), for
// drawing them without the key waits.
void StartChartGraphics();
// The charts' frame, in the frame colour, through the four world corners
// (left, bottom) -> (left, top) -> (right, top) -> (right, bottom) and back.
void DrawChartFrame(int16_t left, int16_t top, int16_t right, int16_t bottom);
void ClearChartScreen();

// The printers a chart key dumps the screen to.
enum class ChartDump { HpPcl, IbmGraphics, Epson };
// The dump a key word starts on a chart, by its scan code as ChartKeyWait
// reads it (L/F10, G/F9, E/F8); none for a key that only ends the chart.
std::optional<ChartDump> ChartDumpForKey(uint16_t key);

// Waits for a key on a chart.  L or F10 dumps the screen to an HP PCL
// printer, G or F9 to an IBM graphics printer, E or F8 to an Epson (by
// scan code, so Shift and Alt do not matter); any key ends the chart.
// Keys typed meanwhile are dropped.  `chart`: which of the three is shown
// (0: none of them), as the host's observer is told of a dump.
void ChartKeyWait(int chart = 0);

}  // namespace frontend
