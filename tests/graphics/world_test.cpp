// Viewport, world window, scales and the current point.
#include "graphics/world.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "graphics/pixels.h"
#include "graphics/state.h"
#include "graphics_fixture.h"

namespace graphics_test {
namespace {

using graphics::ScreenPoint;
using graphics::State;

struct Window {
    int16_t Left, Top, Right, Bottom;
};

struct MapCase {
    std::string Name;
    Window View;
    Window World;
    int16_t Wx, Wy;
    ScreenPoint Expected;
};
void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.Name;
}

const Window kChartView{0, 16, 639, 479};
const Window kSquareView{0, 16, 450, 479};

// The mapping needs no machine, only clean library state.
class WorldStateTest : public ::testing::Test {
  protected:
    WorldStateTest() { graphics::ResetGraphicsState(); }
    ~WorldStateTest() override { graphics::ResetGraphicsState(); }
};

class WorldToScreenTest : public WorldStateTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(WorldToScreenTest, MapsThroughTheRoundedScale) {
    const MapCase& c = GetParam();
    graphics::SetViewport(c.View.Left, c.View.Top, c.View.Right, c.View.Bottom);
    graphics::SetWorldWindow(c.World.Left, c.World.Top, c.World.Right, c.World.Bottom);
    EXPECT_EQ(graphics::WorldToScreen(c.Wx, c.Wy), c.Expected);
}

// The single-precision scale lands the far edge one pixel inside the
// viewport in some windows and exactly on it in others.
INSTANTIATE_TEST_SUITE_P(
    Windows, WorldToScreenTest,
    ::testing::Values(
        MapCase{"FarCornerOneInside", kChartView, {-1, 300, 100, 0}, 100, 0, {638, 478}},
        MapCase{"Middle", kChartView, {-1, 300, 100, 0}, 49, 150, {316, 247}},
        MapCase{"NearCornerExact", kChartView, {-1, 300, 100, 0}, -1, 300, {0, 16}},
        MapCase{"BottomReachedBy463Over100", kChartView, {-1, 100, 100, 0}, 100, 0, {638, 479}},
        MapCase{"RightReachedBy639Over201", kChartView, {-1, 1000, 200, 0}, 200, 0, {639, 478}},
        MapCase{"SquareChart", kSquareView, {0, 400, 400, 0}, 400, 0, {450, 479}},
        MapCase{"LeftOfWindow", kChartView, {-1, 300, 100, 0}, -20, 400, {-120, -138}},
        // Beyond 16 bits the position saturates instead of wrapping round.
        MapCase{"SaturatesHigh", {0, 0, 639, 479}, {0, 0, 1, 1}, 1000, 1000, {32767, 32767}},
        MapCase{"SaturatesLow", {0, 0, 639, 479}, {0, 0, 1, 1}, -1000, -1000, {-32768, -32768}},
        // A window with no width or height has a scale of 0: everything maps
        // onto the viewport's left or top edge.
        MapCase{"NoWidth", kSquareView, {0, 400, 0, 0}, 7, 100, {0, 363}},
        MapCase{"NoHeight", kSquareView, {0, 0, 400, 0}, 400, 9, {450, 16}},
        MapCase{"NoExtentAtAll", kSquareView, {0, 0, 0, 0}, 5, 5, {0, 16}}),
    [](const ::testing::TestParamInfo<MapCase>& info) { return info.param.Name; });

TEST_F(WorldStateTest, ScalesAreRoundedToSinglePrecisionOnceWhenTheWindowIsSet) {
    graphics::SetViewport(0, 16, 639, 479);
    graphics::SetWorldWindow(-1, 300, 100, 0);
    EXPECT_EQ(State().ScaleX, 6.32673263549804688f);
    EXPECT_EQ(State().ScaleY, -1.54333329200744629f);
    EXPECT_NE(static_cast<double>(State().ScaleX), 639.0 / 101.0);
    EXPECT_EQ(State().WorldRight, 100);
    EXPECT_EQ(State().WorldBottom, 0);
    // A later viewport moves the origin but does not rescale.
    graphics::SetViewport(10, 20, 100, 100);
    EXPECT_EQ(State().ScaleX, 6.32673263549804688f);
    EXPECT_EQ(graphics::WorldToScreen(-1, 300), (ScreenPoint{10, 20}));
    EXPECT_EQ(State().ClipRight, 100);
    // No extent: the scale becomes 0, nothing divides by zero.
    graphics::SetWorldWindow(5, 5, 5, 5);
    EXPECT_EQ(State().ScaleX, 0.0f);
    EXPECT_EQ(State().ScaleY, 0.0f);
}

struct ClipSwitchCase {
    std::string Name;
    int16_t ClipAtStart;
    std::vector<int16_t> Calls;  // arguments of successive UseWorldCoordinates
    int16_t ClipAfter, SavedAfter, WorldAfter;
};
void PrintTo(const ClipSwitchCase& c, std::ostream* os) {
    *os << c.Name;
}

class UseWorldCoordinatesTest : public WorldStateTest,
                                public ::testing::WithParamInterface<ClipSwitchCase> {};

TEST_P(UseWorldCoordinatesTest, SavesAndGivesBackTheClipFlag) {
    const ClipSwitchCase& c = GetParam();
    State().ClipEnabled = c.ClipAtStart;
    for (int16_t on : c.Calls) graphics::UseWorldCoordinates(on);
    EXPECT_EQ(State().ClipEnabled, c.ClipAfter);
    EXPECT_EQ(State().SavedClipFlag, c.SavedAfter);
    EXPECT_EQ(State().WorldEnabled, c.WorldAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Switch, UseWorldCoordinatesTest,
    ::testing::Values(ClipSwitchCase{"OnTwiceThenOff", 0, {1, 1, 0}, 1, 1, 0},
                      ClipSwitchCase{"OnThenOff", 0, {1, 0}, 0, 0, 0},
                      ClipSwitchCase{"OffNeverOnKeepsClipOff", 0, {0}, 0, -1, 0},
                      ClipSwitchCase{"OffNeverOnKeepsClipOn", 1, {0}, 1, -1, 0},
                      ClipSwitchCase{"AnyNonzeroIsOn", 0, {-3}, 1, 0, 1},
                      ClipSwitchCase{"OffTwiceKeepsTheSavedFlag", 0, {1, 0, 0}, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ClipSwitchCase>& info) { return info.param.Name; });

TEST_F(GraphicsTest, LineToItsOwnStartIsOnePixel) {
    graphics::MoveTo(3, 4);
    graphics::LineTo(3, 4, 9);
    EXPECT_EQ(Lit(), std::vector<Point>({{3, 4}}));
    EXPECT_EQ(graphics::ReadPixel(3, 4), 9);
    EXPECT_EQ(State().CurrentX, 3);
    EXPECT_EQ(State().CurrentY, 4);
}

TEST_F(GraphicsTest, CurrentPointIsKeptInWorldUnits) {
    graphics::SetViewport(0, 16, 639, 479);
    graphics::SetWorldWindow(-1, 300, 100, 0);
    graphics::UseWorldCoordinates(1);
    graphics::MoveTo(-1, 0);
    EXPECT_EQ(State().CurrentX, -1);
    graphics::LineTo(100, 0, 3);
    EXPECT_EQ(State().CurrentX, 100);
    EXPECT_EQ(State().CurrentY, 0);
    // The converted ends of the last line, as DrawLine saw them.
    EXPECT_EQ(State().LineX1, 638);
    EXPECT_EQ(State().LineY1, 478);
    EXPECT_EQ(State().LineX2, 0);
    EXPECT_EQ(State().LineY2, 478);
    EXPECT_EQ(Lit(), Row(478, 0, 638));
}

// The frame of a chart as the front end draws it: corners where the rounded
// scales put them, all in the frame colour.
TEST_F(GraphicsTest, ChartFrameLandsOnTheMappedCorners) {
    graphics::SetViewport(0, 16, 639, 479);
    graphics::SetWorldWindow(-1, 300, 100, 0);
    graphics::UseWorldCoordinates(1);
    graphics::MoveTo(-1, 0);
    graphics::LineTo(-1, 300, 3);
    graphics::LineTo(100, 300, 3);
    graphics::LineTo(100, 0, 3);
    graphics::LineTo(-1, 0, 3);
    for (const Point& p : {Point{0, 16}, Point{638, 16}, Point{638, 478}, Point{0, 478}})
        EXPECT_EQ(
            graphics::ReadPixel(static_cast<int16_t>(p.first), static_cast<int16_t>(p.second)), 3);
    const auto lit = Lit();
    EXPECT_EQ(lit.size(), 2u * 639u + 2u * 461u);
    for (const Point& p : lit) {
        EXPECT_TRUE(p.first == 0 || p.first == 638 || p.second == 16 || p.second == 478);
    }
}

TEST_F(GraphicsTest, WorldLineWithBothEndsOutsideDrawsOnlyInsideTheViewport) {
    graphics::SetViewport(0, 16, 450, 479);
    graphics::SetWorldWindow(0, 400, 400, 0);
    graphics::UseWorldCoordinates(1);
    graphics::MoveTo(-100, -100);
    graphics::LineTo(500, 500, 7);  // a diagonal through the whole viewport
    graphics::MoveTo(-100, 200);
    graphics::LineTo(500, 200, 7);  // a row through it
    const auto lit = Lit();
    ASSERT_FALSE(lit.empty());
    for (const Point& p : lit) {
        EXPECT_GE(p.first, 0);
        EXPECT_LE(p.first, 450);
        EXPECT_GE(p.second, 16);
        EXPECT_LE(p.second, 479);
    }
    const graphics::ScreenPoint middle = graphics::WorldToScreen(0, 200);
    EXPECT_EQ(graphics::ReadPixel(0, middle.Y), 7);
    EXPECT_EQ(graphics::ReadPixel(450, middle.Y), 7);
}

// A chart of a run with no nonconforming item: a world window with no extent
// draws its frame onto one point and the program goes on.
TEST_F(GraphicsTest, EmptyWorldWindowDrawsWithoutDividingByZero) {
    graphics::SetViewport(0, 16, 450, 479);
    graphics::SetWorldWindow(0, 0, 0, 0);
    graphics::UseWorldCoordinates(1);
    graphics::MoveTo(0, 0);
    graphics::LineTo(0, 0, 3);
    graphics::LineTo(0, 0, 3);
    graphics::LineTo(3, 2, 7);
    EXPECT_EQ(Lit(), std::vector<Point>({{0, 16}}));
}

}  // namespace
}  // namespace graphics_test
