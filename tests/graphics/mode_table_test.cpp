// The graphics library's tables written out as the adapter documentation of
// this program gives them, one row per case, so a wrong value in any row of
// the code's tables shows: the 4-colour palettes and colour-select values,
// the 2-colour foreground, which mode numbers take which set-up, the VEGA
// mode parameters, how each mode reads a pixel, which way a rectangle is
// filled, the 40-byte rows of mode 13, XOR spans and the pixel clip.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/pixels.h"
#include "graphics/state.h"
#include "graphics/video_mode.h"
#include "graphics/world.h"
#include "graphics_fixture.h"
#include "platform/machine.h"
#include "platform/trace.h"
#include "platform/vega.h"
#include "platform/vga.h"

namespace graphics_test {
namespace {

using graphics::State;
using platform::TraceEvent;
using platform::TraceKind;

constexpr unsigned kCalls = platform::TraceBit(TraceKind::Interrupt) |
                            platform::TraceBit(TraceKind::PortOut) |
                            platform::TraceBit(TraceKind::MemoryWrite);

class GraphicsTableTest : public GraphicsTest {
  protected:
    // What SetVideoMode(mode, option, colour) does, set from text mode 3.
    std::vector<std::string> SetMode(int16_t mode, int16_t option, int16_t colour) {
        graphics::SetVideoMode(3, 0, 0);
        Pc().Tracing().Start(kCalls);
        EXPECT_EQ(graphics::SetVideoMode(mode, option, colour), 0);
        Pc().Tracing().Stop();
        std::vector<std::string> lines;
        for (const TraceEvent& e : Pc().Tracing().Events()) lines.push_back(Describe(e));
        return lines;
    }
};

std::string Int10(unsigned ax, unsigned bx) {
    return "INT 10 AX=" + Hex(ax, 4) + " BX=" + Hex(bx, 4);
}
std::string PaletteRegister(unsigned index, unsigned value) {
    return Int10(0x1000, value << 8 | index);
}

// Modes 4 and 5 by option, background colour 1: the BIOS palette call (none
// for options 4 to 7), the colour-select value (written to 3D9h and kept in
// 0040:0066), palette register 0 = the background, then registers 1 to 3.
TEST_F(GraphicsTableTest, FourColourRowsByOption) {
    struct Case {
        const char* Name;
        int16_t Mode, Option;
        int BiosPalette;  // BL of INT 10h AH=0Bh BH=01h; -1 no call
        unsigned Select;  // colour + the row's addition
        std::array<unsigned, 3> Palette;
        int16_t BiosMode;  // the BIOS mode set and CurrentMode
    };
    const int16_t colour = 1;
    const Case cases[] = {
        {"option 0", 4, 0, 0, 0x01, {0x02, 0x04, 0x06}, 4},
        {"option 1", 4, 1, 0, 0x11, {0x32, 0x14, 0x3E}, 4},
        {"option 2", 4, 2, 1, 0x21, {0x03, 0x05, 0x07}, 4},
        {"option 3", 4, 3, 1, 0x31, {0x1B, 0x3D, 0x3F}, 4},
        {"option 4 makes it mode 5", 4, 4, -1, 0x01, {0x03, 0x04, 0x07}, 5},
        {"option 5", 4, 5, -1, 0x11, {0x1B, 0x14, 0x3F}, 5},
        {"option 6", 4, 6, -1, 0x01, {0x03, 0x04, 0x07}, 5},
        {"option 7", 4, 7, -1, 0x11, {0x1B, 0x14, 0x3F}, 5},
        {"option 8 takes the first row", 4, 8, 0, 0x01, {0x02, 0x04, 0x06}, 5},
        {"option 100 takes the first row", 4, 100, 0, 0x01, {0x02, 0x04, 0x06}, 5},
        {"mode 5 option 0", 5, 0, 0, 0x01, {0x02, 0x04, 0x06}, 5},
        {"mode 5 option 3", 5, 3, 1, 0x31, {0x1B, 0x3D, 0x3F}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> expected = {Int10(static_cast<unsigned>(c.BiosMode), 0),
                                             Int10(0x0B00, colour)};
        if (c.BiosPalette >= 0) expected.push_back(Int10(0x0B00, 0x0100u | c.BiosPalette));
        expected.push_back("OUT 3D9 " + Hex(c.Select, 2));
        expected.push_back("MEM 00466 " + Hex(c.Select, 2));
        expected.push_back(PaletteRegister(0, colour));
        for (unsigned i = 0; i < 3; ++i) expected.push_back(PaletteRegister(i + 1, c.Palette[i]));
        EXPECT_EQ(SetMode(c.Mode, c.Option, colour), expected);
        EXPECT_EQ(State().CurrentMode, c.BiosMode);
    }
}

// Mode 6: the option is the foreground (7 when it is 0) for the BIOS
// palette, palette register 1 (only a value up to 63 is set) and the
// colour-select register; the colour argument plays no part.
TEST_F(GraphicsTableTest, TwoColourForegroundByOption) {
    struct Case {
        const char* Name;
        int16_t Option;
        unsigned Foreground;
        bool PaletteSet;
    };
    const Case cases[] = {
        {"option 0 is white", 0, 7, true},
        {"option 1", 1, 1, true},
        {"option 9", 9, 9, true},
        {"option 63", 63, 63, true},
        {"option 64 is past the palette", 64, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> expected = {Int10(0x0006, 0),
                                             Int10(0x0B00, 0x0100 | c.Foreground)};
        if (c.PaletteSet) expected.push_back(PaletteRegister(1, c.Foreground));
        expected.push_back("OUT 3D9 " + Hex(c.Foreground, 2));
        expected.push_back("MEM 00466 " + Hex(c.Foreground, 2));
        EXPECT_EQ(SetMode(6, c.Option, 3), expected);
        EXPECT_EQ(State().CurrentMode, 6);
    }
}

// Which set-up each mode number gets, at the edges of every range, with
// option 5 and colour 2: the BIOS graphics modes (13 to 19, 80, and 141 to
// 147 with memory kept, recorded as 13 to 19) set the background and, for
// 13, the border; 64 to 67 only set the BIOS mode; other numbers with bit 7
// go to the BIOS with BL = option and are recorded as given; the rest of
// the numbers change nothing.
TEST_F(GraphicsTableTest, ModeNumberRanges) {
    struct Case {
        int16_t Mode;
        std::vector<std::string> Events;
        int16_t CurrentMode;
    };
    const std::string background = PaletteRegister(0, 2);
    const std::string border = Int10(0x1001, 0x0500);
    const Case cases[] = {
        {8, {}, 3},
        {12, {}, 3},
        {13, {Int10(0x000D, 0), background, border}, 13},
        {16, {Int10(0x0010, 0), background}, 16},
        {19, {Int10(0x0013, 0), background}, 19},
        {21, {}, 3},
        {63, {}, 3},
        {64, {Int10(0x0040, 0)}, 64},
        {67, {Int10(0x0043, 0)}, 67},
        {68, {}, 3},
        {79, {}, 3},
        {80, {Int10(0x0050, 0), background}, 80},
        {81, {}, 3},
        {127, {}, 3},
        {128, {Int10(0x0080, 5)}, 128},
        {140, {Int10(0x008C, 5)}, 140},
        {141, {Int10(0x008D, 0), background, border}, 13},
        {146, {Int10(0x0092, 0), background}, 18},
        {147, {Int10(0x0093, 0), background}, 19},
        {148, {Int10(0x0094, 5)}, 148},
        {208, {Int10(0x00D0, 5)}, 208},
        {255, {Int10(0x00FF, 5)}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        EXPECT_EQ(SetMode(c.Mode, 5, 2), c.Events);
        EXPECT_EQ(State().CurrentMode, c.CurrentMode);
    }
}

// The 64 bytes the VEGA ROM is handed at ES:DI for its 640 x 480 mode.
TEST_F(GraphicsTableTest, VegaModeParameters) {
    const uint8_t expected[64] = {0x50, 0x24, 0x0E, 0x00, 0xB4, 0x01, 0x0F, 0x00, 0x06, 0xAB, 0x64,
                                  0x4F, 0x53, 0x21, 0x53, 0x00, 0xF0, 0x1F, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0xE0, 0x2C, 0xDF, 0x28, 0x0F, 0xE1, 0x0C,
                                  0xE3, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                  0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF};
    platform::InstallVegaAdapter(Pc());
    Pc().Tracing().Start(platform::TraceBit(TraceKind::FarCall));
    graphics::SetVideoMode(40, 0, 0);
    Pc().Tracing().Stop();
    const auto calls = Pc().Tracing().Of(TraceKind::FarCall);
    ASSERT_EQ(calls.size(), 1u);
    const platform::CpuRegisters& r = calls[0].Regs;
    for (uint16_t i = 0; i < 64; ++i)
        EXPECT_EQ(Pc().ReadByte(r.Es, static_cast<uint16_t>(r.Di + i)), expected[i]) << i;
}

// ReadPixel by CurrentMode.  Each case puts four plane bytes at the offset
// the pixel has in that mode (y * 80 + x div 8; y * 40 + x div 8 in mode 13)
// and reads one pixel back.  Modes that read a plain byte see plane 0, so
// planes 1 to 3 hold FFh there to make a four-plane read show.  Modes with
// no layout of their own ask INT 10h AH=0Dh, with BH=80h from mode 128 on.
TEST_F(GraphicsTableTest, ReadPixelByMode) {
    struct Case {
        const char* Name;
        int16_t Mode, X, Y;
        uint16_t Offset;
        std::array<uint8_t, 4> Planes;
        int16_t Value;
        int BiosPage;  // BH of the BIOS read; -1 when memory is read
    };
    constexpr uint8_t kBiosAnswer = 0x5A;
    const Case cases[] = {
        {"mode 0, 2 bits", 0, 0, 1, 80, {0x40, 0xFF, 0xFF, 0xFF}, 1, -1},
        {"mode 4, x mod 4 = 1", 4, 13, 3, 241, {0x1B, 0xFF, 0xFF, 0xFF}, 1, -1},
        {"mode 5, x mod 4 = 2", 5, 6, 3, 240, {0x1B, 0xFF, 0xFF, 0xFF}, 2, -1},
        {"mode 5, x mod 4 = 3", 5, 7, 0, 0, {0x1B, 0xFF, 0xFF, 0xFF}, 3, -1},
        {"mode 6, 1 bit", 6, 10, 2, 161, {0x20, 0xFF, 0xFF, 0xFF}, 1, -1},
        {"mode 12, 1 bit", 12, 10, 2, 161, {0x20, 0xFF, 0xFF, 0xFF}, 1, -1},
        {"mode 13, 40-byte rows", 13, 9, 3, 121, {0x00, 0x40, 0x00, 0x40}, 10, -1},
        {"mode 16, four planes", 16, 0, 0, 0, {0x80, 0x00, 0x00, 0x80}, 9, -1},
        {"mode 17, plane 0 alone", 17, 10, 2, 161, {0x20, 0xFF, 0xFF, 0xFF}, 1, -1},
        {"mode 18, last pixel", 18, 639, 479, 38399, {0x01, 0x01, 0x00, 0x01}, 11, -1},
        {"mode 19, the whole byte", 19, 17, 2, 162, {0xA7, 0xFF, 0xFF, 0xFF}, 0xA7, -1},
        {"mode 20, 1 bit", 20, 3, 0, 0, {0x10, 0xFF, 0xFF, 0xFF}, 1, -1},
        {"mode 30, left half", 30, 4, 0, 0, {0x3C, 0xFF, 0xFF, 0xFF}, 3, -1},
        {"mode 31, right half", 31, 5, 0, 0, {0x3C, 0xFF, 0xFF, 0xFF}, 12, -1},
        {"mode 64, 1 bit", 64, 3, 1, 80, {0x10, 0xFF, 0xFF, 0xFF}, 1, -1},
        {"mode 80, four planes", 80, 9, 1, 81, {0x40, 0x00, 0x40, 0x00}, 5, -1},
        {"mode 21 asks the BIOS", 21, 7, 8, 0, {}, kBiosAnswer, 0x00},
        {"mode 65 asks the BIOS", 65, 7, 8, 0, {}, kBiosAnswer, 0x00},
        {"mode 127 asks for page 0", 127, 7, 8, 0, {}, kBiosAnswer, 0x00},
        {"mode 128 asks for page 80h", 128, 7, 8, 0, {}, kBiosAnswer, 0x80},
        {"mode 255 asks for page 80h", 255, 7, 8, 0, {}, kBiosAnswer, 0x80},
    };
    struct BiosRead {
        int Calls = 0;
        unsigned Bh = 0, Cx = 0, Dx = 0;
    } read;
    Pc().InstallService(0x10,
                        [&read](platform::CpuRegisters& r, const platform::NextService& next) {
                            if (r.Ah() != 0x0D) return next(r);
                            ++read.Calls;
                            read.Bh = r.Bh();
                            read.Cx = r.Cx;
                            read.Dx = r.Dx;
                            r.Ax = static_cast<uint16_t>((r.Ax & 0xFF00) | kBiosAnswer);
                        });
    platform::Vga& vga = *Pc().VgaAdapter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        vga.ClearPlanes();
        for (int p = 0; p < 4; ++p) vga.PlaneByte(p, c.Offset) = c.Planes[static_cast<size_t>(p)];
        read = {};
        State().CurrentMode = c.Mode;
        EXPECT_EQ(graphics::ReadPixel(c.X, c.Y), c.Value);
        State().CurrentMode = graphics::kModeVga640x480;
        if (c.BiosPage < 0) {
            EXPECT_EQ(read.Calls, 0);
        } else {
            EXPECT_EQ(read.Calls, 1);
            EXPECT_EQ(read.Bh, static_cast<unsigned>(c.BiosPage));
            EXPECT_EQ(read.Cx, static_cast<unsigned>(c.X));
            EXPECT_EQ(read.Dx, static_cast<unsigned>(c.Y));
        }
    }
}

// Where FillRectangle sends its rows.  In modes 4 and 5 with a step of 1 the
// corners are clamped into the clip rectangle (while clipping is on) and the
// rows go to the table's row filler; an external driver of kind 2 fills the
// whole rectangle itself when the step is 1; otherwise every row whose y is
// a multiple of the step is a line, which an external driver (any kind)
// draws itself.
std::vector<std::string> Recorded;

void RecordFill(int16_t x1, int16_t x2, int16_t y, int16_t) {
    Recorded.push_back("fill " + std::to_string(x1) + " " + std::to_string(x2) + " " +
                       std::to_string(y));
}
int16_t RecordRectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t) {
    Recorded.push_back("rect " + std::to_string(x1) + " " + std::to_string(y1) + " " +
                       std::to_string(x2) + " " + std::to_string(y2));
    return 0;
}
void RecordRow(int16_t x1, int16_t x2, int16_t y, int16_t) {
    Recorded.push_back("row " + std::to_string(x1) + " " + std::to_string(x2) + " " +
                       std::to_string(y));
}
void RecordExternalLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t) {
    Recorded.push_back("line " + std::to_string(x1) + " " + std::to_string(y1) + " " +
                       std::to_string(x2) + " " + std::to_string(y2));
}

TEST_F(GraphicsTableTest, FillRectangleWaysByModeStepAndDriver) {
    struct Case {
        const char* Name;
        int16_t Mode, Step, Clip, Kind;
        std::array<int16_t, 4> Rect;
        std::vector<std::string> Calls;
    };
    const Case cases[] = {
        {"mode 4 clamps the near corner",
         4,
         1,
         1,
         0,
         {0, 0, 12, 21},
         {"fill 10 12 20", "fill 10 12 21"}},
        {"mode 5 clamps the far corner",
         5,
         1,
         1,
         0,
         {98, 149, 200, 300},
         {"fill 98 100 149", "fill 98 100 150"}},
        {"mode 4 unclipped", 4, 1, 0, 0, {-3, -1, 2, 0}, {"fill -3 2 -1", "fill -3 2 0"}},
        {"mode 4 with a step draws lines", 4, 2, 0, 0, {1, 1, 4, 4}, {"row 1 4 2", "row 1 4 4"}},
        {"mode 4 before the external filler",
         4,
         1,
         0,
         2,
         {1, 2, 3, 3},
         {"fill 1 3 2", "fill 1 3 3"}},
        {"external filler", 18, 1, 0, 2, {1, 2, 3, 4}, {"rect 1 2 3 4"}},
        {"external filler clipping is its own", 18, 1, 1, 2, {0, 0, 12, 21}, {"rect 0 0 12 21"}},
        {"external filler not with a step",
         18,
         2,
         0,
         2,
         {1, 2, 3, 4},
         {"line 1 2 3 2", "line 1 4 3 4"}},
        {"external lines of kind 1", 18, 1, 0, 1, {1, 2, 3, 3}, {"line 1 2 3 2", "line 1 3 3 3"}},
        {"planar rows", 18, 1, 0, 0, {1, 2, 3, 3}, {"row 1 3 2", "row 1 3 3"}},
        {"step 3 counts from row 0", 18, 3, 0, 0, {0, 2, 1, 7}, {"row 0 1 3", "row 0 1 6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        graphics::GraphicsState& s = State();
        s.Table.FillSpan = &RecordFill;
        s.Table.ExternalFillRectangle = &RecordRectangle;
        s.Table.HorizontalSpan = &RecordRow;
        s.Table.ExternalDrawLine = &RecordExternalLine;
        s.CurrentMode = c.Mode;
        s.FillStep = c.Step;
        s.ClipEnabled = c.Clip;
        s.ClipLeft = 10;
        s.ClipTop = 20;
        s.ClipRight = 100;
        s.ClipBottom = 150;
        s.ExternalDriverKind = c.Kind;
        Recorded.clear();
        EXPECT_EQ(graphics::FillRectangle(c.Rect[0], c.Rect[1], c.Rect[2], c.Rect[3], 7), 0);
        EXPECT_EQ(Recorded, c.Calls);
    }
}

// Mode 13 (320 x 200, 16 colours) has 40-byte rows: what each drawing
// operation leaves in plane 0, as (offset, byte) pairs.  Colour 1 reaches
// plane 0 alone.
TEST_F(GraphicsTableTest, ModeThirteenRowsAreFortyBytesApart) {
    using Bytes = std::vector<std::pair<uint16_t, uint8_t>>;
    struct Case {
        const char* Name;
        void (*Draw)();
        Bytes Plane0;
    };
    const Case cases[] = {
        {"pixel", [] { graphics::PutPixel(9, 3, 1); }, {{121, 0x40}}},
        {"column",
         [] { graphics::DrawLine(9, 2, 9, 4, 1); },
         {{81, 0x40}, {121, 0x40}, {161, 0x40}}},
        {"diagonal",
         [] { graphics::DrawLine(0, 0, 2, 2, 1); },
         {{0, 0x80}, {40, 0x40}, {80, 0x20}}},
        {"last row", [] { graphics::DrawLine(312, 199, 319, 199, 1); }, {{7999, 0xFF}}},
        {"row start", [] { graphics::DrawLine(0, 1, 3, 1, 1); }, {{40, 0xF0}}},
    };
    platform::Vga& vga = *Pc().VgaAdapter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        graphics::SetVideoMode(13, 0, 0);
        c.Draw();
        Bytes plane0;
        for (uint32_t i = 0; i < platform::Vga::kPlaneBytes; ++i) {
            const auto offset = static_cast<uint16_t>(i);
            if (vga.PlaneByte(0, offset) != 0)
                plane0.emplace_back(offset, vga.PlaneByte(0, offset));
        }
        EXPECT_EQ(plane0, c.Plane0);
    }
    EXPECT_EQ(graphics::PixelAddress(9, 3), 121);
    EXPECT_EQ(graphics::PixelAddress(319, 199), 7999);
}

// XOR mode (`WriteMode` 1) over a row whose bytes hold colours 1 to 5:
// every pixel of the span takes its old colour XOR 6, whichever byte it is
// in, so the whole bytes in the middle must load their own latches.
TEST_F(GraphicsTableTest, XorSpansFlipEachPixelOfTheirOwnByte) {
    struct Case {
        const char* Name;
        int16_t X1, X2;
    };
    const Case cases[] = {
        {"within one byte", 3, 5},
        {"two bytes", 6, 9},
        {"whole bytes between", 3, 36},
        {"whole bytes only", 8, 31},
    };
    constexpr int16_t kY = 5, kColour = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        State().WriteMode = 0;
        for (int16_t x = 0; x < 40; ++x) graphics::PutPixel(x, kY, static_cast<int16_t>(x / 8 + 1));
        State().WriteMode = 1;
        graphics::HorizontalSpan(c.X1, c.X2, kY, kColour);
        State().WriteMode = 0;
        for (int16_t x = 0; x < 40; ++x) {
            const int before = x / 8 + 1;
            const int expected = x >= c.X1 && x <= c.X2 ? before ^ kColour : before;
            EXPECT_EQ(graphics::ReadPixel(x, kY), expected) << x;
        }
    }
}

// PutPixel with clipping to (10, 10)-(20, 20): a pixel outside is dropped,
// except while `DrawLine` draws a span it has clipped already.
TEST_F(GraphicsTableTest, PutPixelClipping) {
    struct Case {
        const char* Name;
        int16_t Clip, SpanClipped, X, Y;
        bool Drawn;
    };
    const Case cases[] = {
        {"inside", 1, 0, 10, 20, true},      {"left of it", 1, 0, 9, 15, false},
        {"below it", 1, 0, 15, 21, false},   {"in a clipped span", 1, 1, 9, 15, true},
        {"clipping off", 0, 0, 9, 15, true},
    };
    graphics::SetClipRectangle(10, 10, 20, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        graphics::FillRectangle(0, 0, 30, 30, 0);
        State().ClipEnabled = c.Clip;
        State().SpanClipped = c.SpanClipped;
        graphics::PutPixel(c.X, c.Y, 9);
        State().SpanClipped = 0;
        State().ClipEnabled = 0;
        EXPECT_EQ(graphics::ReadPixel(c.X, c.Y), c.Drawn ? 9 : 0);
    }
}

}  // namespace
}  // namespace graphics_test
