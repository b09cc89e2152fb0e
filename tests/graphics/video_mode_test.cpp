// Mode setting seen as what it does to the emulated PC: the interrupts it
// issues, the ports and memory it writes, the far calls it makes.
#include "graphics/video_mode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "graphics/driver_table.h"
#include "graphics/pixels.h"
#include "graphics/state.h"
#include "graphics_fixture.h"
#include "platform/machine.h"
#include "platform/trace.h"
#include "platform/vega.h"

namespace {

using graphics::State;
using platform::TraceEvent;
using platform::TraceKind;

using graphics_test::Describe;
using graphics_test::Hex;

// Fixture for the mode tests. Each test gets its own emulated machine, the library state at its
// defaults and the VGA driver installed, so a recorded trace depends only on what the test itself
// did before it.
class VideoModeTest : public ::testing::Test {
  protected:
    // The reset comes first because the driver fills entries in the same global state; the other
    // way round would wipe the table it had just filled.
    VideoModeTest() {
        graphics::ResetGraphicsState();
        graphics::InstallVgaDriver();
    }
    ~VideoModeTest() override { graphics::ResetGraphicsState(); }

    platform::Machine& Pc() { return Owned.Get(); }

    // What `action` did, one line per event.
    std::vector<std::string> Record(const std::function<void()>& action,
                                    unsigned kinds = platform::Trace::kDefault) {
        // Only what happens between Start and Stop is recorded, so set-up done before the call
        // stays out of the result. The events stay readable after Stop, which lets tests look at
        // registers that the text lines leave out.
        Pc().Tracing().Start(kinds);
        action();
        Pc().Tracing().Stop();
        std::vector<std::string> lines;
        for (const TraceEvent& e : Pc().Tracing().Events()) lines.push_back(Describe(e));
        return lines;
    }

    // Records one mode set. The return value must be 0 in every use, even for numbers the library
    // does not take, such as -1, so callers check `CurrentMode` to learn whether the mode was
    // really changed.
    std::vector<std::string> SetMode(int16_t mode, int16_t option, int16_t colour,
                                     unsigned kinds = platform::Trace::kDefault) {
        return Record([&] { EXPECT_EQ(graphics::SetVideoMode(mode, option, colour), 0); }, kinds);
    }

  private:
    // As a member it is built before the constructor's body runs and destroyed after the
    // destructor's body, so both state resets happen while the machine exists.
    platform::ScopedMachine Owned;
};

// One row of the mode table: the call's arguments, the exact events it must give in order, and the
// mode recorded afterwards. An empty `Events` means the call must leave no trace at all.
struct ModeCase {
    // Also used as the suffix of the generated test's name, so it must be unique and hold only
    // letters, digits or underscores.
    std::string Name;
    int16_t From;  // library mode set before the trace starts
    int16_t Mode, Option, Colour;
    std::vector<std::string> Events;
    int16_t CurrentMode;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name on failure instead
// of the bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.Name;
}

class ModeTableTest : public VideoModeTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTableTest, DoesExactlyThis) {
    const ModeCase& c = GetParam();
    // Set outside the trace, so only the second mode set is compared. The starting mode also shows
    // when a number is ignored: from 18, mode 8 must leave 18 recorded, while a start from the
    // reset value 0 would show less.
    graphics::SetVideoMode(c.From, 0, 0);
    EXPECT_EQ(SetMode(c.Mode, c.Option, c.Colour), c.Events);
    EXPECT_EQ(State().CurrentMode, c.CurrentMode);
}

// The palette register calls carry the value in BH and the index in BL.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeTableTest,
    ::testing::Values(
        ModeCase{"TextFromChart", 18, 3, 0, 0, {"INT 10 AX=0003 BX=0000"}, 3},
        ModeCase{
            "ChartAgain", 18, 18, 2, 0, {"INT 10 AX=0012 BX=0000", "INT 10 AX=1000 BX=0000"}, 18},
        ModeCase{"KeptMemory145",
                 3,
                 145,
                 2,
                 0,
                 {"INT 10 AX=0091 BX=0000", "INT 10 AX=1000 BX=0000"},
                 17},
        ModeCase{"Mode13Border",
                 3,
                 13,
                 5,
                 1,
                 {"INT 10 AX=000D BX=0000", "INT 10 AX=1000 BX=0100", "INT 10 AX=1001 BX=0500"},
                 13},
        ModeCase{"Mode14IgnoresTheBorder",
                 3,
                 14,
                 5,
                 1,
                 {"INT 10 AX=000E BX=0000", "INT 10 AX=1000 BX=0100"},
                 14},
        ModeCase{"Mode80", 3, 80, 0, 2, {"INT 10 AX=0050 BX=0000", "INT 10 AX=1000 BX=0200"}, 80},
        // Option above 3: mode 05h; above 7: the first row of the table.
        ModeCase{"FourColourOption9",
                 3,
                 4,
                 9,
                 1,
                 {"INT 10 AX=0005 BX=0000", "INT 10 AX=0B00 BX=0001", "INT 10 AX=0B00 BX=0100",
                  "OUT 3D9 01", "MEM 00466 01", "INT 10 AX=1000 BX=0100", "INT 10 AX=1000 BX=0201",
                  "INT 10 AX=1000 BX=0402", "INT 10 AX=1000 BX=0603"},
                 5},
        ModeCase{"FourColourOption2",
                 3,
                 4,
                 2,
                 1,
                 {"INT 10 AX=0004 BX=0000", "INT 10 AX=0B00 BX=0001", "INT 10 AX=0B00 BX=0101",
                  "OUT 3D9 21", "MEM 00466 21", "INT 10 AX=1000 BX=0100", "INT 10 AX=1000 BX=0301",
                  "INT 10 AX=1000 BX=0502", "INT 10 AX=1000 BX=0703"},
                 4},
        ModeCase{"FourColourOption5NoBiosPalette",
                 3,
                 5,
                 5,
                 0,
                 {"INT 10 AX=0005 BX=0000", "INT 10 AX=0B00 BX=0000", "OUT 3D9 10", "MEM 00466 10",
                  "INT 10 AX=1000 BX=0000", "INT 10 AX=1000 BX=1B01", "INT 10 AX=1000 BX=1402",
                  "INT 10 AX=1000 BX=3F03"},
                 5},
        ModeCase{"TwoColourDefaultForeground",
                 3,
                 6,
                 0,
                 0,
                 {"INT 10 AX=0006 BX=0000", "INT 10 AX=0B00 BX=0107", "INT 10 AX=1000 BX=0701",
                  "OUT 3D9 07", "MEM 00466 07"},
                 6},
        ModeCase{"AdapterMode64", 3, 64, 0, 0, {"INT 10 AX=0040 BX=0000"}, 64},
        ModeCase{"BitSevenKeepsMemory", 3, 0x83, 7, 0, {"INT 10 AX=0083 BX=0007"}, 0x83},
        ModeCase{"Unlisted8", 18, 8, 0, 0, {}, 18}, ModeCase{"Unlisted50", 18, 50, 1, 1, {}, 18},
        ModeCase{"Negative", 18, -1, 0, 0, {}, 18},
        ModeCase{"BeyondAByte", 18, 0x112, 0, 0, {}, 18},
        // No driver for the external adapter: no such modes, no call.
        ModeCase{"ExternalWithoutHook", 18, 31, 0, 4, {}, 18}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return info.param.Name; });

// A mode set that the BIOS fails must not be recorded. `BiosSetMode` reports it as 99, whereas
// `SetVideoMode` still returns 0, so `CurrentMode` is what tells the two outcomes apart.
TEST_F(VideoModeTest, FailedBiosModeSetKeepsTheCurrentMode) {
    graphics::SetVideoMode(18, 2, 0);
    // Placed in front of the emulated BIOS after mode 18 has been set normally; from here on every
    // AH=00h call comes back with carry set and AX zero.
    Pc().InstallService(0x10, [](platform::CpuRegisters& r, const platform::NextService& next) {
        if (r.Ah() == 0x00) {
            r.Carry = true;
            r.Ax = 0;
            return;
        }
        // Other functions, such as the palette calls that follow a mode set, still reach the
        // emulated BIOS.
        next(r);
    });
    EXPECT_EQ(graphics::BiosSetMode(3), 99);
    EXPECT_EQ(State().CurrentMode, 18);
    // Mode 13 with option 5 would normally set a border too. The failed set leaves 18 in force,
    // and the border call, which depends on the recorded mode, is refused with -1.
    EXPECT_EQ(graphics::SetVideoMode(13, 5, 1), 0);
    EXPECT_EQ(State().CurrentMode, 18);
    // Not in mode 13, so no border colour either.
    EXPECT_EQ(graphics::SetOverscanColour(5), -1);
}

// The index must be 0 to 15 and the value 0 to 63. The cases sit on both edges of each range; a
// refused call returns -1 and must not issue its interrupt.
TEST_F(VideoModeTest, PaletteValuesOutOfRangeAreNotSet) {
    struct Case {
        int16_t Index, Value, Result;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{15, 63, 0}, Case{16, 0, -1}, Case{-1, 0, -1},
                          Case{0, 64, -1}, Case{3, -1, -1}}) {
        // `Record` hands back the events, so the call's own result leaves the lambda through this
        // captured variable.
        int16_t result = 0;
        const auto events =
            Record([&] { result = graphics::SetPaletteRegister(c.Index, c.Value); });
        EXPECT_EQ(result, c.Result) << c.Index << " " << c.Value;
        EXPECT_EQ(events.size(), c.Result == 0 ? 1u : 0u) << c.Index << " " << c.Value;
    }
    // The border colour is accepted only while mode 13 is current: the same call gives -1 in mode
    // 18 and one interrupt in mode 13, with the colour in BH.
    graphics::SetVideoMode(18, 0, 0);
    EXPECT_EQ(graphics::SetOverscanColour(2), -1);
    graphics::SetVideoMode(13, 0, 0);
    EXPECT_EQ(Record([] { EXPECT_EQ(graphics::SetOverscanColour(2), 0); }),
              std::vector<std::string>({"INT 10 AX=1001 BX=0200"}));
}

// The mode port 3B8h is written first and last, with twelve index and data pairs for registers 00h
// to 0Bh between. The last value is the first plus 08h (02h, then 0Ah), the bit that enables video
// on this port, so the display stays off while its timing changes.
const std::vector<std::string> kHerculesGraphicsPorts = {
    "OUT 3B8 02", "OUT 3B4 00", "OUT 3B5 35", "OUT 3B4 01", "OUT 3B5 2D", "OUT 3B4 02",
    "OUT 3B5 2E", "OUT 3B4 03", "OUT 3B5 07", "OUT 3B4 04", "OUT 3B5 5B", "OUT 3B4 05",
    "OUT 3B5 02", "OUT 3B4 06", "OUT 3B5 57", "OUT 3B4 07", "OUT 3B5 57", "OUT 3B4 08",
    "OUT 3B5 02", "OUT 3B4 09", "OUT 3B5 03", "OUT 3B4 0A", "OUT 3B5 00", "OUT 3B4 0B",
    "OUT 3B5 00", "OUT 3B8 0A"};
// Same order as the graphics list, with the text timing; here the mode port goes from 20h to 28h.
const std::vector<std::string> kHerculesTextPorts = {
    "OUT 3B8 20", "OUT 3B4 00", "OUT 3B5 61", "OUT 3B4 01", "OUT 3B5 50", "OUT 3B4 02",
    "OUT 3B5 52", "OUT 3B4 03", "OUT 3B5 0F", "OUT 3B4 04", "OUT 3B5 19", "OUT 3B4 05",
    "OUT 3B5 06", "OUT 3B4 06", "OUT 3B5 19", "OUT 3B4 07", "OUT 3B5 19", "OUT 3B4 08",
    "OUT 3B5 02", "OUT 3B4 09", "OUT 3B5 0D", "OUT 3B4 0A", "OUT 3B5 0B", "OUT 3B4 0B",
    "OUT 3B5 0C", "OUT 3B8 28"};

// Follows the display into Hercules graphics and back by two routes, to mode 7 and to mode 3,
// which differ in what is done after the ports are restored.
TEST_F(VideoModeTest, HerculesGraphicsAndBackToText) {
    // A marker in the last word of the cleared area: 4000h words are 8000h bytes, so the last one
    // starts at 7FFEh. A clear that stops one word short would leave 1234h here.
    Pc().WriteWord(platform::kMonoTextSegment, 0x7FFE, 0x1234);
    const unsigned ports = platform::TraceBit(TraceKind::PortOut);
    const unsigned interrupts = platform::TraceBit(TraceKind::Interrupt);
    // Memory writes are left out of this trace because the screen clear would flood it. With
    // interrupts traced as well, the equality also shows that the graphics mode is set without a
    // BIOS call.
    EXPECT_EQ(SetMode(20, 0, 0, ports | interrupts), kHerculesGraphicsPorts);
    EXPECT_EQ(State().CurrentMode, 20);
    // The BIOS data area is told mode 6, while the library's own record says 20.
    EXPECT_EQ(Pc().ReadByte(platform::kBiosDataSegment, platform::bda::kVideoMode), 6);
    EXPECT_EQ(Pc().ReadWord(platform::kMonoTextSegment, 0x7FFE), 0x0000);  // 4000h words cleared

    // Mode 7 hands the display back and ends there: one BIOS mode set.  The
    // text clear is 2000 words of blanks.
    std::vector<std::string> expected = kHerculesTextPorts;
    expected.push_back("INT 10 AX=0007 BX=0000");
    std::vector<std::string> events =
        SetMode(7, 0, 0, ports | interrupts | platform::TraceBit(TraceKind::MemoryWrite));
    // Takes the screen writes (addresses from B0000h) out of the list and counts them. Memory is
    // traced a byte at a time, so 2000 words give 4000 lines. A write anywhere else stays in
    // `events` and fails the comparison below.
    const auto cleared =
        std::erase_if(events, [](const std::string& line) { return line.rfind("MEM B", 0) == 0; });
    EXPECT_EQ(events, expected);
    EXPECT_EQ(cleared, 4000u);
    EXPECT_EQ(State().CurrentMode, 7);
    // The last cell of an 80 x 25 screen, number 1999: a blank (20h) with attribute 07h.
    EXPECT_EQ(Pc().ReadWord(platform::kMonoTextSegment, 2 * 1999), 0x0720);

    // Modes 0 to 3 go on with the colour set-up, which sets the mode again.
    graphics::SetVideoMode(20, 0, 0);
    // Starts again from the port list alone, since the mode 7 line was appended above. The
    // colour-select byte kept at 0040:0066 is missing from the lines below because this trace does
    // not include memory writes.
    expected = kHerculesTextPorts;
    for (const char* line :
         {"INT 10 AX=0003 BX=0000", "INT 10 AX=0003 BX=0000", "INT 10 AX=0B00 BX=0000",
          "INT 10 AX=0B00 BX=0100", "OUT 3D9 00", "INT 10 AX=1000 BX=0000",
          "INT 10 AX=1000 BX=0201", "INT 10 AX=1000 BX=0402", "INT 10 AX=1000 BX=0603"})
        expected.push_back(line);
    EXPECT_EQ(SetMode(3, 0, 0, ports | interrupts), expected);
    EXPECT_EQ(State().CurrentMode, 3);
}

// Each command byte goes into the FIFO at C6000h plus the write index, and only then is the index
// at C6300h moved on, so the reader never sees a slot counted before it is filled. The way back
// continues at index 4, where the first four bytes left off, and comes before the BIOS mode set.
TEST_F(VideoModeTest, ProfessionalGraphicsControllerGetsItsCommandBytes) {
    const unsigned memory = platform::TraceBit(TraceKind::MemoryWrite);
    EXPECT_EQ(
        SetMode(25, 0, 0, memory),
        std::vector<std::string>({"MEM C6000 0F", "MEM C6300 01", "MEM C6001 00", "MEM C6300 02",
                                  "MEM C6002 D0", "MEM C6300 03", "MEM C6003 00", "MEM C6300 04"}));
    EXPECT_EQ(State().CurrentMode, 25);
    const auto back = SetMode(3, 0, 0, memory | platform::TraceBit(TraceKind::Interrupt));
    // Stops the test here if there are too few events, as the next line takes the first five;
    // those after them belong to the colour set-up and are not checked.
    ASSERT_GE(back.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(back.begin(), back.begin() + 5),
              std::vector<std::string>({"MEM C6004 D0", "MEM C6300 05", "MEM C6005 01",
                                        "MEM C6300 06", "INT 10 AX=0003 BX=0000"}));
    EXPECT_EQ(State().CurrentMode, 3);
}

// A FIFO whose read index sits one past the write index is full.
struct StuckFifo {
    // With 100, reads 1 to 100 find the FIFO full and read 101 finds room.
    int DrainAfter;  // read-index reads before the controller takes a byte; -1 never
    int Reads = 0;
    uint8_t Stored = 0;
    bool Wrote = false;
};

// Puts a fake controller over the 4 KB at C6000h. Both lambdas hold the shared pointer, so the
// counters outlive the caller's copy if the device does.
void AttachFifo(platform::Machine& pc, const std::shared_ptr<StuckFifo>& fifo) {
    pc.AttachMemoryDevice({0xC6000, 0xC6FFF,
                           [fifo](uint32_t a) -> uint8_t {
                               // The write index stays 5 whatever is written to it, so the next
                               // byte belongs at C6005h, the one address the write handler notes.
                               if (a == 0xC6300) return 5;
                               if (a != 0xC6301) return 0;
                               ++fifo->Reads;
                               const bool drained =
                                   fifo->DrainAfter >= 0 && fifo->Reads > fifo->DrainAfter;
                               // Read index 6 is one past write index 5, which means full; 5
                               // equals it, which means empty.
                               return drained ? 5 : 6;
                           },
                           [fifo](uint32_t a, uint8_t v) {
                               if (a == 0xC6005) {
                                   fifo->Stored = v;
                                   fifo->Wrote = true;
                               }
                           }});
}

// The sender polls the read index until there is room, then stores the byte. If room never comes
// it must return without storing anything rather than hang.
TEST_F(VideoModeTest, PgcSendByteWaitsForRoomButNotForever) {
    auto slow = std::make_shared<StuckFifo>(StuckFifo{100});
    AttachFifo(Pc(), slow);
    graphics::PgcSendByte(0x42);
    EXPECT_TRUE(slow->Wrote);
    EXPECT_EQ(slow->Stored, 0x42);
    // 100 reads that found it full and one that found room: the index is read once for each try
    // and not again after the byte is stored.
    EXPECT_EQ(slow->Reads, 101);

    auto dead = std::make_shared<StuckFifo>(StuckFifo{-1});
    AttachFifo(Pc(), dead);
    graphics::PgcSendByte(0x42);
    EXPECT_FALSE(dead->Wrote);
}

// With the adapter present, mode 40 is set by a far call into its ROM, with ES:DI pointing at the
// 64 parameter bytes, which the library must have copied there.
TEST_F(VideoModeTest, VegaModeGoesThroughTheAdapterRom) {
    platform::InstallVegaAdapter(Pc());
    // The result is inverted: 0 means the adapter was found, 1 that it was not.
    EXPECT_EQ(graphics::IsVegaAdapter(), 0);
    graphics::SetVideoMode(18, 0, 0);
    graphics::FillRectangle(0, 0, 639, 479, 9);  // the mode set must clear this

    const auto events = SetMode(40, 0, 0, platform::TraceBit(TraceKind::FarCall));
    EXPECT_EQ(events, std::vector<std::string>({"CALL C000:0100 AX=0009 DX=03D4 ES:DI=0F00:0000"}));
    EXPECT_EQ(State().CurrentMode, 40);
    for (uint16_t i = 0; i < 64; ++i)
        ASSERT_EQ(Pc().ReadByte(graphics::kVegaParameterSegment, i),
                  graphics::VegaModeParameters()[i])
            << i;
    // 80 columns, and 33 as the last row number, so 34 text rows.
    EXPECT_EQ(Pc().ReadWord(platform::kBiosDataSegment, platform::bda::kColumns), 80);
    EXPECT_EQ(Pc().ReadByte(platform::kBiosDataSegment, platform::bda::kRowsMinusOne), 33);

    platform::GraphicsFrame frame;
    ASSERT_TRUE(Pc().Display().ReadFrame(frame));
    EXPECT_EQ(frame.Width, 640);
    EXPECT_EQ(frame.Height, 480);
    // Colour 9 filled the whole screen before the mode set, so a zero in every pixel shows that it
    // was cleared and not just blank from the start.
    for (uint8_t pixel : frame.Pixels) ASSERT_EQ(pixel, 0);
}

// Without the ROM the call target has offset 0 and the machine records the call as refused. The
// set-up carries on all the same: the display is switched on again and 40 is recorded.
TEST_F(VideoModeTest, VegaCallWithoutTheRomIsRefusedNotJumpedInto) {
    EXPECT_EQ(graphics::IsVegaAdapter(), 1);
    const auto events =
        SetMode(40, 0, 0,
                platform::TraceBit(TraceKind::FarCall) | platform::TraceBit(TraceKind::PortOut) |
                    platform::TraceBit(TraceKind::Interrupt));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "CALL C000:0000 AX=0009 DX=03D4 ES:DI=0F00:0000 refused");
    // The display is switched back on through the attribute controller.
    EXPECT_EQ(events[1], "OUT 3C0 20");
    EXPECT_EQ(State().CurrentMode, 40);
}

// The defaulted comparison is what lets whole vectors of calls be checked with EXPECT_EQ.
struct HookCall {
    int16_t Function, Colour;
    bool operator==(const HookCall&) const = default;
};
// At namespace scope because the hook is a plain function that receives only its two arguments. It
// outlives each test, so a test that uses it must clear it first.
std::vector<HookCall> HookCalls;
void RecordingHook(int16_t function, int16_t colour) {
    HookCalls.push_back({function, colour});
}

TEST_F(VideoModeTest, ExternalAdapterModesGoThroughItsHook) {
    HookCalls.clear();
    State().ModeHook = &RecordingHook;
    // With a hook in place the mode set goes through it alone: no interrupt, port or memory event.
    // The third argument, 6, reaches the hook as its colour.
    EXPECT_EQ(SetMode(32, 0, 6), std::vector<std::string>());
    EXPECT_EQ(State().CurrentMode, 32);
    EXPECT_EQ(HookCalls, std::vector<HookCall>({{3, 6}}));

    // Its pixel reads give the bank register back its value.
    State().SavedBank = 0x5A;
    EXPECT_EQ(Record([] { graphics::ReadPixel(1, 0); }, platform::TraceBit(TraceKind::PortOut)),
              std::vector<std::string>({"OUT 39A 5A"}));

    // Back to text: the hook gives up the display; mode 7 ends there.
    EXPECT_EQ(SetMode(7, 0, 0), std::vector<std::string>());
    EXPECT_EQ(State().CurrentMode, 7);
    EXPECT_EQ(HookCalls, std::vector<HookCall>({{3, 6}, {0, 0}}));

    // Without the hook the way back still sets the text mode.
    graphics::SetVideoMode(30, 0, 0);
    // Taken away only after mode 30 has been set through it, so that set adds a third call and the
    // way back to mode 3 must add none.
    State().ModeHook = nullptr;
    const auto back = SetMode(3, 0, 0, platform::TraceBit(TraceKind::Interrupt));
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.front(), "INT 10 AX=0003 BX=0000");
    EXPECT_EQ(State().CurrentMode, 3);
    EXPECT_EQ(HookCalls.size(), 3u);
}

TEST_F(VideoModeTest, InstallVgaDriverFillsThePlanarEntriesOnly) {
    // The fixture has installed the driver already; the reset makes the checks below see what this
    // one call fills in.
    graphics::ResetGraphicsState();
    const auto events = Record([] { graphics::InstallVgaDriver(); });
    // Installing only fills in library state; the display is not touched until a mode is set.
    EXPECT_TRUE(events.empty());
    const graphics::GraphicsState& s = State();
    EXPECT_EQ(s.VideoSegment, 0xA000);
    EXPECT_EQ(s.BytesPerRow, 80);
    EXPECT_EQ(s.Table.PutPixel, &graphics::PutPixel);
    EXPECT_EQ(s.Table.DrawLine, &graphics::DrawLine);
    EXPECT_EQ(s.Table.VerticalSpan, &graphics::VerticalSpan);
    EXPECT_EQ(s.Table.HorizontalSpan, &graphics::HorizontalSpan);
    EXPECT_EQ(s.Table.FillSpan, &graphics::InterleavedFillSpan);
    EXPECT_EQ(s.Table.PixelAddress, &graphics::PixelAddress);
    // The external entries stay null and no mode is recorded, so the driver leaves both for others
    // to set.
    EXPECT_EQ(s.Table.ExternalDrawLine, nullptr);
    EXPECT_EQ(s.Table.ScreenDumpRoutine, nullptr);
    EXPECT_EQ(s.CurrentMode, 0);
    EXPECT_EQ(s.SavedClipFlag, -1);
}

// An EGA with 64 KB in mode 16 pairs the planes: colour bit 0 reaches
// planes 0 and 1, bit 2 planes 2 and 3.
TEST_F(VideoModeTest, SixtyFourKilobyteEgaPairsThePlanesInMode16) {
    // `Reads` is the colour expected back. On a 64 KB adapter colour 5 (bits 0 and 2) fills all
    // four planes and reads 15, while colour 2 has only bit 1, which reaches no plane, and reads
    // 0.
    struct Case {
        uint8_t EgaInfo;  // BIOS data area byte 0040:0087
        int16_t Colour, Reads;
    };
    graphics::SetVideoMode(16, 0, 0);
    for (const Case& c : {Case{0x00, 1, 3}, Case{0x00, 4, 12}, Case{0x00, 2, 0}, Case{0x00, 5, 15},
                          Case{0x60, 1, 1}, Case{0x20, 4, 4}, Case{0x40, 13, 13}}) {
        // Bits 5 and 6 give the memory size, both clear meaning 64 KB. The byte changes between
        // cases with no mode set, so the pixel calls must look at it each time and not remember it
        // from the mode set.
        Pc().WriteByte(platform::kBiosDataSegment, 0x0087, c.EgaInfo);
        graphics::PutPixel(7, 7, c.Colour);
        EXPECT_EQ(graphics::ReadPixel(7, 7), c.Reads) << int{c.EgaInfo} << " " << c.Colour;
    }
}

// Modes the library has no memory layout for ask the BIOS for the pixel.
TEST_F(VideoModeTest, OtherModesReadPixelsThroughTheBios) {
    const unsigned interrupts = platform::TraceBit(TraceKind::Interrupt);
    // Only the recorded mode is changed, since that is what selects how a pixel is read; the
    // emulated display stays as it was.
    State().CurrentMode = 25;
    EXPECT_EQ(Record([] { graphics::ReadPixel(5, 6); }, interrupts),
              std::vector<std::string>({"INT 10 AX=0D00 BX=0000"}));
    // The trace lines show AX and BX only, so the column in CX and the row in DX are checked on
    // the event itself.
    EXPECT_EQ(Pc().Tracing().Events().front().Regs.Cx, 5);
    EXPECT_EQ(Pc().Tracing().Events().front().Regs.Dx, 6);
    State().CurrentMode = 0x83;
    EXPECT_EQ(Record([] { graphics::ReadPixel(5, 6); }, interrupts),
              std::vector<std::string>({"INT 10 AX=0D00 BX=8000"}));
    State().CurrentMode = 18;
    // Mode 18 has a layout the library knows, so the pixel comes from memory and no interrupt is
    // issued.
    EXPECT_TRUE(Record([] { graphics::ReadPixel(5, 6); }, interrupts).empty());
}

// The 4-colour screen: 2 bits a pixel, odd rows 2000h on, the row filler
// used by rectangles in modes 4 and 5.
TEST_F(VideoModeTest, FourColourRectanglesGoThroughTheInterleavedFiller) {
    graphics::SetVideoMode(4, 0, 0);
    // Four pixels share a byte, the leftmost in the top bits. Pixels 2 and 3 in colour 3 are the
    // low half of byte 0 (0Fh), and pixels 4 and 5 the high half of byte 1 (F0h). Row 1 repeats
    // this from 2000h.
    graphics::FillRectangle(2, 0, 5, 1, 3);
    EXPECT_EQ(Pc().ReadByte(platform::kColourTextSegment, 0x0000), 0x0F);
    EXPECT_EQ(Pc().ReadByte(platform::kColourTextSegment, 0x0001), 0xF0);
    EXPECT_EQ(Pc().ReadByte(platform::kColourTextSegment, 0x2000), 0x0F);
    EXPECT_EQ(Pc().ReadByte(platform::kColourTextSegment, 0x2001), 0xF0);
    // Only pixels 318 and 319 remain of the span: the low half of byte 79 in colour 1, binary
    // 0101, which is 05h. Row 199 is odd, so it is row 99 of the second bank. The byte after it
    // must stay 0, or the span has run past the row.
    graphics::InterleavedFillSpan(318, 400, 199, 1);  // cut at the right edge
    EXPECT_EQ(Pc().ReadByte(platform::kColourTextSegment, 0x2000 + 99 * 80 + 79), 0x05);
    EXPECT_EQ(Pc().ReadByte(platform::kColourTextSegment, 0x2000 + 99 * 80 + 80), 0x00);
}

}  // namespace
