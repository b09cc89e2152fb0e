// The operating characteristic table.
#include <gtest/gtest.h>

#include <algorithm>

#include "batch/batch_runner.h"
#include "batch/in_process.h"
#include "batch/pictures.h"
#include "graphics/world.h"
#include "host/picture_io.h"
#include "platform/machine.h"
#include "sampling/oc_curve.h"

namespace {

// Tests the operating characteristic at three levels. The first test calls the curve function and
// compares points with values worked out by hand. The second runs the oc command in this process
// and checks what it prints or refuses, and the third draws a curve to a PNG, reads it back and
// looks at single pixels. The curve function takes the lot size, the sample size and the
// acceptance number in that order.
TEST(OperatingCharacteristic, KnownPointsAndFormulas) {
    const std::vector<sampling::OcPoint> curve = sampling::OperatingCharacteristic(20, 5, 1);
    // P goes from 0 to 0.5 in steps of 0.01, both ends included, so index 10 is P = 0.10 and index
    // 50 is P = 0.50.
    ASSERT_EQ(curve.size(), 51u);
    EXPECT_EQ(curve[0].P, 0.0);
    EXPECT_EQ(curve[0].PA, 1.0);
    EXPECT_EQ(curve[0].AOQ, 0.0);
    // With no defectives each lot is accepted, so just the sample of 5 is inspected.
    EXPECT_EQ(curve[0].ATI, 5.0);
    EXPECT_NEAR(curve[10].P, 0.10, 1e-15);
    // At most one defective in 5: 0.9^5 + 5 * 0.1 * 0.9^4 = 0.59049 + 0.32805.
    EXPECT_NEAR(curve[10].PA, 0.91854, 1e-12);
    // Defectives get through only in the 15 uninspected items of an accepted lot, which gives
    // about 0.0689.
    EXPECT_NEAR(curve[10].AOQ, 0.91854 * 0.10 * 15 / 20, 1e-12);
    // A rejected lot has its other 15 items inspected too: 5 + 0.08146 * 15 = 6.2219.
    EXPECT_NEAR(curve[10].ATI, 5 + (1 - 0.91854) * 15, 1e-10);
    // At P = 0.5 there are 32 equally likely samples, and 6 of them have no defective or one.
    EXPECT_NEAR(curve[50].PA, 6 * 0.5 * 0.5 * 0.5 * 0.5 * 0.5, 1e-12);
    for (size_t k = 1; k < curve.size(); ++k) EXPECT_LT(curve[k].PA, curve[k - 1].PA) << k;
}

// The plan and the lot are taken as given, within the limits of a design;
// a plan that makes no sense is a usage error, never another plan.
TEST(OperatingCharacteristic, PlanIsTakenAsGiven) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> said;  // on stdout, or on stderr for status 2
        int status;
    } cases[] = {
        {"beyond the program's lots",
         {"-n", "77", "-c", "7", "--from", "0.05", "--to", "0.15", "--step", "0.1"},
         {"n = 77, c = 7\n", "  0.05   0.961523\n", "  0.15   0.092534\n"},
         0},
        {"a lot larger than the program's",
         {"-n", "100", "-c", "3", "-N", "70000", "--to", "0", "--step", "0.01"},
         {"on lots of N = 70000"},
         0},
        {"the largest lot",
         {"-n", "99999", "-c", "0", "-N", "100000", "--to", "0.01"},
         {"n = 99999, c = 0 on lots of N = 100000"},
         0},
        {"c not below n",
         {"-n", "30", "-c", "40"},
         {"acceptance number 40 accepts every sample of 30"},
         2},
        {"n not below N",
         {"-n", "30", "-c", "1", "-N", "30"},
         {"sample size 30 is beyond 29 (the lot size 30 - 1)"},
         2},
        {"n beyond any lot",
         {"-n", "100001", "-c", "1"},
         {"sample size 100001 is beyond 100000"},
         2},
        {"a lot beyond the largest", {"-n", "5", "-c", "1", "-N", "100001"}, {"-N"}, 2},
        {"hypergeometric without a lot",
         {"-n", "5", "-c", "1", "--distribution", "hypergeometric"},
         {"the hypergeometric needs the lot size"},
         2},
        {"the AOQ curve without a lot",
         {"-n", "5", "-c", "1", "--png", "x.png", "--curve", "aoq"},
         {"the AOQ curve needs the lot size"},
         2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"oc"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const batch_test::Caught oc = batch_test::Batch(args);
        EXPECT_EQ(oc.status, c.status) << c.name << ": " << oc.err;
        // A refusal must be explained on standard error, so the expected text is looked for in the
        // stream that fits the status.
        const std::string& where = c.status == 0 ? oc.out : oc.err;
        for (const std::string& said : c.said)
            EXPECT_NE(where.find(said), std::string::npos) << c.name << ": " << said << "\n"
                                                           << where;
        if (c.status != 0) {
            EXPECT_EQ(oc.out, "") << c.name;
        }
    }
}

}  // namespace

namespace {

// The OC chart: 640x480, the frame in colour 3 at its corners, every point
// of the curve in colour 7, and only the title above the viewport.
TEST(OperatingCharacteristic, ChartInTheChartsStyle) {
    const std::string path = batch_test::FreshDirectory() + "/oc.png";
    const std::vector<sampling::OcPoint> curve = sampling::OperatingCharacteristic(200, 13, 1);
    std::string error;
    ASSERT_TRUE(batch::WriteOcChart(path, 200, 13, 1, curve, error)) << error;
    picture_io::RgbImage image;
    ASSERT_TRUE(picture_io::ReadPng(path, image));
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    const auto palette = picture_io::StandardPalette();
    // Gives the pixel's index in the palette. A colour outside the palette gives the palette's
    // size, which is not a valid index.
    const auto colour = [&](graphics::ScreenPoint p) {
        return std::find(palette.begin(), palette.end(), image.At(p.X, p.Y)) - palette.begin();
    };
    platform::ScopedMachine pc;
    // The mapping has to be the same as the chart's, or the pixels looked up below are the wrong
    // ones. The world is in thousandths, so P = 0.5 is 500 across and PA = 1 is 1000 up, and the
    // rows above 16 stay free for the title.
    graphics::SetViewport(0, 16, 639, 479);
    graphics::SetWorldWindow(0, 1000, 500, 0);
    // The curve starts at the top left corner and ends near the bottom right.
    for (const auto& corner : {graphics::WorldToScreen(0, 0), graphics::WorldToScreen(500, 1000)})
        EXPECT_EQ(colour(corner), 3) << corner.X << "," << corner.Y;
    // The first and last points are left out because they lie on the left and right edges, where
    // the frame is drawn too.
    for (size_t k = 1; k + 1 < curve.size(); ++k) {
        const auto perMille = [](double v) {
            // The cast cuts off the fraction, so 0.91854 becomes 918 and not 919. Rounding instead
            // could move the point to a neighbouring pixel.
            return static_cast<int16_t>(static_cast<long double>(v) * 1000.0L);
        };
        const auto p = graphics::WorldToScreen(perMille(curve[k].P), perMille(curve[k].PA));
        EXPECT_EQ(colour(p), 7) << "P " << curve[k].P;
    }
    int title = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 640; ++x) {
            const auto c = colour({static_cast<int16_t>(x), static_cast<int16_t>(y)});
            EXPECT_TRUE(c == 0 || c == 7);
            title += c == 7;
        }
    // Background alone would pass the colour check above, so a fair number of lit pixels is needed
    // to show that a title was drawn.
    EXPECT_GT(title, 200);
}

}  // namespace
