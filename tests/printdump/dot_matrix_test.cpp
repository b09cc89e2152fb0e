#include "printdump/dot_matrix.h"

#include <gtest/gtest.h>

#include "dump_fixture.h"
#include "printdump/dispatch.h"

namespace {

using printdump_test::Append;
using printdump_test::Bytes;
using printdump_test::DumpTest;
using printdump_test::kEscKey;

// One printed line of a black dump: ESC G n1 n2, the columns, CR, (IBM:
// ESC 2), LF CR.
Bytes Line(const Bytes& columns, bool ibm, char command = 'K') {
    Bytes b;
    // The column count goes out low byte first: 480 columns give 224 and 1, since 224 + 1 * 256 =
    // 480.
    Append(b, {27, command, static_cast<int>(columns.size() % 256),
               static_cast<int>(columns.size() / 256)});
    Append(b, columns);
    Append(b, {13});
    if (ibm) Append(b, {27, 50});
    Append(b, {10, 13});
    return b;
}

Bytes Start() {
    return {27, 65, 8};
}

Bytes Finish(bool ibm) {
    // Only the IBM type ends with bytes of its own; an Epson dump stops after the CR of its last
    // line.
    if (ibm) return {27, 65, 12, 27, 50};
    return {};
}

// The program's dump of a screen whose non-black pixels are `dots`: line b,
// column k has bit 7 - j for the pixel (8b + j, 479 - k).
Bytes ProgramDump(bool ibm, const std::vector<std::pair<int, int>>& dots, bool formFeed = true) {
    std::vector<Bytes> lines(80, Bytes(480, 0));
    for (auto [x, y] : dots) lines[x / 8][479 - y] |= static_cast<uint8_t>(0x80 >> (x % 8));
    Bytes b = Start();
    for (const Bytes& l : lines) Append(b, Line(l, ibm));
    Append(b, Finish(ibm));
    if (formFeed) Append(b, {12});
    return b;
}

using DotMatrixDumpTest = DumpTest;

TEST_F(DotMatrixDumpTest, BlackScreenPrintsEightyLinesOf480ZeroBytes) {
    for (int16_t type : {printdump::kEpson, printdump::kIbmGraphics}) {
        SCOPED_TRACE(type);
        Printer().Received.clear();
        printdump::SelectDotMatrixDump();
        EXPECT_EQ(printdump::ScreenDump(type, 1, 0, 0, 1, 1, 0), 0);
        EXPECT_EQ(Sent(), ProgramDump(type == 1, {}));
    }
    // The read count runs on over both printer types, so this is one read of each pixel per dump
    // and none repeated.
    EXPECT_EQ(Reads(), 2 * 640 * 480);
}

TEST_F(DotMatrixDumpTest, CornerPixelsLandOnTheirPinsAndColumns) {
    struct Case {
        const char* Name;
        int X, Y;
        uint8_t Colour;
        int Line, Column;
        uint8_t Bits;
    };
    // Colours 4, 8 and 12 are multiples of 4, so their low two bits are 0 as for black; they must
    // still print a dot.
    const Case cases[] = {
        {"bottom left", 0, 479, 15, 0, 0, 0x80},     {"top left", 0, 0, 15, 0, 479, 0x80},
        {"bottom right", 639, 479, 15, 79, 0, 0x01}, {"colour 4", 10, 100, 4, 1, 379, 0x20},
        {"colour 8", 10, 100, 8, 1, 379, 0x20},      {"colour 12", 10, 100, 12, 1, 379, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Printer().Received.clear();
        Fill(0);
        Set(c.X, c.Y, c.Colour);
        EXPECT_EQ(printdump::DotMatrixDump(printdump::kEpson, 1, 0, 0, 0), 0);
        const Bytes& sent = Sent();
        // 3 bytes of line spacing, then lines of 4 + 480 + 1 + 2 bytes.
        const size_t at = 3 + static_cast<size_t>(c.Line) * 487 + 4 + c.Column;
        // Stops the case before indexing past a stream that came out too short. For pixel (10,
        // 100) the offset is 3 + 487 + 4 + 379 = 873.
        ASSERT_GT(sent.size(), at);
        EXPECT_EQ(sent[at], c.Bits);
        EXPECT_EQ(Sent(), ProgramDump(false, {{c.X, c.Y}}, false));
    }
}

TEST_F(DotMatrixDumpTest, EscInTheMiddleOfABandDropsItAndStillFinishesTheIbmPrinter) {
    Set(20, 479, 1);  // band 2, printed
    Set(28, 479, 1);  // band 3, where the key comes
    // Band 3 covers x = 24 to 31, so the key arrives at the fourth pixel of a row halfway up the
    // band. The dot at (28, 479) has been read by then but must not reach the printer.
    KeyAt(27, 240, kEscKey);
    printdump::SelectDotMatrixDump();
    EXPECT_EQ(printdump::ScreenDump(printdump::kIbmGraphics, 1, 0, 0, 1, 1, 0), -5);
    Bytes expected = Start();
    for (int b = 0; b < 3; ++b) {
        Bytes columns(480, 0);
        // x = 20 is the fifth pixel of band 2 (x = 16 to 23), so its pin is 80h >> 4 = 08h.
        if (b == 2) columns[0] = 0x08;
        Append(expected, Line(columns, true));
    }
    Append(expected, Finish(true));
    Append(expected, {12});
    EXPECT_EQ(Sent(), expected);
    // Three whole bands, then rows 479 to 241 of band 3 (239 rows of 8 pixels), then x = 24 to 27
    // of row 240: 11520 + 1912 + 4 = 13436 reads. The dump therefore has to notice the key right
    // after the pixel that brought it, not at the end of the row or band.
    EXPECT_EQ(Reads(), 3 * 8 * 480 + 8 * 239 + 4);
}

TEST_F(DotMatrixDumpTest, ThreeCopiesWithEscInTheSecond) {
    Set(0, 479, 9);
    // The pixel of the second copy's band 1, row 0 is read for the second
    // time there.
    KeyAt(8, 0, kEscKey, 2);
    printdump::SelectDotMatrixDump();
    // Esc ends only the second copy, and the result is 0 because the third one runs to its end.
    EXPECT_EQ(printdump::ScreenDump(printdump::kEpson, 1, 0, 0, 1, 3, 0), 0);
    const Bytes full = ProgramDump(false, {{0, 479}});
    // Row 0 is the last row of a band, so band 1 is almost fully read when Esc comes, yet only
    // band 0 is printed. The form feed still follows, which lets the third copy start on a new
    // page.
    Bytes cut = Start();
    Bytes first(480, 0);
    first[0] = 0x80;
    Append(cut, Line(first, false));
    Append(cut, {12});
    Bytes expected = full;
    Append(expected, cut);
    Append(expected, full);
    EXPECT_EQ(Sent(), expected);
}

// The form feed's delivery is not looked at: a printer that refuses it
// still gets every copy.  (Epson: the IBM dump's own ESC A 12 would be
// refused too.)
TEST_F(DotMatrixDumpTest, ARefusedFormFeedStillPrintsEveryCopy) {
    Set(0, 479, 9);
    Printer().RefusedByte = 12;
    printdump::SelectDotMatrixDump();
    EXPECT_EQ(printdump::ScreenDump(printdump::kEpson, 1, 0, 0, 1, 2, 0), 0);
    Bytes two = ProgramDump(false, {{0, 479}}, false);
    Append(two, ProgramDump(false, {{0, 479}}, false));
    EXPECT_EQ(Sent(), two);
    EXPECT_EQ(Printer().Refused, (Bytes{12, 12}));
    EXPECT_EQ(Reads(), 2 * 640 * 480);
}

TEST_F(DotMatrixDumpTest, CopiesFeedsAndMarginsFromTheDispatcher) {
    // No form feed flag: the copies follow each other without one.
    printdump::SelectDotMatrixDump();
    EXPECT_EQ(printdump::ScreenDump(printdump::kEpson, 1, 0, 0, 0, 2, 0), 0);
    Bytes two = ProgramDump(false, {}, false);
    Append(two, ProgramDump(false, {}, false));
    EXPECT_EQ(Sent(), two);

    // Option 0 (quadruple density, three columns a pixel) with a margin and
    // line feeds.
    Printer().Received.clear();
    Set(0, 479, 1);
    EXPECT_EQ(printdump::ScreenDump(printdump::kEpson, 0, 5, 2, 0, 1, 0), 0);
    Bytes expected = Start();
    // The two line feeds come once, after the line spacing and before the first line, each as LF
    // CR.
    Append(expected, {10, 13, 10, 13});
    for (int b = 0; b < 80; ++b) {
        // The margin is sent as empty columns in front of the picture and is part of the count: 5
        // + 480 * 3 = 1445, sent as 165 and 5.
        Bytes columns(5 + 1440, 0);
        if (b == 0) columns[5] = columns[6] = columns[7] = 0x80;
        Append(expected, Line(columns, false, 'Z'));
    }
    EXPECT_EQ(Sent(), expected);
}

TEST_F(DotMatrixDumpTest, RefusedCallsSendNothing) {
    struct Case {
        const char* Name;
        int16_t Mode, Type, Option, Margin, Copies, Colours;
        int16_t Result;
    };
    // The order of the checks shows where two things are wrong at once: type 2 with no copies
    // gives -3, not -6. In mode 18 option 1 fills the print line with its 480 columns, so even a
    // margin of 1 is refused.
    const Case cases[] = {
        {"no copies", 18, 0, 1, 0, 0, 0, -3},
        {"100 copies", 18, 1, 1, 0, 100, 0, -3},
        {"copies before the type", 18, 2, 1, 0, 0, 0, -3},
        {"text mode", 3, 0, 1, 0, 1, 0, -2},
        {"option not offered", 18, 0, 3, 0, 1, 0, -1},
        {"margin past the line", 18, 0, 1, 1, 1, 0, -1},
        {"negative margin", 18, 1, 1, -1, 1, 0, -1},
        {"double density margin", 18, 0, 2, 1, 1, 0, -1},
        {"eight colour passes", 18, 0, 1, 0, 1, 8, -1},
        {"printer type 2", 18, 2, 1, 0, 1, 0, -6},
        {"negative printer type", 18, -1, 1, 0, 1, 0, -6},
        {"printer type 4", 18, 4, 1, 0, 1, 0, -6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        graphics::State().CurrentMode = c.Mode;
        printdump::SelectDotMatrixDump();
        EXPECT_EQ(printdump::ScreenDump(c.Type, c.Option, c.Margin, 0, 1, c.Copies, c.Colours),
                  c.Result);
        // Neither the printer's list nor the read count is reset between cases, so one stray byte
        // or read would fail this and every later case.
        EXPECT_TRUE(Sent().empty());
        EXPECT_EQ(Reads(), 0);
    }
    // Nothing selected yet: no routine to call.
    graphics::State().Table.ScreenDumpRoutine = nullptr;
    // A mode that can be dumped, so that -6 can only come from the empty slot.
    graphics::State().CurrentMode = 18;
    EXPECT_EQ(printdump::ScreenDump(0, 1, 0, 0, 1, 1, 0), -6);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(DotMatrixDumpTest, AFailedDeliveryEndsTheCopiesWithoutAFormFeed) {
    // An IBM line is 4 + 480 + 1 + 2 + 2 = 489 bytes, so two lines end at 3 + 978 = 981 and
    // delivery fails 19 bytes into the third.
    Printer().AcceptLimit = 1000;
    printdump::SelectDotMatrixDump();
    EXPECT_EQ(printdump::ScreenDump(printdump::kIbmGraphics, 1, 0, 0, 1, 3, 0), -7);
    EXPECT_EQ(Sent().size(), 1000u);
    // Fewer reads than a single copy needs: the failed copy is abandoned early and no further copy
    // is read through.
    EXPECT_LT(Reads(), 640 * 480);
    const Bytes whole = ProgramDump(true, {});
    EXPECT_EQ(Sent(), Bytes(whole.begin(), whole.begin() + 1000));
}

// Group A option 1: 320 x 200 in double density, two columns a pixel, A = 1.
TEST_F(DotMatrixDumpTest, LowResolutionPatternsAndTheAlternatingGrey) {
    graphics::State().CurrentMode = 13;
    for (int x = 0; x < 8; ++x) Set(x, 199, 2);  // even x as 1: m, m; odd x as 3: -, m
    Set(0, 198, 1);
    Set(1, 198, 3);  // 3: -, m
    Set(2, 198, 4);  // 0 after AND 3, printed as 1
    EXPECT_EQ(printdump::DotMatrixDump(printdump::kEpson, 1, 0, 0, 0), 0);
    Bytes expected = Start();
    for (int b = 0; b < 40; ++b) {
        Bytes columns(400, 0);
        if (b == 0) {
            // In row 199 the even x print in both columns and the odd x only in the second, so
            // column 0 gets the pins of x = 0, 2, 4, 6 (AAh) and column 1 gets all eight.
            columns[0] = 0xAA;
            columns[1] = 0xFF;
            // Row 198 fills columns 2 and 3. Colours 1 and 4 at x = 0 and 2 print in both, and
            // colour 3 at x = 1 adds its pin 40h to the second only.
            columns[2] = 0x80 | 0x20;
            columns[3] = 0xC0 | 0x20;
        }
        Append(expected, Line(columns, false, 'L'));
    }
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(Reads(), 320 * 200);
}

// Every dot pattern, for a two-pin and a one-pin mask.
TEST(DotPattern, TheTable) {
    struct Case {
        int16_t Pattern, Columns, Value;
        uint8_t Mask;
        Bytes Dots;
    };
    // Lighter values leave columns empty or split the mask into alternate pins: F0h becomes 50h
    // (AND 55h) in one column and A0h (AND AAh) in another. Values without a pattern, such as 0
    // and 4 in pattern 5, add no dots but still count as success.
    const Case cases[] = {
        {0, 1, 1, 0x80, {0x80}},
        {0, 1, 3, 0x01, {0x01}},
        {0, 2, 1, 0x80, {0x80, 0x80}},
        {0, 2, 2, 0x80, {0x80, 0}},
        {0, 2, 3, 0x80, {0, 0x80}},
        {0, 2, 12, 0x80, {0x80, 0x80}},
        {0, 2, 15, 0x80, {0x80, 0}},
        {0, 9, 1, 0xF0, Bytes(9, 0xF0)},
        {0, 9, 2, 0xF0, {0x50, 0, 0xA0, 0, 0x50, 0, 0xA0, 0, 0x50}},
        {0, 9, 3, 0x0F, {0, 0, 0x05, 0, 0, 0x0A, 0, 0, 0x05}},
        {1, 4, 1, 0xC0, {0xC0, 0xC0, 0xC0, 0xC0}},
        {1, 4, 2, 0xC0, {0x40, 0x80, 0x40, 0x80}},
        {1, 4, 3, 0x30, {0, 0x10, 0, 0x20}},
        {2, 3, 1, 0x80, {0x80, 0x80, 0x80}},
        {2, 3, 2, 0x80, {0x80, 0, 0x80}},
        {2, 3, 3, 0x80, {0, 0x80, 0}},
        {3, 2, 1, 0x0C, {0x0C, 0x0C}},
        {3, 2, 2, 0x0C, {0x0C, 0}},
        {3, 2, 3, 0x03, {0x01, 0x02}},
        {4, 6, 1, 0xC0, Bytes(6, 0xC0)},
        {4, 6, 2, 0xC0, Bytes(6, 0x40)},
        {4, 6, 3, 0xC0, {0, 0x40, 0, 0x80, 0, 0x40}},
        {5, 4, 1, 0x80, {0x80, 0x80, 0x80, 0x80}},
        {5, 4, 2, 0x80, {0, 0x80, 0, 0x80}},
        {5, 4, 3, 0x80, {0x80, 0, 0, 0x80}},
        {5, 4, 0, 0x80, {0, 0, 0, 0}},
        {5, 4, 4, 0x80, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Pattern << "/" << c.Columns << " v" << c.Value);
        Bytes columns(c.Dots.size(), 0);
        EXPECT_TRUE(
            printdump::AddDotPattern(c.Pattern, c.Columns, c.Value, c.Mask, columns.data()));
        EXPECT_EQ(columns, c.Dots);
    }
    uint8_t none[4] = {};
    // Pattern 1 is defined for four columns; asked for two, it is refused.
    EXPECT_FALSE(printdump::AddDotPattern(1, 2, 1, 0x80, none));
}

// Every row of the table points at a pattern that exists, and fits its line.
TEST(DotMatrixConfig, EveryModeGroupAndOption) {
    struct Case {
        int16_t Mode;
        int16_t Options;  // offered: 0 to options - 1
        int16_t Width, Rows;
    };
    const Case cases[] = {
        {4, 6, 320, 200},  {5, 6, 320, 200},  {13, 6, 320, 200}, {19, 6, 320, 200},
        {30, 6, 320, 200}, {6, 2, 640, 200},  {14, 2, 640, 200}, {31, 2, 640, 200},
        {65, 2, 640, 200}, {15, 1, 640, 350}, {16, 1, 640, 350}, {20, 1, 720, 348},
        {32, 5, 640, 400}, {64, 5, 640, 400}, {66, 5, 640, 400}, {17, 3, 640, 480},
        {18, 3, 640, 480}, {25, 3, 640, 480}, {40, 3, 640, 480}, {80, 3, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        for (int16_t option = 0; option < c.Options; ++option) {
            printdump::DotMatrixConfig config{};
            ASSERT_EQ(printdump::FindDotMatrixConfig(c.Mode, option, config), 0);
            EXPECT_EQ(config.Bands * config.PixelsPerBand, c.Width);
            EXPECT_EQ(config.Rows, c.Rows);
            EXPECT_LE(config.Rows * config.ColumnsPerPixel, printdump::LineLength(config.Command));
            // Room for the widest pixel, which is nine columns in the last option of the 320 x 200
            // modes.
            uint8_t columns[16] = {};
            EXPECT_TRUE(
                printdump::AddDotPattern(config.Pattern, config.ColumnsPerPixel, 1, 0x80, columns));
        }
        printdump::DotMatrixConfig config{};
        // Options count from 0, so the number offered is itself the first option refused. -1 means
        // a bad option in a mode that can be dumped, -2 a mode that cannot be dumped at all.
        EXPECT_EQ(printdump::FindDotMatrixConfig(c.Mode, c.Options, config), -1);
    }
    printdump::DotMatrixConfig config{};
    for (int16_t mode : {0, 3, 7, 67, 141})
        EXPECT_EQ(printdump::FindDotMatrixConfig(mode, 0, config), -2);
}

TEST_F(DotMatrixDumpTest, ColourPassesSendEachColourInItsOwnPass) {
    // Three passes: value v goes to pass v - 1.  Colour 5 is 5 mod 4 = 1 and
    // colour 4 is 4 mod 4 = 0 raised to 1, both in the first pass; colour 2
    // in the second, colour 3 in the third.
    Set(0, 479, 5);
    // Row 478 is column 1, which makes the first pass two columns long; row 470 is column 9 and
    // makes the second ten.
    Set(1, 478, 4);
    Set(2, 470, 2);
    Set(8, 300, 3);
    EXPECT_EQ(printdump::DotMatrixDump(printdump::kIbmGraphics, 1, 0, 0, 3), 0);
    Bytes expected = Start();
    // Band 0: each pass as long as its last row with a dot; an empty pass
    // is still sent, with no columns.
    Append(expected, {27, 'r', '0', 27, 'K', 2, 0, 0x80, 0x40, 13});
    Append(expected, {27, 'r', '1', 27, 'K', 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 13});
    Append(expected, {27, 'r', '2', 27, 'K', 0, 0, 13});
    // Each pass ends in a bare CR, so the passes of a band print over one another; the paper moves
    // once, after the last of them.
    Append(expected, {27, 50, 10, 13});
    // Row 300 is column 479 - 300 = 179, so this pass needs 180 columns, and x = 8 is the first
    // pin of band 1.
    Bytes third(180, 0);
    third[179] = 0x80;
    Append(expected, {27, 'r', '0', 27, 'K', 0, 0, 13});
    Append(expected, {27, 'r', '1', 27, 'K', 0, 0, 13});
    Append(expected, {27, 'r', '2', 27, 'K', 180, 0});
    Append(expected, third);
    Append(expected, {13, 27, 50, 10, 13});
    for (int b = 2; b < 80; ++b) Append(expected, {10, 13});  // no colour dot: LF CR only
    // Colour 0 is selected again before the usual IBM ending; no form feed follows, as the routine
    // was called without the dispatcher.
    Append(expected, {27, 'r', '0'});
    Append(expected, Finish(true));
    EXPECT_EQ(Sent(), expected);
}

}  // namespace
