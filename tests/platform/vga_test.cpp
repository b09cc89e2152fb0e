/*
 * Drives an emulated PC's video hardware the way a DOS program would, through INT 10h, port writes
 * and segment:offset memory, then compares the resulting planes, latches, registers, cursor and
 * frames with values worked out by hand. The VgaTest cases start from a machine in mode 12h and
 * look into the adapter directly, so checking a result does not disturb the state under test.
 * Later cases build their own machine and cover the PGC FIFO, far calls into adapter ROM, the
 * Hercules and bank ports, and the trace. Register and plane state carries over between steps
 * within a test, so the order of calls often matters.
 */
#include "platform/vga.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "interrupt_call.h"
#include "platform/machine.h"
#include "platform/pgc.h"
#include "platform/rom_area.h"
#include "platform/rom_fonts.h"
#include "platform/vega.h"

namespace {

using platform::CpuRegisters;
using Planes = std::array<uint8_t, 4>;

using platform_test::Video;

// The index has to go out before the data, because the data port stores into whichever register
// was selected last. The write goes to platform::Pc(), so the machine under test must be the
// current one.
void Sequencer(uint8_t index, uint8_t value) {
    platform::Pc().Out(0x3C4, index);
    platform::Pc().Out(0x3C5, value);
}

// Same index-then-data order as Sequencer, on ports 3CEh and 3CFh. The index stays selected
// afterwards.
void GraphicsController(uint8_t index, uint8_t value) {
    platform::Pc().Out(0x3CE, index);
    platform::Pc().Out(0x3CF, value);
}

// Gives each test a fresh machine already in mode 12h: 640x480, 16 colours, four planes, 80 bytes
// to a row.
class VgaTest : public ::testing::Test {
  protected:
    VgaTest() : Vga(*Pc->VgaAdapter()) { Video(0x0012); }
    // Reads the planes through PlaneByte and not through memory at A000h, because a memory read
    // would reload the latches that the tests go on to check.
    Planes PlanesAt(uint16_t offset) const {
        Planes out;
        for (int p = 0; p < 4; ++p) out[static_cast<size_t>(p)] = Vga.PlaneByte(p, offset);
        return out;
    }
    // Stores past the write path, so Map Mask, Bit Mask and write mode have no say in what lands
    // in the planes.
    void SetPlanes(uint16_t offset, const Planes& bytes) {
        for (int p = 0; p < 4; ++p) Vga.PlaneByte(p, offset) = bytes[static_cast<size_t>(p)];
    }

    // Must stay declared ahead of Vga: members are initialised in declaration order, and Vga is
    // bound to the adapter this machine owns.
    platform::ScopedMachine Pc;
    platform::Vga& Vga;
};

// Runs one CPU write per case with known latches and registers, and compares all four planes.
// Set/reset or the rotated byte goes through the function with the latch, then Bit Mask picks
// between that result and the latch, and Map Mask picks the planes stored.
TEST_F(VgaTest, WritePathRotatesSetsResetsAppliesTheFunctionAndTheBitMask) {
    struct Case {
        const char* Name;
        Planes Latch;
        uint8_t Cpu, BitMask, MapMask, RotateFunction, EnableSetReset, SetReset, WriteMode;
        Planes Written;
    };
    // The four planes differ in both nibbles, so a function that mixes up planes or ignores the
    // latch gives a visibly wrong byte.
    const Planes latch = {0xF0, 0x0F, 0xFF, 0x00};
    // RotateFunction holds the rotate count in bits 0-2 and the function in bits 3-4. 19h is thus
    // XOR after a rotate by 1: 02h becomes 01h, and F0h XOR 01h is F1h. In the write mode 3 case
    // the mask is 3Ch AND FFh = 3Ch; plane 1 has its set/reset bit on, so it keeps 03h of latch
    // 0Fh and gains 3Ch, giving 3Fh, while plane 0 just loses those bits: F0h becomes C0h.
    const Case cases[] = {
        {"replace everywhere", latch, 0xAB, 0xFF, 0x0F, 0x00, 0, 0, 0, {0xAB, 0xAB, 0xAB, 0xAB}},
        {"clear one bit, rest from latch",
         latch,
         0x00,
         0x10,
         0x0F,
         0x00,
         0,
         0,
         0,
         {0xE0, 0x0F, 0xEF, 0x00}},
        {"set one bit in planes 0 and 2",
         latch,
         0xFF,
         0x01,
         0x05,
         0x00,
         0,
         0,
         0,
         {0xF1, 0x0F, 0xFF, 0x00}},
        {"AND", latch, 0x3C, 0xFF, 0x0F, 0x08, 0, 0, 0, {0x30, 0x0C, 0x3C, 0x00}},
        {"OR", latch, 0x3C, 0xFF, 0x0F, 0x10, 0, 0, 0, {0xFC, 0x3F, 0xFF, 0x3C}},
        {"XOR under a mask", latch, 0xFF, 0x0F, 0x0F, 0x18, 0, 0, 0, {0xFF, 0x00, 0xF0, 0x0F}},
        {"rotate right by 3", latch, 0x01, 0xFF, 0x0F, 0x03, 0, 0, 0, {0x20, 0x20, 0x20, 0x20}},
        {"XOR after rotate by 1", latch, 0x02, 0xFF, 0x0F, 0x19, 0, 0, 0, {0xF1, 0x0E, 0xFE, 0x01}},
        {"set/reset in every plane",
         latch,
         0x00,
         0xFF,
         0x0F,
         0x00,
         0x0F,
         0x05,
         0,
         {0xFF, 0x00, 0xFF, 0x00}},
        {"set/reset in planes 0 and 1 only",
         latch,
         0xAA,
         0xFF,
         0x0F,
         0x00,
         0x03,
         0x01,
         0,
         {0xFF, 0x00, 0xAA, 0xAA}},
        {"Map Mask 0 stores nothing", latch, 0xAA, 0xFF, 0x00, 0x00, 0, 0, 0, latch},
        {"write mode 1 copies the latches", latch, 0x00, 0x00, 0x0F, 0x00, 0, 0, 1, latch},
        {"write mode 2 spreads the colour",
         latch,
         0x05,
         0xF0,
         0x0F,
         0x00,
         0,
         0,
         2,
         {0xF0, 0x0F, 0xFF, 0x00}},
        {"write mode 3: set/reset under mask AND byte",
         latch,
         0xFF,
         0x3C,
         0x0F,
         0x00,
         0,
         0x0A,
         3,
         {0xC0, 0x3F, 0xC3, 0x3C}},
    };
    for (const Case& c : cases) {
        constexpr uint16_t kOffset = 1234;
        // Register values from the previous case are still in force here, but write mode, masks
        // and function do not affect a read in read mode 0.
        SetPlanes(kOffset, c.Latch);
        (void)Pc->ReadByte(0xA000, kOffset);           // loads the latches
        // Bits outside Bit Mask must come from the latch and not from memory. With 55h in memory
        // and something else in the latches, the two sources can be told apart.
        SetPlanes(kOffset, {0x55, 0x55, 0x55, 0x55});  // what the write replaces
        // Each case sets all six registers, since nothing resets the adapter between cases.
        Sequencer(2, c.MapMask);
        GraphicsController(0, c.SetReset);
        GraphicsController(1, c.EnableSetReset);
        GraphicsController(3, c.RotateFunction);
        GraphicsController(5, c.WriteMode);
        GraphicsController(8, c.BitMask);
        Pc->WriteByte(0xA000, kOffset, c.Cpu);
        // Planes outside Map Mask keep their 55h, so their entries in Written are ignored. Map
        // Mask 05h turns {F1, 0F, FF, 00} into {F1, 55, FF, 55}.
        Planes expected = c.Written;
        for (size_t p = 0; p < 4; ++p)
            if (((c.MapMask >> p) & 1) == 0) expected[p] = 0x55;
        EXPECT_EQ(PlanesAt(kOffset), expected) << c.Name;
        EXPECT_EQ(Vga.Latches(), c.Latch) << c.Name << ": a write changed the latches";
    }
}

// Read Map Select changes only the byte returned; the latches take all four planes whichever plane
// is chosen.
TEST_F(VgaTest, ReadLoadsAllLatchesAndReturnsThePlaneChosen) {
    SetPlanes(80, {0x11, 0x22, 0x44, 0x88});
    for (uint8_t plane = 0; plane < 4; ++plane) {
        GraphicsController(4, plane);
        // The plane bytes are 11h shifted left by the plane number, so the expected value follows
        // from the plane: plane 2 gives 44h.
        EXPECT_EQ(Pc->ReadByte(0xA000, 80), 0x11 << plane);
        EXPECT_EQ(Vga.Latches(), (Planes{0x11, 0x22, 0x44, 0x88}));
    }
    // Read mode 1: the bits whose colour equals Colour Compare in the
    // planes Colour Don't Care keeps.
    GraphicsController(5, 0x08);
    GraphicsController(2, 0x01);  // colour 1
    GraphicsController(7, 0x0F);
    // Colour 1 needs plane 0 set and planes 1 to 3 clear. Only bits 0 and 4 meet that, which makes
    // 11h.
    EXPECT_EQ(Pc->ReadByte(0xA000, 80), 0x11);
    GraphicsController(2, 0x00);  // colour 0, looking at plane 0 alone
    GraphicsController(7, 0x01);
    // With plane 0 alone compared against 0, the answer is the inverse of its 11h, which is EEh.
    EXPECT_EQ(Pc->ReadByte(0xA000, 80), 0xEE);
}

// A host may fetch a frame at any moment, so ReadFrame must leave no trace that the running
// program could notice.
TEST_F(VgaTest, ReadFrameShowsThePictureWithoutTouchingLatchesOrRegisters) {
    Video(0x0C0C, 0, 9, 2);  // pixel (9, 2) colour 12
    SetPlanes(7, {1, 2, 3, 4});
    (void)Pc->ReadByte(0xA000, 7);
    GraphicsController(4, 2);
    const auto latches = Vga.Latches();
    const platform::VgaRegisters before = Vga.Registers();
    // The generation must stay put when a frame is merely read and rise when the picture or
    // palette changes.
    const uint64_t generation = Pc->Display().Generation();
    platform::GraphicsFrame frame;
    ASSERT_TRUE(Pc->Display().ReadFrame(frame));
    EXPECT_EQ(frame.Width, 640);
    EXPECT_EQ(frame.Height, 480);
    EXPECT_EQ(frame.Pixels[2 * 640 + 9], 12);
    EXPECT_EQ(frame.Pixels[2 * 640 + 8], 0);
    EXPECT_EQ(frame.Palette[1], (platform::Rgb{0, 0, 170}));
    // Colour 6 is brown: its green is 85, not the 170 that would make it dark yellow.
    EXPECT_EQ(frame.Palette[6], (platform::Rgb{170, 85, 0}));
    EXPECT_EQ(frame.Palette[15], (platform::Rgb{255, 255, 255}));
    EXPECT_EQ(Vga.Latches(), latches);
    EXPECT_EQ(std::memcmp(&before, &Vga.Registers(), sizeof before), 0);
    EXPECT_EQ(Pc->Display().Generation(), generation);
    // A palette change shows in the next frame and tells the hosts.
    Video(0x1000, 0x3F01);
    EXPECT_GT(Pc->Display().Generation(), generation);
    ASSERT_TRUE(Pc->Display().ReadFrame(frame));
    // Attribute value 3Fh has all six colour bits on, so colour 1 now shows as white.
    EXPECT_EQ(frame.Palette[1], (platform::Rgb{255, 255, 255}));
    // In text mode there is no graphics frame, and ReadFrame says so by returning false.
    Video(0x0003);
    EXPECT_FALSE(Pc->Display().ReadFrame(frame));
}

TEST_F(VgaTest, ModeSetClearsThePlanesUnlessBit7AndFillsTheDataArea) {
    SetPlanes(100, {1, 2, 3, 4});
    // 92h is mode 12h with bit 7 set, which asks for the planes to be kept.
    Video(0x0092);
    EXPECT_EQ(PlanesAt(100), (Planes{1, 2, 3, 4}));
    Video(0x0012);
    EXPECT_EQ(PlanesAt(100), (Planes{0, 0, 0, 0}));
    EXPECT_EQ(Video(0x0F00).Al(), 0x12);
    // 480 lines of 16-line characters make 30 rows, and the data area holds one less.
    EXPECT_EQ(Pc->ReadByte(0x40, platform::bda::kRowsMinusOne), 29);
    EXPECT_EQ(Pc->ReadWord(0x40, platform::bda::kCharHeight), 16);
    // The drawing code's expectations after a mode set.
    const auto& regs = Vga.Registers();
    EXPECT_EQ(regs.Sequencer[2], 0x0F);
    EXPECT_EQ(regs.Graphics[3], 0x00);
    EXPECT_EQ(regs.Graphics[5], 0x00);
    EXPECT_EQ(regs.Graphics[1], 0x00);
    EXPECT_EQ(regs.Graphics[8], 0xFF);
}

TEST_F(VgaTest, PixelsWriteXorAndReadBack) {
    struct Case {
        uint16_t Ax;
        uint8_t Read;
    };
    // The cases share one pixel and depend on their order. Bit 7 of the colour means XOR, so 83h
    // on top of colour 12 gives 12 XOR 3 = 15, and 8Fh then gives 15 XOR 15 = 0.
    for (const Case c : {Case{0x0C05, 5}, Case{0x0C0C, 12}, Case{0x0C83, 15}, Case{0x0C8F, 0}}) {
        Video(c.Ax, 0, 639, 479);
        EXPECT_EQ(Video(0x0D00, 0, 639, 479).Al(), c.Read) << std::hex << c.Ax;
    }
    Video(0x0C0F, 0, 640, 0);  // off the screen: nothing, nowhere
    // Without a bounds check, column 640 of row 0 would fall in byte 640 / 8 = 80, the first byte
    // of row 1.
    EXPECT_EQ(PlanesAt(80), (Planes{0, 0, 0, 0}));
}

// Writes the bottom-right pixel in each graphics mode and expects INT 10h and the frame to agree
// on where it is, which catches a wrong row length, interleave or bank.
TEST_F(VgaTest, EveryGraphicsModeKeepsItsPixelsWhereItsPictureShowsThem) {
    struct Case {
        uint8_t Mode;
        int Width, Height;
        uint8_t Written, Read;  // colour given to 0Ch, colour 0Dh and the frame give back
        int Rows, CharHeight;
    };
    // The two-colour modes 06h and 11h keep just the low bit of the colour, so 3 reads back as 1.
    const Case cases[] = {
        {0x04, 320, 200, 0x03, 3, 25, 8},   {0x06, 640, 200, 0x03, 1, 25, 8},
        {0x0D, 320, 200, 0x0C, 12, 25, 8},  {0x0E, 640, 200, 0x0C, 12, 25, 8},
        {0x10, 640, 350, 0x0C, 12, 25, 14}, {0x11, 640, 480, 0x03, 1, 30, 16},
        {0x12, 640, 480, 0x0C, 12, 30, 16}, {0x13, 320, 200, 0x0C, 12, 25, 8},
    };
    for (const Case& c : cases) {
        Video(c.Mode);
        EXPECT_EQ(Pc->Display().Rows(), c.Rows) << int(c.Mode);
        EXPECT_EQ(Pc->ReadWord(0x40, platform::bda::kCharHeight), c.CharHeight) << int(c.Mode);
        const auto x = static_cast<uint16_t>(c.Width - 1), y = static_cast<uint16_t>(c.Height - 1);
        Video(static_cast<uint16_t>(0x0C00 | c.Written), 0, x, y);
        EXPECT_EQ(Video(0x0D00, 0, x, y).Al(), c.Read) << int(c.Mode);
        EXPECT_EQ(Video(0x0D00, 0, static_cast<uint16_t>(x - 1), y).Al(), 0) << int(c.Mode);
        platform::GraphicsFrame frame;
        ASSERT_TRUE(Pc->Display().ReadFrame(frame)) << int(c.Mode);
        EXPECT_EQ(frame.Width, c.Width) << int(c.Mode);
        EXPECT_EQ(frame.Height, c.Height) << int(c.Mode);
        EXPECT_EQ(frame.Pixels.back(), c.Read) << int(c.Mode);
        // Just one pixel may be non-zero. A write that also landed somewhere else would lower this
        // count.
        EXPECT_EQ(std::count(frame.Pixels.begin(), frame.Pixels.end(), 0),
                  static_cast<long>(frame.Pixels.size()) - 1)
            << int(c.Mode);
    }
}

TEST_F(VgaTest, TeletypePaintsTheGlyphXorsAndWrapsAtTheRightEdge) {
    const platform::RomFont& font = platform::RomFont8x16();
    // Compares a character cell with the ROM glyph straight in the planes: a plane whose colour
    // bit is set must hold the glyph's bits, and the others must hold 0. Colour 0 therefore tests
    // for an empty cell, whatever the character. Row 2, column 79 starts at byte 32 * 80 + 79 =
    // 2639.
    auto cellMatches = [&](int column, int row, uint8_t ch, uint8_t colour) {
        for (int line = 0; line < 16; ++line) {
            const auto offset = static_cast<uint16_t>((row * 16 + line) * 80 + column);
            const uint8_t bits = font.Glyphs[ch * 16 + line];
            for (int p = 0; p < 4; ++p)
                if (Vga.PlaneByte(p, offset) != (((colour >> p) & 1) ? bits : 0)) return false;
        }
        return true;
    };
    Video(0x0200, 0, 0, 0x024F);  // row 2, column 79
    Video(0x0E41, 0x000E);
    EXPECT_TRUE(cellMatches(79, 2, 'A', 0x0E));
    int row, column;
    // Writing in column 79 has moved the cursor on to the start of row 3.
    Pc->Display().CursorPosition(0, row, column);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 0);
    Video(0x0E42, 0x0003);
    EXPECT_TRUE(cellMatches(0, 3, 'B', 0x03));
    // The same glyph XORed in again clears the cell.
    Video(0x0200, 0, 0, 0x024F);
    // Bit 7 of BL selects XOR, as it does for pixels. The cursor had to be put back first, because
    // the earlier write moved it on.
    Video(0x0E41, 0x008E);
    EXPECT_TRUE(cellMatches(79, 2, 'A', 0x00));
    // A line feed on the last row scrolls the picture up one character row.
    Video(0x0200, 0, 0, 0x1D00);
    // 1D00h is row 29, the last one, so the Z has to turn up in row 28 after the line feed.
    Video(0x0E5A, 0x0007);
    Video(0x0E0A);
    EXPECT_TRUE(cellMatches(0, 28, 'Z', 0x07));
    EXPECT_TRUE(cellMatches(0, 29, ' ', 0x00));
}

// Where the graphics teletype leaves the cursor, and whether the picture
// moved: only a line feed or a wrap from the last row scrolls; a cursor set
// below the screen writes nothing anyone sees and scrolls nothing.
TEST_F(VgaTest, TeletypeScrollsOnlyFromTheLastRow) {
    // Cursor and After pack the row in the high byte and the column in the low byte: 1D4Fh is row
    // 29, column 79, the bottom-right cell, and 1E00h is the first row below the screen.
    struct Case {
        const char* Name;
        uint16_t Cursor;  // DH row, DL column
        uint8_t Ch;
        uint16_t After;
        bool Scrolled;
    } cases[] = {
        {"printable mid-screen", 0x0A05, 'Q', 0x0A06, false},
        {"printable at the bottom-right wraps and scrolls", 0x1D4F, 'Q', 0x1D00, true},
        {"line feed on the last row scrolls", 0x1D03, 0x0A, 0x1D03, true},
        {"printable just below the screen", 0x1E00, 'Q', 0x1E01, false},
        {"printable at the end of a row below the screen", 0x1E4F, 'Q', 0x1F00, false},
        {"line feed below the screen", 0x1E03, 0x0A, 0x1F03, false},
        {"printable on the last row the cursor holds", 0xFF00, 'Q', 0xFF01, false},
    };
    for (const auto& c : cases) {
        // A new mode set for each case clears the planes, so a marker moved by an earlier scroll
        // cannot be mistaken for this one's.
        Video(0x0012);
        // 29 * 16 * 80 = 37120. The marker sits in column 0, where none of the on-screen cases
        // draws a glyph over it.
        const auto marker = static_cast<uint16_t>(29 * 16 * 80);  // top line of row 29
        SetPlanes(marker, {0xAA, 0, 0, 0});
        platform::GraphicsFrame before;
        ASSERT_TRUE(Pc->Display().ReadFrame(before));
        Video(0x0200, 0, 0, c.Cursor);
        Video(static_cast<uint16_t>(0x0E00 | c.Ch), 0x0007);
        int row, column;
        Pc->Display().CursorPosition(0, row, column);
        EXPECT_EQ((row << 8) | column, c.After) << c.Name;
        // A scroll moves the marker up one character row.
        EXPECT_EQ(PlanesAt(marker)[0], c.Scrolled ? 0x00 : 0xAA) << c.Name;
        // One character row is 16 * 80 = 1280 bytes, so a scroll leaves the marker at the top line
        // of row 28.
        EXPECT_EQ(PlanesAt(static_cast<uint16_t>(marker - 16 * 80))[0], c.Scrolled ? 0xAA : 0x00)
            << c.Name;
        // Compared only for cursors at row 30 or lower; the on-screen cases change the picture by
        // design.
        if (!c.Scrolled && c.Cursor >= 0x1E00) {
            platform::GraphicsFrame after;
            ASSERT_TRUE(Pc->Display().ReadFrame(after));
            EXPECT_EQ(after.Pixels, before.Pixels) << c.Name;
        }
    }
}

TEST_F(VgaTest, FontPointersLeadToTheRomGlyphsInEmulatedMemory) {
    struct Case {
        uint8_t Bh;
        int Height;
        uint16_t Offset;
    };
    for (const Case c :
         {Case{6, 16, platform::rom::kFont8x16}, Case{2, 14, platform::rom::kFont8x14},
          Case{3, 8, platform::rom::kFont8x8}}) {
        // BH chooses the font, so the number is shifted into the high byte of BX.
        CpuRegisters r = Video(0x1130, static_cast<uint16_t>(c.Bh << 8));
        EXPECT_EQ(r.Es, platform::rom::kSegment);
        EXPECT_EQ(r.Bp, c.Offset);
        // CX and DL describe the current mode and not the font asked for, so they stay the same
        // for all three fonts.
        EXPECT_EQ(r.Cx, 16);  // the character height of mode 12h
        EXPECT_EQ(r.Dl(), 29);
        const uint8_t* glyphs = platform::RomFontOfHeight(c.Height).Glyphs;
        // A set has 256 glyphs of Height bytes each, 4096 for the 8x16 one. ASSERT stops at the
        // first wrong byte instead of reporting thousands.
        for (int i = 0; i < 256 * c.Height; ++i)
            ASSERT_EQ(Pc->ReadByte(r.Es, static_cast<uint16_t>(r.Bp + i)), glyphs[i])
                << "height " << c.Height << " byte " << i;
    }
    const uint8_t* glyphs8x16 = platform::RomFont8x16().Glyphs;
    EXPECT_EQ(Pc->ReadByte(platform::rom::kSegment, platform::rom::kFont8x16 + 'A' * 16 + 5),
              glyphs8x16['A' * 16 + 5]);
    // ROM: a write changes nothing.
    Pc->WriteByte(platform::rom::kSegment, platform::rom::kFont8x16, 0x5A);
    EXPECT_EQ(Pc->ReadByte(platform::rom::kSegment, platform::rom::kFont8x16), glyphs8x16[0]);
    // The system BIOS's 8x8 set at its fixed address.
    EXPECT_EQ(Pc->ReadByte(0xFE00, 0x1A6E + 'K' * 8 + 3),
              platform::RomFont8x8().Glyphs['K' * 8 + 3]);
}

TEST_F(VgaTest, AdapterQueriesReportAColourVga) {
    CpuRegisters ega = Video(0x1200, 0x0010);
    EXPECT_EQ(ega.Bh(), 0);  // colour
    EXPECT_EQ(ega.Bl(), 3);  // 256 KB
    CpuRegisters combination = Video(0x1A00);
    EXPECT_EQ(combination.Al(), 0x1A);
    EXPECT_EQ(combination.Bl(), 0x08);
    // BL is the palette register and BH its value, so this puts 2Ah in register 5, which the next
    // call reads back in BH.
    EXPECT_EQ(Video(0x1000, 0x2A05).Ax, 0x1000);
    EXPECT_EQ(Video(0x1007, 0x0005).Bh(), 0x2A);
}

// Port 3C0h takes index and value in turn. If reading 3DAh did not reset that turn, 22h would be
// stored in register 1 and 3Fh taken as an index.
TEST_F(VgaTest, StatusReadResetsTheAttributeFlipFlop) {
    Pc->Out(0x3C0, 0x01);  // index 1, then a value would follow
    (void)Pc->In(0x3DA);   // back to expecting an index
    Pc->Out(0x3C0, 0x22);  // index 2, display on
    Pc->Out(0x3C0, 0x3F);
    EXPECT_EQ(Vga.Registers().Attribute[2], 0x3F);
    // Register 1 still holds its mode-set value, so the abandoned index stored nothing.
    EXPECT_EQ(Vga.Registers().Attribute[1], 0x01);
}

// Plays a sender on the 256-byte ring between the two index bytes. 600 bytes go round it more than
// twice, so the indices must wrap and the read index must keep moving for the loop to end.
TEST(AdapterStubs, PgcFifoDrainsSoASenderNeverWaitsForever) {
    platform::ScopedMachine pc;
    using namespace platform::pgc;
    for (int n = 0; n < 600; ++n) {
        const uint8_t write = pc->ReadByte(kSegment, kWriteIndex);
        int spins = 0;
        // The ring counts as full when one more byte would make the indices equal, since equal
        // indices mean empty. The cast wraps 255 + 1 to 0. The spin limit turns a stuck FIFO into
        // a failure instead of a hang.
        while (static_cast<uint8_t>(write + 1) == pc->ReadByte(kSegment, kReadIndex))
            ASSERT_LT(++spins, 1000) << "FIFO full for good at byte " << n;
        pc->WriteByte(kSegment, static_cast<uint16_t>(kFifo + write), static_cast<uint8_t>(n));
        pc->WriteByte(kSegment, kWriteIndex, static_cast<uint8_t>(write + 1));
    }
    EXPECT_EQ(pc->ReadByte(kSegment, kReadIndex), pc->ReadByte(kSegment, kWriteIndex));
    // The last byte is number 599. Both its slot and its value are 599 - 512 = 87, and draining
    // leaves the byte in memory.
    EXPECT_EQ(pc->ReadByte(kSegment, kFifo + 599 % 256), 599 % 256);
}

TEST(AdapterStubs, FarCallWithoutAnEntryIsRefusedAndOneWithAnEntryRuns) {
    platform::ScopedMachine pc;
    // No VEGA ROM: no signature, the entry word is 0.
    EXPECT_NE(pc->ReadByte(0xC000, 0x002A), 'V');
    const uint16_t entry = pc->ReadWord(0xC000, 0x0028);
    pc->Tracing().Start();
    CpuRegisters r;
    r.Ax = 9;
    // A refused call reports itself twice, by its result and by the carry flag, and leaves AX as
    // the caller set it.
    EXPECT_FALSE(pc->FarCall(0xC000, entry, r));
    EXPECT_TRUE(r.Carry);
    EXPECT_EQ(r.Ax, 9);
    int calls = 0;
    pc->InstallFarEntry(0xC000, 0x0100, [&](CpuRegisters& regs) {
        ++calls;
        regs.Ax = 0x4F;
    });
    CpuRegisters s;
    EXPECT_TRUE(pc->FarCall(0xC000, 0x0100, s));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s.Ax, 0x4F);
    // The refused call is recorded as well, and Answered tells the two apart.
    const auto traced = pc->Tracing().Of(platform::TraceKind::FarCall);
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_FALSE(traced[0].Answered);
    EXPECT_TRUE(traced[1].Answered);
}

TEST(AdapterStubs, InstalledVegaRomProgramsTheVgaFromTheParameterTable) {
    platform::ScopedMachine pc;
    platform::InstallVegaAdapter(pc.Get());
    std::string signature;
    for (uint16_t i = 0; i < 16; ++i)
        signature += static_cast<char>(pc->ReadByte(0xC000, static_cast<uint16_t>(0x2A + i)));
    EXPECT_EQ(signature, "VEGA BIOS Code, ");
    EXPECT_EQ(pc->ReadByte(0xC000, 0x3FFE) & 1, 1);
    // With each byte equal to its own offset, a register's value shows which table entry it was
    // loaded from.
    for (uint16_t i = 0; i < 64; ++i)
        pc->WriteByte(0x2000, i, static_cast<uint8_t>(i));  // a table of its own positions
    CpuRegisters r;
    r.Ax = 9;
    r.Dx = 0x3D4;
    r.Es = 0x2000;
    r.Di = 0;
    // The entry offset is fetched from the word at C000:0028, as a program would find it, with
    // ES:DI pointing at the table.
    ASSERT_TRUE(pc->FarCall(0xC000, pc->ReadWord(0xC000, 0x0028), r));
    const auto& regs = pc->VgaAdapter()->Registers();
    EXPECT_EQ(regs.Sequencer[1], 5);
    EXPECT_EQ(regs.Sequencer[4], 8);
    EXPECT_EQ(regs.MiscOutput, 9);
    // The table runs in order: CRT registers 0 to 24 come from bytes 10 to 34, the attribute
    // registers start at 35, and Graphics 8 takes the last byte, 63.
    EXPECT_EQ(regs.Crt[0], 10);
    EXPECT_EQ(regs.Crt[24], 34);
    EXPECT_EQ(regs.Attribute[0], 35);
    EXPECT_EQ(regs.Graphics[8], 63);
    EXPECT_EQ(pc->VgaAdapter()->Geometry().Width, 640);
}

TEST(AdapterStubs, HerculesAndBankPortsHoldWhatIsWritten) {
    platform::ScopedMachine pc;
    pc->Out(0x3B4, 3);
    pc->Out(0x3B5, 0x07);
    EXPECT_EQ(pc->In(0x3B5), 0x07);
    pc->Out(0x39A, 0x42);
    EXPECT_EQ(pc->In(0x39A), 0x42);
    const uint8_t a = pc->In(0x3BA), b = pc->In(0x3BA);
    // Two reads in a row must differ in exactly bits 0, 3 and 7 (89h), so a program waiting for
    // one of them to change is not held up.
    EXPECT_EQ(a ^ b, 0x89);
}

TEST(MachineTrace, KeepsTheProgramsOwnAccessesNotTheBiosWork) {
    platform::ScopedMachine pc;
    pc->Tracing().Start();
    Video(0x0012);
    pc->Out(0x3CE, 8);
    pc->Out(0x3CF, 0x1C);
    (void)pc->ReadByte(0xA000, 81);
    pc->WriteByte(0xA000, 81, 0x00);
    pc->WriteByte(0x40, 0x66, 0x30);
    pc->Tracing().Stop();
    const auto& events = pc->Tracing().Events();
    // Five events: the mode set, two port writes, the plane write and the data area write. The
    // memory read adds none, and neither do the port writes the BIOS makes while setting the mode.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].Kind, platform::TraceKind::Interrupt);
    EXPECT_EQ(events[0].Number, 0x10);
    EXPECT_EQ(events[0].Regs.Ax, 0x0012);
    EXPECT_EQ(events[1].Kind, platform::TraceKind::PortOut);
    EXPECT_EQ(events[2].Port, 0x3CF);
    EXPECT_EQ(events[2].Value, 0x1C);
    EXPECT_EQ(events[3].Kind, platform::TraceKind::PlaneWrite);
    // A000:0051 is A0000h + 51h, as 81 is 51h. The event also carries the masks in force at the
    // time of the write.
    EXPECT_EQ(events[3].Address, 0xA0051u);
    EXPECT_EQ(events[3].BitMask, 0x1C);
    EXPECT_EQ(events[3].MapMask, 0x0F);
    EXPECT_EQ(events[4].Kind, platform::TraceKind::MemoryWrite);
    // Segment 40h starts at 400h, so offset 66h is linear address 466h. Outside the planes a store
    // is recorded as a plain memory write.
    EXPECT_EQ(events[4].Address, 0x466u);
    Video(0x0003);
    EXPECT_EQ(pc->Tracing().Events().size(), 5u);  // stopped
}

}  // namespace
