/*
 * Drives an emulated PC the way a real-mode program would, through BIOS and DOS interrupts, port
 * reads and segment:offset memory, and checks what it leaves on screen, in registers and in RAM.
 * Nearly every test builds its own ScopedMachine, which becomes the machine platform::Pc()
 * returns, so the Video helper and the pc-> calls act on the same state. Results are read back
 * through the display view or the bus's Peek, neither of which triggers attached devices. Hosts,
 * interrupt services, memory devices and port devices are plugged in to see who is asked first and
 * what falls through.
 */
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interrupt_call.h"
#include "platform/shutdown.h"

namespace {

using platform::CpuRegisters;

using platform_test::Video;

TEST(MachineVideo, StartsIn80x25ColourTextWithBlankScreen) {
    platform::ScopedMachine pc;
    // Function 0Fh returns the video mode in AL, the column count in AH and the active page in BH.
    auto r = Video(0x0F00);
    EXPECT_EQ(r.Al(), 3);
    EXPECT_EQ(r.Ah(), 80);
    EXPECT_EQ(r.Bh(), 0);
    EXPECT_EQ(pc->TextSegment(), platform::kColourTextSegment);
    EXPECT_EQ(pc->ReadWord(0x40, platform::bda::kCrtBasePort), 0x3D4);
    EXPECT_EQ(pc->Display().CellChar(24, 79), ' ');
    EXPECT_EQ(pc->Display().CellAttr(24, 79), 0x07);
    // Bits 4 and 5 of the equipment word, both set, mean a monochrome adapter. The text segment
    // follows that word in the BIOS data area, so changing it takes effect without a mode set.
    pc->WriteWord(0x40, platform::bda::kEquipment, 0x0030);
    EXPECT_EQ(pc->TextSegment(), platform::kMonoTextSegment);
}

TEST(MachineVideo, WriteCellsRunsOnAlongRowsAndStopsAtPageEnd) {
    platform::ScopedMachine pc;
    Video(0x0200, 0, 0, 0x0A4E);  // row 10, column 78
    // Function 09h takes the character in AL, the attribute in BL and the count in CX. Five cells
    // from column 78 fill 78 and 79 of row 10, then 0 to 2 of row 11, so column 3 stays blank.
    Video(0x0941, 0x001E, 5);     // 'A' in 1Eh, 5 times
    EXPECT_EQ(pc->Display().CellChar(10, 78), 'A');
    EXPECT_EQ(pc->Display().CellChar(10, 79), 'A');
    EXPECT_EQ(pc->Display().CellChar(11, 2), 'A');
    EXPECT_EQ(pc->Display().CellAttr(11, 2), 0x1E);
    EXPECT_EQ(pc->Display().CellChar(11, 3), ' ');
    int row, column;
    pc->Display().CursorPosition(0, row, column);
    // Function 09h does not move the cursor, unlike teletype output, even when the run crosses
    // into the next row.
    EXPECT_EQ(row, 10);
    EXPECT_EQ(column, 78);
    // A count reaching past the last cell writes nothing beyond the page.
    Video(0x0200, 0, 0, 0x184F);
    // Only one of the 300 cells fits, as the cursor is on the last one. The page is 80 * 25 * 2 =
    // 4000 bytes, so offset 4000 is the first byte that must stay as it was.
    Video(0x0942, 0x0007, 300);
    EXPECT_EQ(pc->Display().CellChar(24, 79), 'B');
    EXPECT_EQ(pc->ReadByte(0xB800, 4000), ' ');
}

TEST(MachineVideo, ScrollUpDownAndBlank) {
    platform::ScopedMachine pc;
    // Labels rows 0 to 4 with their own digit in three columns. The scroll window covers only two
    // of them, which leaves column 2 as a control.
    for (int row = 0; row < 5; ++row) {
        Video(0x0200, 0, 0, static_cast<uint16_t>(row << 8));
        Video(static_cast<uint16_t>(0x0900 | ('0' + row)), 0x0007, 3);
    }
    Video(0x0601, 0x1700, 0x0000, 0x0401);  // up one line in rows 0-4, columns 0-1
    EXPECT_EQ(pc->Display().CellChar(0, 0), '1');
    EXPECT_EQ(pc->Display().CellChar(0, 2), '0');  // outside the window: untouched
    EXPECT_EQ(pc->Display().CellChar(4, 0), ' ');
    EXPECT_EQ(pc->Display().CellAttr(4, 0), 0x17);
    // Column 0 now reads 1, 2, 3, 4, blank. Moving down two lines puts '1' on row 2 and leaves
    // rows 0 and 1 blank in attribute 20h.
    Video(0x0702, 0x2000, 0x0000, 0x0401);  // down two lines
    EXPECT_EQ(pc->Display().CellChar(2, 0), '1');
    EXPECT_EQ(pc->Display().CellAttr(1, 1), 0x20);
    Video(0x0600, 0x4000, 0x0000, 0x0450);  // AL=0 blanks; right past the screen is clipped
    for (int row = 0; row < 5; ++row) EXPECT_EQ(pc->Display().CellAttr(row, 79), 0x40);
    // Column 80 of row 4 has the same offset as column 0 of row 5, so an unclipped right edge
    // would show up here.
    EXPECT_EQ(pc->Display().CellAttr(5, 0), 0x07);
}

// A scroll moves whole rows through RAM; with a device on the text pages it
// goes cell by cell through the device instead.  Both leave the same screen
// and count the same display-memory writes for the hosts.
TEST(MachineVideo, ScrollThroughADeviceOnTheTextPagesGivesWhatRamGives) {
    // Calls the interrupt on the machine passed in, not through Video, because two machines exist
    // at once and Video reaches only the current one.
    auto scroll = [](platform::Machine& pc) {
        // The pattern gives neighbouring bytes and neighbouring rows different values: offset 0
        // holds 1, and offset 160 holds 1121 mod 256 = 97. A cell copied from the wrong place is
        // therefore noticed.
        for (uint16_t i = 0; i < 3 * 160; ++i)
            pc.WriteByte(0xB800, i, static_cast<uint8_t>(i * 7 + 1));
        // Taken after the fill, so the difference counts only the scroll's own writes.
        const uint64_t before = pc.Display().Generation();
        CpuRegisters r;
        r.Ax = 0x0601;  // up one line
        r.Bx = 0x1E00;
        r.Cx = 0x0001;  // rows 0-2, columns 1-3
        r.Dx = 0x0203;
        pc.Interrupt(0x10, r);
        return pc.Display().Generation() - before;
    };
    platform::ScopedMachine plain;
    const uint64_t plainWrites = scroll(plain.Get());
    platform::ScopedMachine withDevice;
    // Backs the device's whole range, B8000h to B8FFFh, with one byte per address.
    std::vector<uint8_t> cells(0x1000);
    std::vector<uint32_t> written;
    withDevice->AttachMemoryDevice({0xB8000, 0xB8FFF,
                                    [&](uint32_t a) { return cells[a - 0xB8000]; },
                                    [&](uint32_t a, uint8_t v) {
                                        written.push_back(a - 0xB8000);
                                        cells[a - 0xB8000] = v;
                                    }});
    written.clear();
    const uint64_t deviceWrites = scroll(withDevice.Get());
    for (uint32_t i = 0; i < 3 * 160; ++i) EXPECT_EQ(cells[i], plain->Bus().Peek(0xB8000 + i)) << i;
    EXPECT_EQ(plain->Bus().Peek(0xB8000 + 320 + 2), 0x20);  // the new bottom row: blank,
    EXPECT_EQ(plain->Bus().Peek(0xB8000 + 320 + 3), 0x1E);  // in the attribute asked for
    EXPECT_EQ(deviceWrites, plainWrites);
    // The first 480 entries come from the pattern fill, one per byte, so the scroll's writes begin
    // at index 480. Columns 1 to 3 of row 0 are byte offsets 2 to 7.
    ASSERT_GE(written.size(), 3 * 160u);
    // Row 0 first, its three cells left to right, character then attribute.
    EXPECT_EQ(std::vector<uint32_t>(written.begin() + 3 * 160, written.begin() + 3 * 160 + 6),
              (std::vector<uint32_t>{2, 3, 4, 5, 6, 7}));
}

TEST(MachineVideo, TeletypeWrapsAndScrollsWithTheAttributeAtTheCursor) {
    platform::ScopedMachine pc;
    Video(0x0200, 0, 0, 0x1800);
    Video(0x0920, 0x0002, 80);  // last row green on black
    Video(0x0E41);              // 'A' keeps the cell's attribute
    EXPECT_EQ(pc->Display().CellChar(24, 0), 'A');
    EXPECT_EQ(pc->Display().CellAttr(24, 0), 0x02);
    // Carriage return goes to column 0 and line feed then scrolls, as the cursor is on row 24. The
    // new row takes the green attribute found at the cursor, not the default 07h.
    Video(0x0E0D);
    Video(0x0E0A);  // past the last row: scroll
    EXPECT_EQ(pc->Display().CellChar(23, 0), 'A');
    EXPECT_EQ(pc->Display().CellAttr(24, 5), 0x02);
    Video(0x0E08);  // backspace in column 0 stays
    int row, column;
    pc->Display().CursorPosition(0, row, column);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(column, 0);
}

TEST(MachineVideo, CursorShapeHidesWithStartBelowTheCell) {
    platform::ScopedMachine pc;
    EXPECT_TRUE(pc->Display().CursorVisible());
    EXPECT_EQ(pc->Display().CursorShape(), (platform::CursorLines{6, 7}));
    Video(0x0100, 0, 0x1000);
    EXPECT_FALSE(pc->Display().CursorVisible());
    EXPECT_EQ(Video(0x0300).Cx, 0x1000);
    // The hiding bit is no line: a hidden block cursor keeps its lines.
    Video(0x0100, 0, 0x200F);
    EXPECT_FALSE(pc->Display().CursorVisible());
    EXPECT_EQ(pc->Display().CursorShape(), (platform::CursorLines{0, 15}));
}

TEST(MachinePorts, DisplayStatusTogglesRetraceBits) {
    platform::ScopedMachine pc;
    // Two reads in a row must differ in bits 0 and 3, the retrace bits, and in no others, so a
    // program polling for a change sees one.
    const uint8_t a = pc->In(0x3DA), b = pc->In(0x3DA);
    EXPECT_EQ(a ^ b, 0x09);
}

// Counts the machine's calls to its host and keeps the console bytes. Its wait ends at once
// because it supplies a key itself.
class CountingHost : public platform::Host {
  public:
    void WaitForKey() override {
        // Enter, with scan code 1Ch in the high byte and ASCII 0Dh in the low. It must be queued
        // before returning, or the blocked read would have nothing to deliver.
        platform::Pc().PushKey(0x1C0D);
        ++Waits;
    }
    void Poll() override { ++Polls; }
    void ConsoleOutput(uint8_t byte) override { Console += static_cast<char>(byte); }
    int Waits = 0, Polls = 0;
    std::string Console;
};

TEST(MachineKeyboard, BufferPeekReadAndKeyboardHit) {
    platform::ScopedMachine pc;
    CountingHost host;
    pc->SetHost(&host);
    CpuRegisters r;
    // Function 01h only peeks: it sets the zero flag when the buffer is empty, and polls the host
    // so that a loop of peeks still lets input arrive.
    r.Ax = 0x0100;
    pc->Interrupt(0x16, r);
    EXPECT_TRUE(r.Zero);
    EXPECT_EQ(host.Polls, 1);
    pc->PushKey(0x2064);
    r.Ax = 0x0100;
    pc->Interrupt(0x16, r);
    EXPECT_FALSE(r.Zero);
    EXPECT_EQ(r.Ax, 0x2064);
    // DOS function 0Bh reads the same buffer: FFh means a key is waiting, 00h none. Neither this
    // nor the peek removes the key; only function 00h below does.
    r.Ax = 0x0B00;
    pc->Interrupt(0x21, r);
    EXPECT_EQ(r.Al(), 0xFF);
    r.Ax = 0;
    pc->Interrupt(0x16, r);
    EXPECT_EQ(r.Ax, 0x2064);
    r.Ax = 0;
    pc->Interrupt(0x16, r);  // empty: the host supplies a key
    EXPECT_EQ(r.Ax, 0x1C0D);
    EXPECT_EQ(host.Waits, 1);
    r.Ax = 0x0B00;
    pc->Interrupt(0x21, r);
    EXPECT_EQ(r.Al(), 0x00);
}

TEST(MachineConsole, WriteTranslatesNewlinesAndDrawsOnScreen) {
    platform::ScopedMachine pc;
    CountingHost host;
    pc->SetHost(&host);
    platform::ConsoleWrite("ab\nc");
    EXPECT_EQ(host.Console, "ab\r\nc");
    EXPECT_EQ(pc->Display().CellChar(0, 1), 'b');
    EXPECT_EQ(pc->Display().CellChar(1, 0), 'c');
    // Each row is given without its trailing blanks and ends in a newline, so an empty row is a
    // newline alone.
    EXPECT_EQ(pc->Display().ScreenText().substr(0, 6), "ab\nc\n\n");
    platform::ConsoleWrite("\tx");  // a tab moves on to the next multiple of 8
    EXPECT_EQ(pc->Display().CellChar(1, 8), 'x');
    EXPECT_EQ(host.Console.back(), 'x');
}

TEST(MachineServices, InstalledServiceChainsToTheOneBefore) {
    platform::ScopedMachine pc;
    std::vector<int> seen;
    // The newest service sees the call first and decides whether the older one runs. AH is
    // recorded before next(r), since function 0Fh overwrites it with the column count.
    pc->InstallService(0x10, [&](CpuRegisters& r, const platform::NextService& next) {
        seen.push_back(r.Ah());
        if (r.Ah() != 0x12) next(r);
    });
    Video(0x1200);
    EXPECT_EQ(Video(0x0F00).Al(), 3);  // passed on to the built-in service
    EXPECT_EQ(seen, (std::vector<int>{0x12, 0x0F}));
}

TEST(Cp437, ShowsControlCodesBoxDrawingAndTheTopOfTheTable) {
    struct Case {
        uint8_t Byte;
        char32_t Shown;
    };
    // Bytes below 20h and 7Fh map to the glyphs the ROM font draws for them, not to control
    // characters.
    for (auto c : {Case{0x01, U'\u263A'}, Case{0x1F, U'\u25BC'}, Case{0x7F, U'\u2302'},
                   Case{0xB0, U'\u2591'}, Case{0xC9, U'\u2554'}, Case{0xDB, U'\u2588'},
                   Case{0xE1, U'\u00DF'}, Case{0xFE, U'\u25A0'}, Case{0xFF, U'\u00A0'}}) {
        EXPECT_EQ(platform::Cp437ToUnicode(c.Byte), c.Shown) << int(c.Byte);
    }
    std::string s;
    // 2554h needs three bytes: its bits split 0010, 010101, 010100 and gain the prefixes E0h, 80h
    // and 80h, giving E2 95 94.
    platform::AppendUtf8(s, U'\u2554');
    EXPECT_EQ(s, "\xE2\x95\x94");
}

TEST(Shutdown, HooksRunOnceLatestFirst) {
    std::string order;
    platform::AddShutdownHook([&] { order += 'a'; });
    platform::AddShutdownHook([&] { order += 'b'; });
    platform::RunShutdownHooks();
    // A second run finds nothing left to call; otherwise the order would read "baba".
    platform::RunShutdownHooks();
    EXPECT_EQ(order, "ba");
}

}  // namespace

namespace {

TEST(MemoryBus, SegmentArithmeticWrapsAtOneMebibyte) {
    platform::ScopedMachine pc;
    // FFFF0h + 10h = 100000h, which needs a 21st address bit; with that bit dropped it lands on
    // address 0.
    pc->WriteByte(0xFFFF, 0x0010, 0xAB);  // FFFF:0010 is physical 0 on an 8086
    EXPECT_EQ(pc->ReadLinear(0), 0xAB);
    EXPECT_EQ(pc->ReadByte(0x0000, 0x0000), 0xAB);
    pc->WriteLinear(0x1000FF, 0x5A);  // address bit 20 is dropped
    EXPECT_EQ(pc->ReadByte(0x000F, 0x000F), 0x5A);
    // The high byte goes to 1000:0000, not on to linear 20000h, because the offset wraps within 16
    // bits.
    pc->WriteWord(0x1000, 0xFFFF, 0x1234);  // a word across a segment end wraps the offset
    EXPECT_EQ(pc->ReadByte(0x1000, 0xFFFF), 0x34);
    EXPECT_EQ(pc->ReadByte(0x1000, 0x0000), 0x12);
}

TEST(MemoryBus, DevicesClaimTheirRangeAndRamKeepsTheRestOfThePage) {
    platform::ScopedMachine pc;
    std::vector<uint32_t> reads, writes;
    // The range is inclusive at both ends and stops partway through a page, so page-level lookup
    // alone cannot decide who owns an address.
    pc->AttachMemoryDevice({0xC6000, 0xC6301,
                            [&](uint32_t a) {
                                reads.push_back(a);
                                return uint8_t{0x77};
                            },
                            [&](uint32_t a, uint8_t) { writes.push_back(a); }});
    pc->WriteLinear(0xC6301, 1);
    pc->WriteLinear(0xC6302, 2);  // same 4 KiB page, outside the device: RAM
    EXPECT_EQ(pc->ReadLinear(0xC6000), 0x77);
    EXPECT_EQ(pc->ReadLinear(0xC6302), 2);
    EXPECT_EQ(pc->ReadLinear(0xC5FFF), 0);
    EXPECT_EQ(writes, (std::vector<uint32_t>{0xC6301}));
    EXPECT_EQ(reads, (std::vector<uint32_t>{0xC6000}));
    // Looking at the machine never reaches the device.
    EXPECT_EQ(pc->Bus().Peek(0xC6000), 0);
    EXPECT_EQ(reads.size(), 1u);
}

TEST(MemoryBus, DisplayViewReadsNoDevice) {
    platform::ScopedMachine pc;
    int deviceReads = 0;
    pc->AttachMemoryDevice({0xB8000, 0xBFFFF,
                            [&](uint32_t) {
                                ++deviceReads;
                                return uint8_t{0};
                            },
                            nullptr});
    // Handlers may have side effects on reading, so drawing the screen must not call them. The
    // blank rows come from the RAM underneath.
    const std::string text = pc->Display().ScreenText();
    EXPECT_EQ(text, std::string(25, '\n'));
    EXPECT_EQ(deviceReads, 0);
}

// The machine hands the planes straight to the VGA only while no later
// device has taken a page of them; then the bus's page table decides again.
TEST(MemoryBus, ALaterDeviceOnThePlanesTakesItsPagesFromTheVga) {
    platform::ScopedMachine pc;
    // Mode 12h is 640x480 in 16 colours, with the VGA planes at segment A000h.
    Video(0x0012);
    std::vector<uint32_t> writes;
    pc->AttachMemoryDevice({0xA0000, 0xA0FFF, [](uint32_t) { return uint8_t{0x77}; },
                            [&](uint32_t a, uint8_t) { writes.push_back(a); }});
    // Offset 0010h lies in the 4 KiB page the new device took, 2000h two pages above it. Only the
    // second write may reach plane 0.
    pc->WriteByte(0xA000, 0x0010, 0xFF);
    pc->WriteByte(0xA000, 0x2000, 0xFF);
    EXPECT_EQ(writes, (std::vector<uint32_t>{0xA0010}));
    EXPECT_EQ(pc->ReadByte(0xA000, 0x0010), 0x77);
    EXPECT_EQ(pc->VgaAdapter()->PlaneByte(0, 0x0010), 0x00);
    EXPECT_EQ(pc->VgaAdapter()->PlaneByte(0, 0x2000), 0xFF);
}

TEST(PortSpace, LaterDeviceFirstAndUnclaimedPortsFloat) {
    platform::ScopedMachine pc;
    std::string order;
    pc->AttachPortDevice({[&](uint16_t port, uint8_t& v) {
                              order += 'a';
                              v = 0x11;
                              return port == 0x3C5 || port == 0x3CF;
                          },
                          [&](uint16_t port, uint8_t) { return port == 0x3C5; }});
    pc->AttachPortDevice({[&](uint16_t port, uint8_t& v) {
                              order += 'b';
                              v = 0x22;
                              return port == 0x3CF;
                          },
                          nullptr});
    EXPECT_EQ(pc->In(0x3CF), 0x22);
    EXPECT_EQ(pc->In(0x3C5), 0x11);
    EXPECT_EQ(pc->In(0x2F8), 0xFF);
    // Port 3CFh asks only b, which claims it; 3C5h asks b, then a; 2F8h asks both and neither
    // claims it. That gives b, ba, ba. The value a declining handler stored is dropped, hence FFh
    // for the last.
    EXPECT_EQ(order, "bbaba");
}

TEST(MachineKeyboard, BufferHoldsFifteenKeys) {
    platform::ScopedMachine pc;
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(pc->PushKey(static_cast<uint16_t>(0x1E61 + i)));
    // The sixteenth key is refused and must not displace an older one; the loop below then reads
    // the fifteen back in the order they were pushed.
    EXPECT_FALSE(pc->PushKey(0x2064));
    EXPECT_EQ(pc->Keys().Size(), 15u);
    CpuRegisters r;
    for (int i = 0; i < 15; ++i) {
        r.Ax = 0;
        pc->Interrupt(0x16, r);
        EXPECT_EQ(r.Ax, 0x1E61 + i);
    }
}

TEST(MachineServices, ServiceCanExtendTheOneBehindIt) {
    platform::ScopedMachine pc;
    // A front service that adds a function and post-processes another.
    pc->InstallService(0x10, [](CpuRegisters& r, const platform::NextService& next) {
        if (r.Ah() == 0x1A) {
            r.SetAl(0x1A);
            return;
        }
        next(r);
        // Tests the result, not the function number: after next(r), AH holds the 80 columns
        // returned by function 0Fh.
        if (r.Ah() == 80) r.SetBh(0x42);
    });
    EXPECT_EQ(Video(0x1A00).Al(), 0x1A);
    const auto mode = Video(0x0F00);
    EXPECT_EQ(mode.Al(), 3);
    EXPECT_EQ(mode.Bh(), 0x42);
    EXPECT_EQ(Video(0x1B00).Ax, 0x1B00);  // the text BIOS leaves unknown functions alone
}

TEST(MachineVideo, TeletypePastTheRightEdgeWrapsToTheNextRow) {
    struct Case {
        const char* Name;
        uint16_t Cursor;  // row high, column low
        int Row, Column;  // where the character lands
        int AfterRow, AfterColumn;
    };
    // A cursor already past column 79 wraps before the character is drawn, and by one row only:
    // column 200 goes to row 6, not two rows on. From row 24 the wrap scrolls first, so the
    // character lands on row 24 again.
    for (const Case c :
         {Case{"column 79", 0x054F, 5, 79, 6, 0}, Case{"column 80", 0x0550, 6, 0, 6, 1},
          Case{"column 200", 0x05C8, 6, 0, 6, 1},
          Case{"column 80 of the last row scrolls", 0x1850, 24, 0, 24, 1}}) {
        platform::ScopedMachine pc;
        Video(0x0200, 0, 0, c.Cursor);
        Video(0x0E58);
        EXPECT_EQ(pc->Display().CellChar(c.Row, c.Column), 'X') << c.Name;
        int row, column;
        pc->Display().CursorPosition(0, row, column);
        EXPECT_EQ(row, c.AfterRow) << c.Name;
        EXPECT_EQ(column, c.AfterColumn) << c.Name;
        // Counting over the whole screen catches a stray second copy that checking the expected
        // cell alone would miss.
        int xs = 0;
        for (int r2 = 0; r2 < 25; ++r2)
            for (int k = 0; k < 80; ++k) xs += pc->Display().CellChar(r2, k) == 'X';
        EXPECT_EQ(xs, 1) << c.Name;
    }
}

TEST(MachineDeath, NoCurrentMachineIsALoudError) {
    // Depends on no ScopedMachine being alive at this point.
    EXPECT_DEATH(platform::Pc(), "no emulated machine");
}

// A blocking read with an empty buffer and no host can never finish, so the machine aborts. The
// hook writes to stderr because that is what the death test matches, and the pattern requires its
// line to come before the error message.
TEST(MachineDeath, HostWithoutAKeyRunsTheShutdownHooksFirst) {
    EXPECT_DEATH(
        {
            platform::ScopedMachine pc;
            platform::AddShutdownHook([] { std::fputs("hooks ran\n", stderr); });
            CpuRegisters r;
            pc->Interrupt(0x16, r);  // no host, no key
        },
        "hooks ran\n.*none can come");
}

}  // namespace
