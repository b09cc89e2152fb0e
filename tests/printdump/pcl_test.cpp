#include "printdump/pcl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "dump_fixture.h"
#include "printdump/dispatch.h"

namespace {

using printdump_test::Append;
using printdump_test::Bytes;
using printdump_test::DumpTest;
using printdump_test::kEscKey;

// ESC * r 0 A, ESC * b n W, the bytes, ESC * r B.
Bytes RasterRow(const Bytes& data) {
    Bytes b;
    Append(b, "\x1b*r0A\x1b*b" + std::to_string(data.size()) + "W");
    Append(b, data);
    Append(b, "\x1b*rB");
    return b;
}

// What the chart screens' call sends before the picture rows.
Bytes ProgramHeader() {
    Bytes b;
    Append(b, "\x1b*t100R");
    for (int i = 0; i < 20; ++i) Append(b, RasterRow({0}));
    return b;
}

Bytes Closing(int copies, bool reset) {
    Bytes b;
    Append(b, "\x1b&l" + std::to_string(copies) + "X\x1b*rB");
    if (reset)
        Append(b,
               "\x1b"
               "E");
    return b;
}

// A picture row of the program's dump: ten margin bytes, then the pixels.
Bytes PictureRow(const Bytes& pixels) {
    Bytes b(10, 0);
    Append(b, pixels);
    return b;
}

using PclDumpTest = DumpTest;

TEST_F(PclDumpTest, BlackScreenSendsMarginRowsEmptyRowsAndTheClosingCommands) {
    Bytes expected = ProgramHeader();
    for (int y = 0; y < 480; ++y) Append(expected, RasterRow({}));
    Append(expected, Closing(1, true));
    printdump::SelectPclDump();
    EXPECT_EQ(printdump::ScreenDump(3, 3, 80, 20, 1, 1, 0), 0);
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(Reads(), 640 * 480);
}

TEST_F(PclDumpTest, CornerPixelsAndTheColoursThatLoseTheirLowBits) {
    struct Case {
        const char* Name;
        int X, Y;
        uint8_t Colour;
        int Row;
        Bytes Pixels;  // after the margin, up to the last set bit
    };
    const Case cases[] = {
        {"top left", 0, 0, 15, 0, {0x80}},        {"bottom right", 639, 479, 15, 479, Bytes(79, 0)},
        {"colour 4", 9, 3, 4, 3, {0x00, 0x40}},   {"colour 8", 9, 3, 8, 3, {0x00, 0x40}},
        {"colour 12", 9, 3, 12, 3, {0x00, 0x40}}, {"colour 2", 7, 3, 2, 3, {0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Printer().Received.clear();
        Fill(0);
        Set(c.X, c.Y, c.Colour);
        Bytes pixels = c.Pixels;
        if (c.X == 639) pixels.push_back(0x01);
        Bytes expected = ProgramHeader();
        for (int y = 0; y < 480; ++y)
            Append(expected, RasterRow(y == c.Row ? PictureRow(pixels) : Bytes{}));
        Append(expected, Closing(1, true));
        EXPECT_EQ(printdump::PclDump(3, 80, 20, 1, 1), 0);
        EXPECT_EQ(Sent(), expected);
    }
    // The bottom-right pixel gives the longest row the program sends.
    EXPECT_EQ(PictureRow(Bytes(80, 0)).size(), 90u);
}

TEST_F(PclDumpTest, EscDuringRow100DropsThatRowAndEjectsThePageEvenWithoutReset) {
    Fill(0);
    Set(100, 99, 7);
    Set(100, 100, 7);
    KeyAt(320, 100, kEscKey);
    Bytes expected = ProgramHeader();
    for (int y = 0; y < 100; ++y) {
        Bytes pixels(12, 0);
        pixels.push_back(0x08);
        Append(expected, RasterRow(y == 99 ? PictureRow(pixels) : Bytes{}));
    }
    Append(expected,
           "\x1b*rB\x1b"
           "E");
    EXPECT_EQ(printdump::PclDump(3, 80, 20, 0, 1), -5);
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(Reads(), 640 * 100 + 321);
}

TEST_F(PclDumpTest, OtherKeysDuringTheDumpAreTakenAndIgnored) {
    KeyAt(5, 5, 0x1E61);  // a
    KeyAt(6, 5, 0x3B00);  // F1
    KeyAt(7, 5, 0x2E03);  // Ctrl-C
    EXPECT_EQ(printdump::PclDump(3, 80, 20, 1, 1), 0);
    EXPECT_TRUE(Pc().Keys().Empty());
}

TEST_F(PclDumpTest, CopiesGoToThePrinterWhichIsAskedOnce) {
    printdump::SelectPclDump();
    EXPECT_EQ(printdump::ScreenDump(3, 3, 80, 20, 1, 5, 0), 0);
    const Bytes& sent = Sent();
    Bytes closing = Closing(5, true);
    ASSERT_GE(sent.size(), closing.size());
    EXPECT_TRUE(std::equal(closing.begin(), closing.end(), sent.end() - closing.size()));
    EXPECT_EQ(Reads(), 640 * 480);
    // Without reset the page is left to the next job.
    Printer().Received.clear();
    EXPECT_EQ(printdump::PclDump(3, 80, 0, 0, 99), 0);
    closing = Closing(99, false);
    EXPECT_TRUE(std::equal(closing.begin(), closing.end(), Sent().end() - closing.size()));
}

// Each of these is refused before a single byte goes out.
TEST_F(PclDumpTest, RefusedCallsSendNothing) {
    struct Case {
        const char* Name;
        int16_t Mode, Option, LeftDots, Copies;
        int16_t Result;
    };
    const Case cases[] = {
        {"text mode", 3, 3, 80, 1, -2},
        {"unknown mode", 50, 0, 80, 1, -2},
        {"option not offered", 18, 4, 80, 1, -1},
        {"negative option", 18, -1, 80, 1, -1},
        {"margin past the row buffer", 18, 3, 8 * 321, 1, -1},
        {"negative margin", 18, 3, -8, 1, -1},
        {"group E row is 90 bytes", 20, 0, 8 * 311, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        graphics::State().CurrentMode = c.Mode;
        EXPECT_EQ(printdump::PclDump(c.Option, c.LeftDots, 20, 1, c.Copies), c.Result);
        EXPECT_TRUE(Sent().empty());
        EXPECT_EQ(Reads(), 0);
    }
    // The widest margin that still fits prints.
    graphics::State().CurrentMode = 18;
    EXPECT_EQ(printdump::PclDump(3, 8 * 320 + 7, 0, 1, 1), 0);
    // The dispatcher itself refuses a bad copy count before the routine runs.
    Printer().Received.clear();
    for (int16_t copies : {0, 100}) {
        printdump::SelectPclDump();
        EXPECT_EQ(printdump::ScreenDump(3, 3, 80, 20, 1, copies, 0), -3);
        EXPECT_TRUE(Sent().empty());
    }
}

// The routine's own copy count is looked at after the last row: mode and
// option first, the picture, then -3 in place of the closing commands.
// Every case dumps a black 640 x 480 screen with the program's margins.
struct CopyCase {
    const char* Name;
    int16_t Mode, Option, LeftDots, Copies;
    int EscRow;          // Esc arrives while this row is read, or -1
    size_t AcceptLimit;  // bytes the printer takes
    int16_t Result;
    Bytes Sent;
    int Reads;
};
void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.Name;
}

Bytes BlankPicture(int rows) {
    Bytes b = ProgramHeader();
    for (int y = 0; y < rows; ++y) Append(b, RasterRow({}));
    return b;
}
Bytes Cut(Bytes b, size_t size) {
    b.resize(size);
    return b;
}
Bytes Then(Bytes b, const Bytes& more) {
    Append(b, more);
    return b;
}

const Bytes kPicture = BlankPicture(480);
constexpr int kScreen = 640 * 480;
constexpr int16_t kTextMode = 3;

class PclCopyCountTest : public DumpTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(PclCopyCountTest, IsLookedAtAfterThePicture) {
    const CopyCase& c = GetParam();
    graphics::State().CurrentMode = c.Mode;
    Printer().AcceptLimit = c.AcceptLimit;
    if (c.EscRow >= 0) KeyAt(0, c.EscRow, kEscKey);
    EXPECT_EQ(printdump::PclDump(c.Option, c.LeftDots, 20, 1, c.Copies), c.Result);
    EXPECT_EQ(Sent(), c.Sent);
    EXPECT_EQ(Reads(), c.Reads);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, PclCopyCountTest,
    ::testing::Values(
        CopyCase{"NoCopiesAfterTheWholePicture", 18, 3, 80, 0, -1, SIZE_MAX, -3, kPicture, kScreen},
        CopyCase{"HundredCopies", 18, 3, 80, 100, -1, SIZE_MAX, -3, kPicture, kScreen},
        CopyCase{"NegativeCopies", 18, 3, 80, -1, -1, SIZE_MAX, -3, kPicture, kScreen},
        CopyCase{"OneCopyCloses", 18, 3, 80, 1, -1, SIZE_MAX, 0, Then(kPicture, Closing(1, true)),
                 kScreen},
        CopyCase{"OptionBeforeCopies", 18, -1, 80, 0, -1, SIZE_MAX, -1, {}, 0},
        CopyCase{"ModeBeforeCopies", kTextMode, 3, 80, 0, -1, SIZE_MAX, -2, {}, 0},
        CopyCase{"MarginBeforeCopies", 18, 3, 8 * 321, 0, -1, SIZE_MAX, -1, {}, 0},
        CopyCase{"EscBeforeCopies", 18, 3, 80, 0, 100, SIZE_MAX, -5,
                 Then(BlankPicture(100), {27, '*', 'r', 'B', 27, 'E'}), 640 * 100 + 1},
        CopyCase{"ARefusedRowBeforeCopies", 18, 3, 80, 0, -1, kPicture.size() - 3, -7,
                 Cut(kPicture, kPicture.size() - 3), kScreen},
        CopyCase{"NoCopiesAsksNothingMoreOfThePrinter", 18, 3, 80, 0, -1, kPicture.size(), -3,
                 kPicture, kScreen},
        CopyCase{"OneCopyFindsTheRefusal", 18, 3, 80, 1, -1, kPicture.size(), -7, kPicture,
                 kScreen}),
    [](const auto& info) { return std::string(info.param.Name); });
// clang-format on

// A dot-matrix call on the PCL routine hands it type, option, margin, feeds
// and colour passes: the passes (0) arrive as its copy count.
TEST_F(PclDumpTest, ADotMatrixCallReachesTheCopyCountAfterThePicture) {
    printdump::SelectPclDump();
    EXPECT_EQ(printdump::ScreenDump(printdump::kEpson, 1, 0, 0, 1, 1, 0), -3);
    // PclDump(0, 1, 0, 0, 0): group G option 0, 300 dpi, no margin or top
    // rows, every row once; no form feed follows a failed copy.
    Bytes expected;
    Append(expected, "\x1b*t300R");
    for (int y = 0; y < 480; ++y) Append(expected, RasterRow({}));
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(Reads(), kScreen);
}

TEST_F(PclDumpTest, GreysAlternateByRowWhereTheTableSaysSo) {
    // Group G option 2: 4 pixels to a byte, 120 bytes, 300 dpi, A = 1, rows
    // twice.  Colour 3 is 2 on even rows (m/3) and 1 on odd rows (m).
    Fill(0);
    Set(0, 0, 3);
    Set(0, 1, 3);
    Set(1, 2, 2);
    Set(3, 3, 1);
    Set(479, 4, 1);
    Set(480, 5, 15);  // beyond the 480 pixels this option reads
    Bytes expected;
    Append(expected, "\x1b*t300R");
    const Bytes rows[] = {{0x40}, {0xC0}, {0x10}, {0x03}, Bytes(119, 0)};
    for (int y = 0; y < 480; ++y) {
        Bytes data;
        if (y < 5) data = rows[y];
        if (y == 4) data.push_back(0x03);
        for (int i = 0; i < 2; ++i) Append(expected, RasterRow(data));
    }
    Append(expected, Closing(1, true));
    EXPECT_EQ(printdump::PclDump(2, 0, 0, 1, 1), 0);
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(Reads(), 480 * 480);
}

TEST_F(PclDumpTest, FourBitPixelsAndTheMonochromeRule) {
    // Group A option 3: 2 pixels to a byte (0xF0, 0x0F), 160 bytes.
    graphics::State().CurrentMode = 13;
    Set(0, 0, 1);  // 0xF0
    Set(1, 0, 2);  // 0x0F / 3 = 0x05
    Set(2, 0, 3);  // 2 x 0xF0 / 15 = 0x20
    Set(3, 0, 3);  // 0x02
    EXPECT_EQ(printdump::PclDump(3, 0, 0, 0, 1), 0);
    Bytes first;
    Append(first, "\x1b*t300R");
    for (int i = 0; i < 5; ++i) Append(first, RasterRow({0xF5, 0x22}));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), Sent().begin()));

    // Mode 15, group D option 1: colour 3 is 15 (m) on even rows and 12
    // (m/3) on odd ones; other colours stay as they are, so 4 prints nothing.
    Printer().Received.clear();
    graphics::State().CurrentMode = 15;
    Fill(0);
    Set(0, 0, 3);
    Set(0, 1, 3);
    Set(0, 2, 4);
    Set(0, 3, 2);
    EXPECT_EQ(printdump::PclDump(1, 0, 0, 0, 1), 0);
    Bytes expected;
    Append(expected, "\x1b*t300R");
    const Bytes rows[] = {{0xC0}, {0x40}, {}, {0x40}};
    for (int y = 0; y < 350; ++y)
        for (int i = 0; i < 3; ++i) Append(expected, RasterRow(y < 4 ? rows[y] : Bytes{}));
    Append(expected, Closing(1, false));
    EXPECT_EQ(Sent(), expected);
}

TEST_F(PclDumpTest, AByteNotDeliveredEndsTheDumpAtOnce) {
    for (size_t limit : {size_t{0}, size_t{3}, size_t{5000}}) {
        SCOPED_TRACE(limit);
        Printer().Received.clear();
        Printer().AcceptLimit = limit;
        printdump::SelectPclDump();
        EXPECT_EQ(printdump::ScreenDump(3, 3, 80, 20, 1, 1, 0), -7);
        EXPECT_EQ(Sent().size(), limit);
    }
    EXPECT_LT(Reads(), 640 * 480);
}

}  // namespace
