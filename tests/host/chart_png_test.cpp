// A whole headless session with --screenshot-dir: the three chart PNGs are
// read back and checked against the geometry the charts ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "binary_runner.h"
#include "engine/extended.h"
#include "engine/replication.h"
#include "engine/scenario.h"
#include "frontend/program.h"
#include "graphics/world.h"
#include "host/headless/headless_host.h"
#include "host/headless/key_script.h"
#include "picture_io.h"
#include "platform/machine.h"

namespace {

// The cast cuts off the fraction, and the product is taken in long double so that it is not
// rounded up first. Where long double is wider than double, 0.29 gives 289, while plain double
// arithmetic would give 290. A different result here would move the expected points off the drawn
// ones.
int16_t PerMille(double rate) {
    return static_cast<int16_t>(static_cast<engine::Extended>(rate) * 1000.0L);
}

// Pixels are kept row by row. At does not check its arguments, so callers must stay inside the
// image.
struct Picture {
    picture_io::RgbImage image;
    std::vector<uint8_t> index;  // palette index of every pixel
    int At(int x, int y) const { return index[size_t(y) * image.width + x]; }
};

// Turns each pixel back into its palette index. The match must be exact: a single colour outside
// the standard palette makes the whole read fail, and the picture is then only partly filled.
bool ReadChart(const std::string& path, Picture& picture) {
    if (!picture_io::ReadPng(path, picture.image)) return false;
    const auto palette = picture_io::StandardPalette();
    picture.index.resize(size_t(picture.image.width) * picture.image.height);
    for (int y = 0; y < picture.image.height; ++y)
        for (int x = 0; x < picture.image.width; ++x) {
            const platform::Rgb c = picture.image.At(x, y);
            const auto found = std::find(palette.begin(), palette.end(), c);
            if (found == palette.end()) return false;
            picture.index[size_t(y) * picture.image.width + x] = uint8_t(found - palette.begin());
        }
    return true;
}

// The screen point of a world point on the viewport and world window given.
graphics::ScreenPoint Screen(int16_t vl, int16_t vt, int16_t vr, int16_t vb, int16_t wl, int16_t wt,
                             int16_t wr, int16_t wb, int16_t x, int16_t y) {
    // Viewport and window are set again on every call, so the mapping never depends on what the
    // program or an earlier check left in the graphics module.
    graphics::SetViewport(vl, vt, vr, vb);
    graphics::SetWorldWindow(wl, wt, wr, wb);
    return graphics::WorldToScreen(x, y);
}

// The program runs inside the test process, not as a child, so the engine's records can be read
// afterwards and compared with the pictures.
TEST(ChartPngs, HeadlessSessionKeepsTheThreeCharts) {
    const std::string directory = binary_runner::FreshDirectory();
    platform::ScopedMachine pc;
    std::vector<host::ScriptStep> script;
    std::string error;
    // After the title's key, nine Enters accept the file name and eight fields; 7 then answers the
    // tenth prompt, the seed. Later, 60 sets the number of lots.
    ASSERT_TRUE(host::ParseKeyScript(
        // The defaults, but a seed of our own: with the clock's, lots could
        // cover the corners of the third chart's frame.
        " {Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}7{Enter} "
        "s60{Enter}kkkkkkkkkx",
        script, error))
        << error;
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    const std::string previous = std::filesystem::current_path();
    // The working directory belongs to the whole process. Use only EXPECT until it is restored: a
    // failing ASSERT would return and leave later tests in this directory.
    std::filesystem::current_path(directory);
    {
        host::HeadlessHost headless(pc.Get(), script, "", console);
        headless.SetChartDirectory(directory);
        pc->SetHost(&headless);
        EXPECT_EQ(frontend::ProgramMain(), 0);
        headless.Finish();
        // The machine outlives the host, so the host is taken out before the end of this block
        // destroys it.
        pc->SetHost(nullptr);
    }
    std::filesystem::current_path(previous);
    std::fclose(console);

    const int16_t lots = engine::Scenario().Replications;
    // Checked with ASSERT because the loops below index the records by this count.
    ASSERT_EQ(lots, 60);
    const engine::RunTotals& totals = engine::Totals();
    const engine::RecordTable& records = engine::Records();
    const double pmax = engine::Scenario().Pmax;

    struct RateChart {
        const char* file;
        double largest;
        // A member pointer, so the same checks serve both charts, each reading its own column of
        // the records.
        double engine::ReplicationRecord::*rate;
    };
    const RateChart rateCharts[] = {
        {"chart-1.png", totals.SampleMax, &engine::ReplicationRecord::Sample},
        {"chart-2.png", totals.RestPMax, &engine::ReplicationRecord::RestP},
    };
    for (const RateChart& chart : rateCharts) {
        SCOPED_TRACE(chart.file);
        Picture p;
        ASSERT_TRUE(ReadChart(directory + "/" + chart.file, p));
        ASSERT_EQ(p.image.width, 640);
        ASSERT_EQ(p.image.height, 480);
        // The scale reaches up to the larger of Pmax and the largest rate seen: with Pmax 0.40 and
        // no rate above it, the top is 400.
        const int16_t top = PerMille(pmax > chart.largest ? pmax : chart.largest);
        const auto at = [&](int16_t x, int16_t y) {
            // The window runs from -1 to lots, one step beyond the first and last lot on either
            // side, so the curves' points stay off the frame's vertical edges.
            return Screen(0, 16, 639, 479, -1, top, lots, 0, x, y);
        };
        for (const graphics::ScreenPoint corner :
             {at(-1, top), at(lots, top), at(lots, 0), at(-1, 0)})
            EXPECT_EQ(p.At(corner.X, corner.Y), 3) << corner.X << "," << corner.Y;
        EXPECT_EQ(at(-1, top), (graphics::ScreenPoint{0, 16}));
        // The true line is drawn last: its points are green; the rate line's
        // points are grey unless the true line crosses them.
        int rateSeen = 0;
        for (int16_t j = 0; j < lots; ++j) {
            const graphics::ScreenPoint t = at(j, PerMille(records[j].TrueP));
            EXPECT_EQ(p.At(t.X, t.Y), 2) << "lot " << j;
            const graphics::ScreenPoint r = at(j, PerMille(records[j].*chart.rate));
            EXPECT_TRUE(p.At(r.X, r.Y) == 7 || p.At(r.X, r.Y) == 2) << "lot " << j;
            rateSeen += p.At(r.X, r.Y) == 7;
        }
        // The loop above also accepts green at a rate point, so it would pass with the rate line
        // missing wherever green lies. More than half of the points must therefore be grey.
        EXPECT_GT(rateSeen, lots / 2);
        // Above the viewport only the grey title.
        int title = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 640; ++x) {
                EXPECT_TRUE(p.At(x, y) == 0 || p.At(x, y) == 7) << x << "," << y;
                title += p.At(x, y) == 7;
            }
        EXPECT_GT(title, 200);
    }

    Picture p;
    ASSERT_TRUE(ReadChart(directory + "/chart-3.png", p));
    // Both axes share one scale, the larger of the two maxima. It must be above zero, or the world
    // window would have no width or height.
    const int16_t side = std::max(PerMille(totals.RestPMax), PerMille(totals.SampleMax));
    ASSERT_GT(side, 0);
    const auto at = [&](int16_t x, int16_t y) {
        return Screen(0, 16, 450, 479, 0, side, side, 0, x, y);
    };
    // The path is drawn after the frame: a lot at a corner covers it.
    const auto lotAt = [&](int16_t x, int16_t y) {
        // Compares in per mille, the units of the chart: a lot with both rates 0 lies exactly on
        // the corner (0, 0).
        for (int16_t i = 0; i < lots; ++i)
            if (PerMille(records[i].Sample) == x && PerMille(records[i].RestP) == y) return true;
        return false;
    };
    const int16_t corners[][2] = {{0, side}, {side, side}, {side, 0}, {0, 0}};
    int framed = 0;
    for (const auto& c : corners) {
        const graphics::ScreenPoint q = at(c[0], c[1]);
        EXPECT_EQ(p.At(q.X, q.Y), lotAt(c[0], c[1]) ? 7 : 3) << q.X << "," << q.Y;
        framed += !lotAt(c[0], c[1]);
    }
    // At least two corners must be free of lots, or the frame would hardly have been tested.
    EXPECT_GE(framed, 2);
    for (int16_t i = 0; i < lots; ++i) {
        const graphics::ScreenPoint q = at(PerMille(records[i].Sample), PerMille(records[i].RestP));
        EXPECT_EQ(p.At(q.X, q.Y), 7) << "lot " << i;
    }
    // Nothing right of the viewport, nothing but the title above it.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const int c = p.At(x, y);
            if (y < 16) {
                // ASSERT stops at the first wrong pixel; EXPECT could report hundreds of
                // thousands.
                ASSERT_TRUE(c == 0 || c == 7) << x << "," << y;
            } else if (x > 450) {
                ASSERT_EQ(c, 0) << x << "," << y;
            }
        }
    EXPECT_FALSE(std::filesystem::exists(directory + "/chart-4.png"));
}

}  // namespace
