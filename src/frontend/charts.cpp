/*
 * Draws the three rate charts of a finished run and lets a key on each one start a printer dump.
 * ShowCharts saves the text screen, enters graphics mode, and for each chart draws, then waits in
 * ChartKeyWait; the text mode and the saved cells come back at the end. Rates are plotted as whole
 * per mille values in world coordinates, so each chart sets its viewport and world window before
 * its first line. The third chart also accumulates the rate statistics, which ShowCharts stores in
 * the engine.
 */
#include "frontend/charts.h"

#include <algorithm>

#include "engine/extended.h"
#include "engine/replication.h"
#include "engine/scenario.h"
#include "frontend/observer.h"
#include "frontend/runtime.h"
#include "graphics/driver_table.h"
#include "graphics/fonts.h"
#include "graphics/video_mode.h"
#include "graphics/world.h"
#include "printdump/dispatch.h"
#include "textwin/keyboard.h"
#include "textwin/screen.h"

namespace frontend {
namespace {

constexpr int16_t kFrameColour = 3;
constexpr int16_t kRateColour = 7;  // sample or remainder line, and the path
constexpr int16_t kTrueColour = 2;
constexpr int16_t kTitleColour = 7;

// The dump keys: scan codes and what each prints.
struct DumpKey {
    uint8_t Letter, FunctionKey;
    // Chooses between the two Select calls in ChartKeyWait and is what the observer is told; the
    // numbers after it go to ScreenDump unchanged.
    ChartDump Dump;  // HP PCL has its own routine; the others share one
    int16_t Type, Option, Margin, Feeds;
};
constexpr DumpKey kDumpKeys[] = {
    {0x26, 0x44, ChartDump::HpPcl, printdump::kHpPcl, 3, 80, 20},            // L, F10
    {0x22, 0x43, ChartDump::IbmGraphics, printdump::kIbmGraphics, 1, 0, 0},  // G, F9
    {0x12, 0x42, ChartDump::Epson, printdump::kEpson, 1, 0, 0},              // E, F8
};

// The row of a key word's scan code; null for a key that prints nothing.
const DumpKey* FindDumpKey(uint16_t key) {
    // The scan code is the high byte of the key word: 0x266C gives 0x26, the L row, whatever
    // character the low byte holds.
    const auto scan = static_cast<uint8_t>(key >> 8);
    for (const DumpKey& row : kDumpKeys)
        if (scan == row.Letter || scan == row.FunctionKey) return &row;
    return nullptr;
}

// The two charts of one rate against the lot's true rate.
struct RateChart {
    const char* Title;
    // Member pointers let one routine draw both charts, reading the totals and records at the time
    // of drawing.
    double engine::RunTotals::*Largest;
    double engine::ReplicationRecord::*Rate;
};
constexpr RateChart kRateCharts[] = {
    {"    Chart of Sample and True Nonconformance Rates...", &engine::RunTotals::SampleMax,
     &engine::ReplicationRecord::Sample},
    {"    Chart of Remainder and True Nonconformance Rates...", &engine::RunTotals::RestPMax,
     &engine::ReplicationRecord::RestP},
};

// A rate in per mille, truncated toward zero.
int16_t PerMille(double rate) {
    // The plotted unit is a thousandth: a rate of 0.0567 becomes 56.
    return static_cast<int16_t>(static_cast<engine::Extended>(rate) * 1000.0L);
}

int16_t LotsOfRun() {
    // Clamped as an int before narrowing, so the result is a valid record count even when
    // Replications is negative or too large.
    return static_cast<int16_t>(
        std::clamp<int>(engine::Scenario().Replications, 0, engine::kMaxReplications));
}

}  // namespace

void DrawChartFrame(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    // MoveTo sets the starting corner; the four LineTo calls each continue from the last point, so
    // their order makes the closed rectangle.
    graphics::MoveTo(left, bottom);
    graphics::LineTo(left, top, kFrameColour);
    graphics::LineTo(right, top, kFrameColour);
    graphics::LineTo(right, bottom, kFrameColour);
    graphics::LineTo(left, bottom, kFrameColour);
}

namespace {

// Plots one record field against the lot index. The first lot only positions the pen, so a run of
// one lot draws no line and an empty run draws nothing.
void RateLine(double engine::ReplicationRecord::*rate, int16_t colour, int16_t lots) {
    const engine::RecordTable& records = engine::Records();
    for (int16_t j = 0; j < lots; ++j) {
        const int16_t y = PerMille(records[j].*rate);
        if (j == 0)
            graphics::MoveTo(0, y);
        else
            graphics::LineTo(j, y, colour);
    }
}

void DrawRateChart(const RateChart& chart) {
    const int16_t lots = LotsOfRun();
    const double largest = engine::Totals().*chart.Largest;
    const double pmax = engine::Scenario().Pmax;
    graphics::PutTextAt(chart.Title, kTitleColour, 0, 0);
    graphics::SetViewport(0, 16, 639, 479);
    // The larger of Pmax and the largest observed rate sets the height: Pmax 0.10 with a largest
    // rate of 0.125 gives 125.
    const int16_t top = pmax > largest ? PerMille(pmax) : PerMille(largest);
    // Points lie at x = 0 to lots - 1, so the limits -1 and lots leave one unit free between the
    // curves and each side of the frame.
    graphics::SetWorldWindow(-1, top, lots, 0);
    graphics::UseWorldCoordinates(1);
    DrawChartFrame(-1, top, lots, 0);
    RateLine(chart.Rate, kRateColour, lots);
    RateLine(&engine::ReplicationRecord::TrueP, kTrueColour, lots);
}

engine::RunStatistics DrawRatePath() {
    const int16_t lots = LotsOfRun();
    const engine::RunTotals& totals = engine::Totals();
    graphics::PutTextAt("    Sample and Remainder of Lot Nonconformance Rates...", kTitleColour, 0,
                        0);
    graphics::SetViewport(0, 16, 450, 479);
    int16_t top = PerMille(totals.RestPMax);
    int16_t right = PerMille(totals.SampleMax);
    // Both axes get the same extent, so equal rates fall on the diagonal: maxima of 0.12 and 0.08
    // make both ends 120.
    top = right = std::max(top, right);
    // A run without a single nonconforming item found has no extent to
    // scale; one per mille keeps the frame the size of the viewport, with
    // every point at its lower left corner.
    if (top == 0) top = right = 1;
    graphics::SetWorldWindow(0, top, right, 0);
    graphics::UseWorldCoordinates(1);
    DrawChartFrame(0, top, right, 0);
    engine::RateSums sums;
    const engine::RecordTable& records = engine::Records();
    for (int16_t i = 0; i < lots; ++i) {
        const engine::ReplicationRecord& r = records[i];
        const int16_t x = PerMille(r.Sample), y = PerMille(r.RestP);
        // The sums take the full rates, not the truncated plot values, and in lot order, so the
        // result matches ComputeRateStatistics over the same records.
        sums.Add(r.Sample, r.RestP);
        if (i == 0)
            graphics::MoveTo(x, y);
        else
            graphics::LineTo(x, y, kRateColour);
    }
    return engine::RateStatisticsFromSums(sums);
}

}  // namespace

void StartChartGraphics() {
    graphics::InstallVgaDriver();
    graphics::SetVideoMode(graphics::kModeVga640x480, 2, 0);
    graphics::AnyFontLoaded();
    graphics::SelectFont(0, "VGA8X16");
}

void ClearChartScreen() {
    graphics::SetVideoMode(graphics::kModeVga640x480, 2, 0);
}

engine::RunStatistics DrawChart(int chart) {
    // Charts 1 and 2 index the table from zero. A number outside 1 to 3 draws nothing and gets
    // default statistics, with CorrelationDefined false.
    if (chart == 1 || chart == 2) DrawRateChart(kRateCharts[chart - 1]);
    if (chart == 3) return DrawRatePath();
    return {};
}

ChartState& Charts() {
    // One buffer for the whole program, overwritten by each ShowCharts.
    static ChartState state;
    return state;
}

std::optional<ChartDump> ChartDumpForKey(uint16_t key) {
    const DumpKey* row = FindDumpKey(key);
    if (row == nullptr) return std::nullopt;
    return row->Dump;
}

void ChartKeyWait(int chart) {
    if (const DumpKey* key = FindDumpKey(textwin::ReadKey())) {
        // Told before ScreenDump runs, so the observer hears of a dump whether or not the printing
        // succeeds.
        if (ProgramObserver* observer = Observer()) observer->DumpStarting(chart, key->Dump);
        if (key->Dump == ChartDump::HpPcl)
            printdump::SelectPclDump();
        else
            printdump::SelectDotMatrixDump();
        // Whatever the printer made of it, the next chart follows.
        printdump::ScreenDump(key->Type, key->Option, key->Margin, key->Feeds, 1, 1, 0);
    }
    // Keys typed during a slow dump would otherwise end the next chart at once.
    DiscardWaitingKeys();
}

engine::RunStatistics ShowCharts() {
    ChartState& state = Charts();
    textwin::SetCursorShape(1, 0, 0);
    // Must come before the graphics mode is set, while the text cells are still on the screen.
    textwin::SaveTextScreen(textwin::kScreenCells, 0, state.SavedText.data());
    StartChartGraphics();
    DiscardWaitingKeys();

    for (int chart = 1; chart <= 2; ++chart) {
        DrawChart(chart);
        ChartKeyWait(chart);
        ClearChartScreen();
    }
    const engine::RunStatistics statistics = DrawChart(3);
    // Stored before the key wait, so the statistics are in place while the third chart still
    // shows.
    engine::Statistics() = statistics;
    ChartKeyWait(3);

    // The text mode has to be back before the saved cells are restored; this mode change also
    // removes the third chart, which is why the loop's clearing covers just the first two.
    graphics::SetVideoMode(graphics::kModeText80x25, 0, 0);
    textwin::RestoreTextScreen(textwin::kScreenCells, 0, state.SavedText.data());
    textwin::SetCursorShape(1, 0, 0);
    return statistics;
}

}  // namespace frontend
