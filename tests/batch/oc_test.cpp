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

TEST(OperatingCharacteristic, KnownPointsAndFormulas) {
    const std::vector<sampling::OcPoint> curve = sampling::OperatingCharacteristic(20, 5, 1);
    ASSERT_EQ(curve.size(), 51u);
    EXPECT_EQ(curve[0].P, 0.0);
    EXPECT_EQ(curve[0].PA, 1.0);
    EXPECT_EQ(curve[0].AOQ, 0.0);
    EXPECT_EQ(curve[0].ATI, 5.0);
    EXPECT_NEAR(curve[10].P, 0.10, 1e-15);
    EXPECT_NEAR(curve[10].PA, 0.91854, 1e-12);
    EXPECT_NEAR(curve[10].AOQ, 0.91854 * 0.10 * 15 / 20, 1e-12);
    EXPECT_NEAR(curve[10].ATI, 5 + (1 - 0.91854) * 15, 1e-10);
    EXPECT_NEAR(curve[50].PA, 6 * 0.5 * 0.5 * 0.5 * 0.5 * 0.5, 1e-12);
    for (size_t k = 1; k < curve.size(); ++k) EXPECT_LT(curve[k].PA, curve[k - 1].PA) << k;
}

// The plan passes the scenario rules: n is cut to N - 1 and c to n - 1.
TEST(OperatingCharacteristic, PlanIsNormalised) {
    const batch_test::Caught oc = batch_test::Batch({"oc", "-n", "30", "-c", "40"});
    EXPECT_EQ(oc.status, 0);
    EXPECT_NE(oc.err.find("sample size 30 lowered to 19 (lot size - 1)"), std::string::npos)
        << oc.err;
    EXPECT_NE(oc.out.find("n = 19, c = 18 on lots of N = 20"), std::string::npos) << oc.out;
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
    const auto colour = [&](graphics::ScreenPoint p) {
        return std::find(palette.begin(), palette.end(), image.At(p.X, p.Y)) - palette.begin();
    };
    platform::ScopedMachine pc;
    graphics::SetViewport(0, 16, 639, 479);
    graphics::SetWorldWindow(0, 1000, 500, 0);
    // The curve starts at the top left corner and ends near the bottom right.
    for (const auto& corner : {graphics::WorldToScreen(0, 0), graphics::WorldToScreen(500, 1000)})
        EXPECT_EQ(colour(corner), 3) << corner.X << "," << corner.Y;
    for (size_t k = 1; k + 1 < curve.size(); ++k) {
        const auto perMille = [](double v) {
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
    EXPECT_GT(title, 200);
}

}  // namespace
