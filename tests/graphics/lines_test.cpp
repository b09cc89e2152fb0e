// Lines, spans and pixels drawn into the emulated planes and read back from
// the picture the adapter shows.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "graphics/pixels.h"
#include "graphics/state.h"
#include "graphics/world.h"
#include "graphics_fixture.h"
#include "platform/trace.h"
#include "platform/vga.h"

namespace graphics_test {
namespace {

using graphics::State;

// Edges are inclusive: with Top at 16, row 16 is still drawn.
struct Clip {
    int16_t Left, Top, Right, Bottom;
};

// Expected must be sorted by x, then y, because it is compared as a whole with the list from
// Lit(). An empty ClipTo draws with clipping left off.
struct LineCase {
    std::string Name;
    int16_t X1, Y1, X2, Y2;
    std::optional<Clip> ClipTo;
    std::vector<Point> Expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of its raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.Name;
}

std::vector<Point> WithY(const std::vector<int>& ys) {
    std::vector<Point> points;
    for (size_t x = 0; x < ys.size(); ++x) points.emplace_back(static_cast<int>(x), ys[x]);
    return points;
}

// The index is the row here, so the points come out in row order and need the sort whenever x
// decreases down the list.
std::vector<Point> WithX(const std::vector<int>& xs) {
    std::vector<Point> points;
    for (size_t y = 0; y < xs.size(); ++y) points.emplace_back(xs[y], static_cast<int>(y));
    std::sort(points.begin(), points.end());
    return points;
}

std::vector<Point> Sorted(std::vector<Point> points) {
    std::sort(points.begin(), points.end());
    return points;
}

const Clip kChartClip{0, 16, 639, 479};

class LineTest : public GraphicsTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineTest, PlotsExactlyThesePixels) {
    const LineCase& c = GetParam();
    if (c.ClipTo) {
        graphics::SetClipRectangle(c.ClipTo->Left, c.ClipTo->Top, c.ClipTo->Right,
                                   c.ClipTo->Bottom);
        graphics::EnableClipping();
    }
    graphics::DrawLine(c.X1, c.Y1, c.X2, c.Y2, 15);
    EXPECT_EQ(Lit(), c.Expected);
    EXPECT_EQ(State().SpanClipped, 0);
}

// The minor coordinate at each step of a 10 by 3 line. The error grows by 3 a step and, once above
// 5, moves one over and drops by 10: 3, 6 (moves at 2), then -1, 2, 5 (stays), 8 (moves at 6), 1,
// 4, 7 (moves at 9), 0. The reversed cases expect the same list, although a walk from the other
// end would differ at 5.
const std::vector<int> kShallow = {0, 0, 1, 1, 1, 1, 2, 2, 2, 3, 3};

// ClippedSlope keeps the pixels of the unclipped line: 4 rows in 40 columns give a threshold of
// 20, reached at column 625 and passed at 626, where the row changes. WholeRange covers a distance
// of 65535, more than an int16_t holds.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineTest,
    ::testing::Values(
        LineCase{"OnePixel", 5, 5, 5, 5, {}, {{5, 5}}},
        // Threshold 5: the error reaching it exactly does not step.
        LineCase{"XMajor", 0, 0, 10, 3, {}, WithY(kShallow)},
        LineCase{"XMajorReversed", 10, 3, 0, 0, {}, WithY(kShallow)},
        LineCase{"YMajor", 0, 0, 3, 10, {}, WithX(kShallow)},
        LineCase{"YMajorReversed", 3, 10, 0, 0, {}, WithX(kShallow)},
        LineCase{"Diagonal", 0, 0, 7, 7, {}, WithY({0, 1, 2, 3, 4, 5, 6, 7})},
        LineCase{"OtherDiagonal", 7, 0, 0, 7, {}, WithY({7, 6, 5, 4, 3, 2, 1, 0})},
        LineCase{"RisingXMajor", 0, 3, 10, 0, {}, WithY({3, 3, 2, 2, 2, 2, 1, 1, 1, 0, 0})},
        LineCase{"Horizontal", 3, 9, 17, 9, {}, Row(9, 3, 17)},
        LineCase{"VerticalUpwards", 12, 30, 12, 20, {}, Column(12, 20, 30)},
        LineCase{"ClippedRow", -5, 20, 700, 20, kChartClip, Row(20, 0, 639)},
        LineCase{"ClippedColumn", 100, 0, 100, 30, kChartClip, Column(100, 16, 30)},
        LineCase{"ColumnAboveClip", 100, 0, 100, 10, kChartClip, {}},
        LineCase{"RowAboveClip", 0, 10, 50, 10, kChartClip, {}},
        LineCase{"RowLeftOfClip", -50, 100, -1, 100, kChartClip, {}},
        LineCase{"ClippedDiagonal",
                 0,
                 10,
                 10,
                 20,
                 kChartClip,
                 {{6, 16}, {7, 17}, {8, 18}, {9, 19}, {10, 20}}},
        LineCase{"ClippedSlope", 620, 100, 660, 104, Clip{0, 0, 629, 479},
                 Sorted({{620, 100},
                         {621, 100},
                         {622, 100},
                         {623, 100},
                         {624, 100},
                         {625, 100},
                         {626, 101},
                         {627, 101},
                         {628, 101},
                         {629, 101}})},
        // With clipping off nothing past the edge of a row reaches the next
        // row, and nothing above the top wraps round to the bottom.
        LineCase{"RowPastRightEdge", 630, 5, 650, 5, {}, Row(5, 630, 639)},
        LineCase{"RowFromLeftOfScreen", -8, 5, 3, 5, {}, Row(5, 0, 3)},
        LineCase{"ColumnFromAboveScreen", 0, -3, 0, 3, {}, Column(0, 0, 3)},
        LineCase{"SlopePastRightEdge",
                 636,
                 0,
                 643,
                 1,
                 {},
                 Sorted({{636, 0}, {637, 0}, {638, 0}, {639, 0}})},
        LineCase{"WholeRange", -32768, 7, 32767, 7, {}, Row(7, 0, 639)}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.Name; });

// A recording span entry: `DrawLine` must hand points and rows to the table's
// span entries, not to `PutPixel`.
int HorizontalSpans = 0;
// Counts the call and forwards it, so that the pixel still appears and the picture can be checked
// too.
void CountingHorizontalSpan(int16_t x1, int16_t x2, int16_t y, int16_t colour) {
    ++HorizontalSpans;
    graphics::HorizontalSpan(x1, x2, y, colour);
}

TEST_F(GraphicsTest, SinglePointGoesThroughHorizontalSpan) {
    HorizontalSpans = 0;
    State().Table.HorizontalSpan = &CountingHorizontalSpan;
    // With this entry empty, the pixel can come only from a span entry.
    State().Table.PutPixel = nullptr;
    graphics::DrawLine(5, 5, 5, 5, 4);
    EXPECT_EQ(HorizontalSpans, 1);
    EXPECT_EQ(Lit(), std::vector<Point>({{5, 5}}));
}

// A row, a column and a slope each have to cope with null entries: the calls are skipped and
// nothing is plotted.
TEST_F(GraphicsTest, EmptyTableDrawsNothing) {
    State().Table = {};
    graphics::DrawLine(0, 0, 20, 0, 4);
    graphics::DrawLine(0, 0, 0, 20, 4);
    graphics::DrawLine(0, 0, 20, 7, 4);
    EXPECT_TRUE(Lit().empty());
}

// The vertical span's third argument is a length: 30 rows from 810 would reach 839, and row 820,
// at byte 65600, would wrap to byte 64 of row 0.
TEST_F(GraphicsTest, SpansStayInsideThePlanes) {
    platform::Vga& vga = *Pc().VgaAdapter();
    // The plane holds 819 rows of 80 bytes; the rest of a 64 KB wrap would
    // land back at the top of the screen.
    graphics::VerticalSpan(0, 810, 30, 15);
    // Row 819 would start at byte 65520, leaving 16 bytes before the wrap; the other 64 would show
    // in row 0.
    graphics::HorizontalSpan(0, 639, 819, 15);
    graphics::PutPixel(-1, 0, 15);
    graphics::PutPixel(0, -1, 15);
    graphics::VerticalSpan(3, 0, 0, 15);
    graphics::HorizontalSpan(9, 8, 0, 15);
    EXPECT_TRUE(Lit().empty());
    // Lit() sees only the 480 displayed rows, so the rows that do fit are read from the plane
    // itself; 0x80 is column 0.
    for (int row = 810; row < 819; ++row)
        EXPECT_EQ(vga.PlaneByte(0, static_cast<uint16_t>(row * 80)), 0x80) << row;
}

// Where PutPixel puts a pixel in plane 0, or nothing when it lies off the
// planes: 80-byte rows hold 819 of them, the 40-byte rows of mode 13 1638.
struct PlaneCase {
    std::string Name;
    int16_t Mode;
    int16_t X, Y;
    std::optional<uint32_t> Offset;  // of the one byte lit, or none
    // The mask within that byte, 0x80 for its leftmost pixel: x = 639 gives byte 79 and 0x80 >> 7
    // = 0x01.
    uint8_t Bits = 0;
};
void PrintTo(const PlaneCase& c, std::ostream* os) {
    *os << c.Name;
}

class PlaneAreaTest : public GraphicsTest, public ::testing::WithParamInterface<PlaneCase> {};

TEST_P(PlaneAreaTest, PixelLandsAtItsOwnAddressOrNowhere) {
    const PlaneCase& c = GetParam();
    // Only the library's idea of the mode changes; the adapter stays in the fixture's 640x480
    // mode, so the test inspects plane memory and not the picture.
    State().CurrentMode = c.Mode;
    graphics::PutPixel(c.X, c.Y, 1);
    const platform::Vga& vga = *Pc().VgaAdapter();
    std::vector<uint32_t> lit;
    for (uint32_t i = 0; i < platform::Vga::kPlaneBytes; ++i)
        if (vga.PlaneByte(0, static_cast<uint16_t>(i)) != 0) lit.push_back(i);
    if (!c.Offset) {
        // The message may use front(): it is evaluated only when the expectation fails, and then
        // the list has an element.
        EXPECT_TRUE(lit.empty()) << "first byte lit at " << lit.front();
        return;
    }
    ASSERT_EQ(lit, std::vector<uint32_t>{*c.Offset});
    EXPECT_EQ(vga.PlaneByte(0, static_cast<uint16_t>(*c.Offset)), c.Bits);
}

// Both modes end at the same byte: 818 * 80 + 79 and 1637 * 40 + 39 are both 65519. Row 820 is
// past the end with 80-byte rows but valid with 40-byte rows, so the limit must follow the mode.
// Column 320 would otherwise land at byte 40, the start of row 1.
INSTANTIATE_TEST_SUITE_P(
    Pixels, PlaneAreaTest,
    ::testing::Values(PlaneCase{"Mode18Origin", 18, 0, 0, 0u, 0x80},
                      PlaneCase{"Mode18LastRowOfThePlane", 18, 639, 818, 818u * 80 + 79, 0x01},
                      PlaneCase{"Mode18RowPastThePlane", 18, 0, 819, std::nullopt},
                      PlaneCase{"Mode13ColumnPastTheRow", 13, 320, 0, std::nullopt},
                      PlaneCase{"Mode13Row820", 13, 0, 820, 820u * 40, 0x80},
                      PlaneCase{"Mode13LastRowOfThePlane", 13, 319, 1637, 1637u * 40 + 39, 0x01},
                      PlaneCase{"Mode13RowPastThePlane", 13, 0, 1638, std::nullopt}),
    [](const auto& info) { return info.param.Name; });

// The end masks are 0xFF >> (X1 % 8) and 0xFF << (7 - X2 % 8), combined when both ends share a
// byte: 3 to 5 gives 0x1F & 0xFC = 0x1C.
struct SpanCase {
    std::string Name;
    int16_t X1, X2;
    std::vector<uint8_t> Masks;  // one per byte written, left to right
};
void PrintTo(const SpanCase& c, std::ostream* os) {
    *os << c.Name;
}

class SpanMaskTest : public GraphicsTest, public ::testing::WithParamInterface<SpanCase> {};

// Each byte gets the two-write update: 00h into all planes, then FFh into
// the colour's planes, both under the byte's mask.
TEST_P(SpanMaskTest, WritesEachByteTwiceUnderItsMask) {
    const SpanCase& c = GetParam();
    const int16_t y = 2;
    Pc().Tracing().Start(platform::TraceBit(platform::TraceKind::PlaneWrite));
    graphics::HorizontalSpan(c.X1, c.X2, y, 9);
    Pc().Tracing().Stop();
    const auto writes = Pc().Tracing().Of(platform::TraceKind::PlaneWrite);
    ASSERT_EQ(writes.size(), 2 * c.Masks.size());
    for (size_t i = 0; i < c.Masks.size(); ++i) {
        const uint32_t address = 0xA0000 + y * 80 + c.X1 / 8 + i;
        const auto& clear = writes[2 * i];
        // The clear before this goes to all planes because colour 9 sets only planes 0 and 3; bits
        // of an earlier colour would survive in 1 and 2.
        const auto& set = writes[2 * i + 1];
        EXPECT_EQ(clear.Address, address) << i;
        EXPECT_EQ(clear.Value, 0x00) << i;
        EXPECT_EQ(clear.BitMask, c.Masks[i]) << i;
        EXPECT_EQ(clear.MapMask, 0xFF) << i;
        EXPECT_EQ(set.Address, address) << i;
        EXPECT_EQ(set.Value, 0xFF) << i;
        EXPECT_EQ(set.BitMask, c.Masks[i]) << i;
        EXPECT_EQ(set.MapMask, 0x09) << i;
    }
    EXPECT_EQ(Lit(), Row(y, c.X1, c.X2));
}

INSTANTIATE_TEST_SUITE_P(Spans, SpanMaskTest,
                         ::testing::Values(SpanCase{"WithinOneByte", 3, 5, {0x1C}},
                                           SpanCase{"ThreeBytes", 6, 17, {0x03, 0xFF, 0xC0}},
                                           SpanCase{"TwoBytes", 7, 8, {0x01, 0x80}},
                                           SpanCase{"WholeBytes", 8, 31, {0xFF, 0xFF, 0xFF}}),
                         [](const ::testing::TestParamInfo<SpanCase>& info) {
                             return info.param.Name;
                         });

TEST_F(GraphicsTest, PixelOverAnotherColourReadsBackTheNewOne) {
    graphics::PutPixel(100, 200, 5);
    // Columns 99 to 101 share byte 12 of the row, so a wrong bit mask would damage a neighbour.
    // Going from 5 to 12 also needs plane 0 cleared.
    graphics::PutPixel(101, 200, 10);
    graphics::PutPixel(100, 200, 12);
    EXPECT_EQ(graphics::ReadPixel(100, 200), 12);
    EXPECT_EQ(graphics::ReadPixel(101, 200), 10);
    EXPECT_EQ(graphics::ReadPixel(99, 200), 0);
    // What the drawing code leaves behind for whoever programs it next.
    const platform::VgaRegisters& regs = Pc().VgaAdapter()->Registers();
    EXPECT_EQ(regs.Graphics[platform::vgareg::kRotateFunction], 0x00);
    EXPECT_EQ(regs.Graphics[platform::vgareg::kBitMask], 0xFF);
    EXPECT_EQ(regs.Graphics[platform::vgareg::kReadMapSelect], 0x00);
    // Unlike the bit mask, the map mask is not put back: it holds the planes of the last colour
    // drawn, 12.
    EXPECT_EQ(regs.Sequencer[platform::vgareg::kMapMask], 0x0C);
}

TEST_F(GraphicsTest, EveryColourReadsBackOverEveryOther) {
    for (int16_t under = 0; under < 16; ++under) {
        for (int16_t over = 0; over < 16; ++over) {
            // Gives each pair of colours a column of its own, 0 to 255.
            const auto x = static_cast<int16_t>(under * 16 + over);
            graphics::PutPixel(x, 40, under);
            graphics::PutPixel(x, 40, over);
            graphics::PutPixel(static_cast<int16_t>(x + 1), 40, under);  // the neighbour stays
            ASSERT_EQ(graphics::ReadPixel(x, 40), over) << under << " " << over;
        }
    }
}

// Each line has to touch a pixel exactly once, since a second XOR write would undo the first.
// Crossings combine: 6 ^ 3 = 5 and 6 ^ 5 = 3.
TEST_F(GraphicsTest, XorModeFlipsThePlanesOfTheColour) {
    State().WriteMode = 1;
    graphics::DrawLine(0, 0, 15, 0, 6);   // a span
    graphics::DrawLine(4, 0, 4, 3, 3);    // a column crossing it
    graphics::DrawLine(10, 0, 12, 2, 5);  // a diagonal starting on it
    EXPECT_EQ(graphics::ReadPixel(3, 0), 6);
    EXPECT_EQ(graphics::ReadPixel(4, 0), 6 ^ 3);
    EXPECT_EQ(graphics::ReadPixel(4, 2), 3);
    EXPECT_EQ(graphics::ReadPixel(10, 0), 6 ^ 5);
    EXPECT_EQ(graphics::ReadPixel(11, 1), 5);
    graphics::DrawLine(0, 0, 15, 0, 6);
    EXPECT_EQ(graphics::ReadPixel(3, 0), 0);
}

TEST_F(GraphicsTest, FillRectangleFillsRowsAtMultiplesOfTheStep) {
    graphics::FillRectangle(2, 1, 5, 4, 7);
    EXPECT_EQ(Lit(), Sorted([] {
                  std::vector<Point> p;
                  for (int y = 1; y <= 4; ++y)
                      for (int x = 2; x <= 5; ++x) p.emplace_back(x, y);
                  return p;
              }()));
    graphics::FillRectangle(2, 1, 5, 4, 0);
    State().FillStep = 2;
    graphics::FillRectangle(0, 0, 1, 5, 7);
    EXPECT_EQ(Lit(), Sorted({{0, 0}, {1, 0}, {0, 2}, {1, 2}, {0, 4}, {1, 4}}));
    // Erasing with the step still at 2 is enough, because only those rows were lit.
    graphics::FillRectangle(0, 0, 1, 5, 0);
    State().FillStep = 0;  // no division by it
    graphics::FillRectangle(0, 0, 1, 1, 7);
    EXPECT_EQ(Lit().size(), 4u);
}

TEST_F(GraphicsTest, FillRectangleTakesWorldCornersAndRestoresTheSwitch) {
    graphics::SetViewport(0, 0, 640, 480);
    graphics::SetWorldWindow(0, 0, 64, 48);  // ten pixels a unit
    graphics::UseWorldCoordinates(1);
    graphics::FillRectangle(1, 1, 2, 2, 7);
    EXPECT_EQ(State().WorldEnabled, 1);
    // World 1 to 2 maps to pixels 10 to 20, and both ends are filled, hence 11 by 11.
    const auto lit = Lit();
    ASSERT_EQ(lit.size(), 11u * 11u);
    EXPECT_EQ(lit.front(), Point(10, 10));
    EXPECT_EQ(lit.back(), Point(20, 20));
}

}  // namespace
}  // namespace graphics_test
