// Two corners of the adapter's register model that the drawing code does not
// reach but a program may: write mode 3, where the CPU byte is a mask and
// not data, and the colour-select register's share of the DAC index.
#include <gtest/gtest.h>

#include <array>

#include "platform/machine.h"
#include "platform/vga.h"

namespace {

using Planes = std::array<uint8_t, 4>;

void GraphicsController(uint8_t index, uint8_t value) {
    platform::Pc().Out(0x3CE, index);
    platform::Pc().Out(0x3CF, value);
}

class VgaRegisterTest : public ::testing::Test {
  protected:
    VgaRegisterTest() : Adapter(*Pc->VgaAdapter()) {
        platform::CpuRegisters r;
        r.Ax = 0x0012;
        Pc->Interrupt(0x10, r);
    }

    platform::ScopedMachine Pc;
    platform::Vga& Adapter;
};

// Write mode 3: every plane takes its set/reset bit spread to a byte (Enable
// Set/Reset plays no part), combined with the latch by the function, under
// a mask that is the Bit Mask register ANDed with the CPU byte rotated.
// The latches hold AAh, 55h, CCh, 33h (planes 0 to 3).
TEST_F(VgaRegisterTest, WriteModeThreeTakesTheCpuByteAsAMask) {
    struct Case {
        const char* Name;
        uint8_t Cpu, RotateFunction, BitMask, SetReset, EnableSetReset;
        Planes Expected;
    };
    const Case cases[] = {
        {"0Fh reaches the right half", 0x0F, 0x00, 0xFF, 0x05, 0x00, {0xAF, 0x50, 0xCF, 0x30}},
        {"the Bit Mask narrows it", 0x3C, 0x00, 0xF0, 0x0F, 0x00, {0xBA, 0x75, 0xFC, 0x33}},
        {"rotated first", 0x01, 0x01, 0xFF, 0x00, 0x00, {0x2A, 0x55, 0x4C, 0x33}},
        {"Enable Set/Reset ignored", 0xF0, 0x00, 0xFF, 0x0A, 0x05, {0x0A, 0xF5, 0x0C, 0xF3}},
        {"XOR with the latch", 0xFF, 0x18, 0xFF, 0x03, 0x00, {0x55, 0xAA, 0xCC, 0x33}},
        {"AND with the latch", 0x81, 0x08, 0xFF, 0x0C, 0x00, {0x2A, 0x54, 0xCC, 0x33}},
        {"00h changes nothing", 0x00, 0x00, 0xFF, 0x0F, 0x0F, {0xAA, 0x55, 0xCC, 0x33}},
    };
    constexpr uint16_t kOffset = 4321;
    const Planes latch = {0xAA, 0x55, 0xCC, 0x33};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (int p = 0; p < 4; ++p) Adapter.PlaneByte(p, kOffset) = latch[static_cast<size_t>(p)];
        GraphicsController(5, 0x00);
        (void)Pc->ReadByte(0xA000, kOffset);  // loads the latches
        for (int p = 0; p < 4; ++p) Adapter.PlaneByte(p, kOffset) = 0x99;
        GraphicsController(0, c.SetReset);
        GraphicsController(1, c.EnableSetReset);
        GraphicsController(3, c.RotateFunction);
        GraphicsController(8, c.BitMask);
        GraphicsController(5, 0x03);
        Pc->WriteByte(0xA000, kOffset, c.Cpu);
        Planes written;
        for (int p = 0; p < 4; ++p) written[static_cast<size_t>(p)] = Adapter.PlaneByte(p, kOffset);
        EXPECT_EQ(written, c.Expected);
    }
}

// The DAC index of a 4-bit pixel: its palette register (6 bits), with bits
// 4-5 replaced by colour-select bits 0-1 when mode control bit 7 is set, and
// colour-select bits 2-3 as index bits 6-7 always.
TEST_F(VgaRegisterTest, ColourSelectBitsInTheDacIndex) {
    struct Case {
        const char* Name;
        uint8_t Palette, ColourSelect, ModeControl;
        int DacIndex;
    };
    const Case cases[] = {
        {"palette alone", 0x05, 0x00, 0x01, 0x05},
        {"select bit 2", 0x05, 0x04, 0x01, 0x45},
        {"select bit 3", 0x05, 0x08, 0x01, 0x85},
        {"select bits 2 and 3", 0x05, 0x0C, 0x01, 0xC5},
        {"palette bits 4-5 kept", 0x35, 0x0C, 0x01, 0xF5},
        {"select bits 0-1 unused without bit 7", 0x05, 0x03, 0x01, 0x05},
        {"select bits 0-1 for palette bits 4-5", 0x35, 0x01, 0x81, 0x15},
        {"all four select bits", 0x35, 0x0E, 0x81, 0xE5},
        {"palette bits 6-7 are not the register's", 0xC5, 0x00, 0x01, 0x05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            const platform::Vga::RegisterEdit edit = Adapter.EditRegisters();
            platform::VgaRegisters& regs = *edit;
            for (auto& entry : regs.Dac) entry = {0, 0, 0};
            regs.Dac[static_cast<size_t>(c.DacIndex)] = {63, 63, 63};
            regs.Attribute[1] = c.Palette;
            regs.Attribute[platform::vgareg::kColourSelect] = c.ColourSelect;
            regs.Attribute[platform::vgareg::kModeControl] = c.ModeControl;
        }
        EXPECT_EQ(Adapter.PaletteColour(1), (platform::Rgb{255, 255, 255}));
    }
}

}  // namespace
