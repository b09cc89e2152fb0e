// The dump tables written out row by row as the printer manuals of this
// program give them, so a single wrong number in a row, or a mode in the
// wrong group, shows: the dot-matrix and PCL configurations, the groups of
// video modes they are chosen by, the mode-15 grey rule and the colour
// digits of the colour passes.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "dump_fixture.h"
#include "graphics/state.h"
#include "printdump/dispatch.h"
#include "printdump/dot_matrix.h"
#include "printdump/pcl.h"

namespace {

using printdump_test::Append;
using printdump_test::Bytes;
using printdump_test::DumpTest;

// ------------------------------------------------------------ dot matrix

struct DotRow {
    char Group;
    int16_t Option;
    int16_t P, R, B;
    int M0, D;
    int16_t C, A;
    char G;
    int16_t T;
};

// Group, option, P, R, B, M0, D, C, A, G, T.
const DotRow kDotRows[] = {
    {'A', 0, 8, 200, 40, 0x80, 2, 3, 1, 'Z', 2},  {'A', 1, 8, 200, 40, 0x80, 2, 2, 1, 'L', 0},
    {'A', 2, 4, 200, 80, 0xC0, 4, 6, 0, 'Z', 4},  {'A', 3, 4, 200, 80, 0xC0, 4, 2, 0, 'K', 3},
    {'A', 4, 4, 200, 80, 0xC0, 4, 4, 0, 'L', 1},  {'A', 5, 2, 200, 160, 0xF0, 16, 9, 0, 'Z', 0},
    {'B', 0, 8, 200, 80, 0x80, 2, 4, 0, 'Z', 5},  {'B', 1, 8, 200, 80, 0x80, 2, 4, 0, 'L', 5},
    {'C', 0, 8, 350, 80, 0x80, 2, 2, 1, 'L', 0},  {'D', 0, 8, 348, 90, 0x80, 2, 1, 0, 'K', 0},
    {'E', 0, 8, 400, 80, 0x80, 2, 1, 0, 'L', 0},  {'E', 1, 8, 400, 80, 0x80, 2, 3, 1, 'Z', 2},
    {'E', 2, 8, 400, 80, 0x80, 2, 1, 0, 'K', 0},  {'E', 3, 8, 400, 80, 0x80, 2, 2, 1, 'L', 0},
    {'E', 4, 4, 400, 160, 0xC0, 4, 4, 1, 'Z', 1}, {'F', 0, 8, 480, 80, 0x80, 2, 3, 1, 'Z', 2},
    {'F', 1, 8, 480, 80, 0x80, 2, 1, 0, 'K', 0},  {'F', 2, 8, 480, 80, 0x80, 2, 2, 1, 'L', 0},
};

// The video modes of each group; every other mode cannot be dumped.
const std::map<char, std::vector<int16_t>> kDotGroups = {
    {'A', {4, 5, 13, 19, 30}}, {'B', {6, 14, 31, 65}},      {'C', {15, 16}}, {'D', {20}},
    {'E', {32, 64, 66}},       {'F', {17, 18, 25, 40, 80}},
};

// Every mode of every group gives exactly its group's rows, every option
// past them -1, and every mode in no group -2.
TEST(DotMatrixTable, EveryRowOfEveryGroup) {
    std::set<int16_t> dumpable;
    for (const auto& [group, modes] : kDotGroups) {
        for (int16_t mode : modes) {
            dumpable.insert(mode);
            int16_t offered = 0;
            for (const DotRow& row : kDotRows) {
                if (row.Group != group) continue;
                SCOPED_TRACE(::testing::Message()
                             << "mode " << mode << ", row " << group << row.Option);
                ++offered;
                printdump::DotMatrixConfig c{};
                ASSERT_EQ(printdump::FindDotMatrixConfig(mode, row.Option, c), 0);
                EXPECT_EQ(c.PixelsPerBand, row.P);
                EXPECT_EQ(c.Rows, row.R);
                EXPECT_EQ(c.Bands, row.B);
                EXPECT_EQ(c.FirstMask, row.M0);
                EXPECT_EQ(c.MaskDivisor, row.D);
                EXPECT_EQ(c.ColumnsPerPixel, row.C);
                EXPECT_EQ(c.Alternate, row.A);
                EXPECT_EQ(c.Command, row.G);
                EXPECT_EQ(c.Pattern, row.T);
            }
            printdump::DotMatrixConfig c{};
            EXPECT_EQ(printdump::FindDotMatrixConfig(mode, offered, c), -1) << mode;
            EXPECT_EQ(printdump::FindDotMatrixConfig(mode, -1, c), -1) << mode;
        }
    }
    for (int16_t mode = -1; mode <= 256; ++mode) {
        if (dumpable.count(mode) != 0) continue;
        printdump::DotMatrixConfig c{};
        EXPECT_EQ(printdump::FindDotMatrixConfig(mode, 0, c), -2) << mode;
    }
}

// ------------------------------------------------------------------- PCL

struct PclRow {
    char Group;
    int16_t Option;
    int16_t P, R, W;
    int M0, D;
    int16_t N, Res, A, O;
};

// Group, option, P, R, W, M0, D, N, Res, A, O.
const PclRow kPclRows[] = {
    {'A', 0, 4, 200, 80, 0xC0, 4, 2, 300, 1, 0},   {'A', 1, 4, 200, 80, 0xC0, 4, 3, 300, 1, 0},
    {'A', 2, 4, 200, 80, 0xC0, 4, 2, 150, 1, 0},   {'A', 3, 2, 200, 160, 0xF0, 16, 5, 300, 0, 0},
    {'A', 4, 2, 200, 160, 0xF0, 16, 6, 300, 0, 0}, {'A', 5, 4, 200, 80, 0xC0, 4, 3, 150, 1, 0},
    {'A', 6, 4, 200, 80, 0xC0, 4, 2, 100, 1, 0},   {'A', 7, 4, 200, 80, 0xC0, 4, 3, 100, 1, 0},
    {'B', 0, 8, 200, 80, 0x80, 2, 2, 300, 1, 0},   {'B', 1, 8, 200, 80, 0x80, 2, 3, 300, 1, 0},
    {'B', 2, 8, 200, 80, 0x80, 2, 2, 150, 1, 0},   {'B', 3, 8, 200, 80, 0x80, 2, 3, 150, 1, 0},
    {'B', 4, 8, 200, 80, 0x80, 2, 2, 100, 1, 0},   {'B', 5, 8, 200, 80, 0x80, 2, 3, 100, 1, 0},
    {'C', 0, 8, 200, 80, 0x80, 2, 2, 300, 0, 1},   {'C', 1, 8, 200, 80, 0x80, 2, 3, 300, 0, 1},
    {'C', 2, 4, 200, 160, 0xC0, 4, 4, 300, 1, 0},  {'C', 3, 4, 200, 160, 0xC0, 4, 5, 300, 1, 0},
    {'C', 4, 4, 200, 160, 0xC0, 4, 6, 300, 1, 0},  {'C', 5, 8, 200, 80, 0x80, 2, 2, 100, 1, 1},
    {'C', 6, 8, 200, 80, 0x80, 2, 3, 100, 1, 1},   {'D', 0, 8, 350, 80, 0x80, 2, 3, 300, 0, 1},
    {'D', 1, 4, 350, 160, 0xC0, 4, 3, 300, 1, 0},  {'D', 2, 4, 350, 160, 0xC0, 4, 4, 300, 1, 0},
    {'D', 3, 8, 350, 80, 0x80, 2, 1, 100, 1, 1},   {'E', 0, 8, 348, 90, 0x80, 2, 2, 300, 0, 0},
    {'E', 1, 8, 348, 90, 0x80, 2, 3, 300, 0, 0},   {'E', 2, 8, 348, 90, 0x80, 2, 2, 150, 0, 0},
    {'E', 3, 8, 348, 90, 0x80, 2, 3, 150, 0, 0},   {'E', 4, 8, 348, 90, 0x80, 2, 2, 100, 0, 0},
    {'F', 0, 8, 400, 80, 0x80, 2, 1, 300, 0, 1},   {'F', 1, 8, 400, 80, 0x80, 2, 1, 150, 0, 1},
    {'F', 2, 4, 400, 160, 0xC0, 4, 2, 300, 1, 0},  {'F', 3, 4, 400, 160, 0xC0, 4, 3, 300, 1, 0},
    {'F', 4, 8, 400, 80, 0x80, 2, 1, 100, 0, 1},   {'F', 5, 8, 400, 80, 0x80, 2, 2, 100, 0, 1},
    {'G', 0, 8, 480, 80, 0x80, 2, 1, 300, 0, 1},   {'G', 1, 8, 480, 80, 0x80, 2, 1, 150, 0, 1},
    {'G', 2, 4, 480, 120, 0xC0, 4, 2, 300, 1, 0},  {'G', 3, 8, 480, 80, 0x80, 2, 1, 100, 0, 1},
};

// The PCL groups split the 640 x 200 modes: the two-colour mode 6 has a
// group of its own.
const std::map<char, std::vector<int16_t>> kPclGroups = {
    {'A', {4, 5, 13, 19, 30}},
    {'B', {6}},
    {'C', {14, 31, 65}},
    {'D', {15, 16}},
    {'E', {20}},
    {'F', {32, 64, 66}},
    {'G', {17, 18, 25, 40, 80}},
};

TEST(PclTable, EveryRowOfEveryGroup) {
    std::set<int16_t> dumpable;
    for (const auto& [group, modes] : kPclGroups) {
        for (int16_t mode : modes) {
            dumpable.insert(mode);
            int16_t offered = 0;
            for (const PclRow& row : kPclRows) {
                if (row.Group != group) continue;
                SCOPED_TRACE(::testing::Message()
                             << "mode " << mode << ", row " << group << row.Option);
                ++offered;
                printdump::PclConfig c{};
                ASSERT_EQ(printdump::FindPclConfig(mode, row.Option, c), 0);
                EXPECT_EQ(c.PixelsPerByte, row.P);
                EXPECT_EQ(c.Rows, row.R);
                EXPECT_EQ(c.BytesPerRow, row.W);
                EXPECT_EQ(c.FirstMask, row.M0);
                EXPECT_EQ(c.MaskDivisor, row.D);
                EXPECT_EQ(c.Repeats, row.N);
                EXPECT_EQ(c.Resolution, row.Res);
                EXPECT_EQ(c.Alternate, row.A);
                EXPECT_EQ(c.OneLevel, row.O);
            }
            printdump::PclConfig c{};
            EXPECT_EQ(printdump::FindPclConfig(mode, offered, c), -1) << mode;
            EXPECT_EQ(printdump::FindPclConfig(mode, -1, c), -1) << mode;
        }
    }
    for (int16_t mode = -1; mode <= 256; ++mode) {
        if (dumpable.count(mode) != 0) continue;
        printdump::PclConfig c{};
        EXPECT_EQ(printdump::FindPclConfig(mode, 0, c), -2) << mode;
    }
}

// ------------------------------------------------- what the dumps send

using DotMatrixGreyTest = DumpTest;

// Group C option 0 (double density, two columns a pixel, A = 1) prints the
// bottom row of band 0 in columns 0 and 1.  In mode 15 colour 3 becomes 15
// (m, -) on even x and 12 (m, m) on odd x, and no other colour alternates;
// in mode 16 colour 3 is the lightest grey (-, m) and colour 2 alternates
// between 1 (m, m) on even x and 3 (-, m) on odd x.
TEST_F(DotMatrixGreyTest, ModeFifteenTurnsColourThreeIntoTwoGreys) {
    struct Case {
        const char* Name;
        int16_t Mode;
        uint8_t First, Second;  // print columns 0 and 1 of line 0
    };
    // Pixels x = 0 to 5 of the bottom row: 3, 3, 2, 2, 1, 1 (pins 80h to 04h).
    const uint8_t colours[] = {3, 3, 2, 2, 1, 1};
    const Case cases[] = {
        {"mode 15", 15, 0x80 | 0x40 | 0x20 | 0x10 | 0x08 | 0x04, 0x40 | 0x08 | 0x04},
        {"mode 16", 16, 0x20 | 0x08 | 0x04, 0x80 | 0x40 | 0x20 | 0x10 | 0x08 | 0x04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Printer().Received.clear();
        Fill(0);
        for (int x = 0; x < 6; ++x) Set(x, 349, colours[x]);
        graphics::State().CurrentMode = c.Mode;
        ASSERT_EQ(printdump::DotMatrixDump(printdump::kEpson, 0, 0, 0, 0), 0);
        Bytes expected = {27, 'A', 8};
        for (int b = 0; b < 80; ++b) {
            Bytes columns(700, 0);
            if (b == 0) {
                columns[0] = c.First;
                columns[1] = c.Second;
            }
            Append(expected, {27, 'L', 700 % 256, 700 / 256});
            Append(expected, columns);
            Append(expected, {13, 10, 13});
        }
        EXPECT_EQ(Sent(), expected);
    }
}

using ColourPassTest = DumpTest;

// Seven passes: colour v goes to pass v - 1, and each pass is announced by
// its colour digit, 0 1 2 4 3 5 6 for passes 0 to 6; black (0) is selected
// again at the end.
TEST_F(ColourPassTest, SevenPassesAndTheirColourDigits) {
    const char digits[] = "0124356";
    for (int v = 1; v <= 7; ++v) Set(v - 1, 479, static_cast<uint8_t>(v));
    ASSERT_EQ(printdump::DotMatrixDump(printdump::kEpson, 1, 0, 0, 7), 0);
    Bytes expected = {27, 'A', 8};
    for (int s = 0; s < 7; ++s) {
        // Only the bottom row (column 0) holds a dot of this pass.
        Append(expected, {27, 'r', digits[s], 27, 'K', 1, 0, 0x80 >> s, 13});
    }
    Append(expected, {10, 13});
    for (int b = 1; b < 80; ++b) Append(expected, {10, 13});
    Append(expected, {27, 'r', '0'});
    EXPECT_EQ(Sent(), expected);
}

// A colour dump never mixes greys: the alternation flag of the row is off,
// so colour 2 at an odd x stays in pass 1 (it would become 3 and go to pass
// 2), and in mode 15 colour 3 stays colour 3 (pass 2).  Three passes, each
// pixel printed as value 1 of pattern 0 with two columns: m, m.
TEST_F(ColourPassTest, ColourDumpsTurnTheAlternationOff) {
    struct Case {
        const char* Name;
        int16_t Mode, Option, Rows;
        int X;
        uint8_t Colour;
        int Pass;
    };
    const Case cases[] = {
        {"640 x 480, double density", 18, 2, 480, 1, 2, 1},
        {"mode 15", 15, 0, 350, 0, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Printer().Received.clear();
        Fill(0);
        Set(c.X, c.Rows - 1, c.Colour);
        graphics::State().CurrentMode = c.Mode;
        ASSERT_EQ(printdump::DotMatrixDump(printdump::kEpson, c.Option, 0, 0, 3), 0);
        Bytes expected = {27, 'A', 8};
        for (int s = 0; s < 3; ++s) {
            Append(expected, {27, 'r', "012"[s], 27, 'L'});
            if (s == c.Pass) {
                Append(expected, {2, 0, 0x80 >> c.X, 0x80 >> c.X, 13});
            } else {
                Append(expected, {0, 0, 13});
            }
        }
        Append(expected, {10, 13});
        for (int b = 1; b < 80; ++b) Append(expected, {10, 13});
        Append(expected, {27, 'r', '0'});
        EXPECT_EQ(Sent(), expected);
    }
}

}  // namespace
