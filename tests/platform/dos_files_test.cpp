/*
 * Drives the emulated DOS file and memory functions through INT 21h and checks the carry flag and
 * registers they return. File names and read data pass through one scratch segment of emulated
 * memory: a name is put at offset 0, where an open with the default DX looks for it, and reads go
 * to higher offsets. A machine must be current before the first call, so the fixture holds one and
 * the memory test makes its own.
 */
#include "platform/dos_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "interrupt_call.h"
#include "platform/dos_memory.h"
#include "platform/machine.h"

namespace {

using platform::CpuRegisters;

constexpr uint16_t kData = 0x0800;  // scratch segment for names and buffers

CpuRegisters Dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
                 uint16_t ds = kData, uint16_t es = 0) {
    return platform_test::Interrupt(0x21, ax, bx, cx, dx, ds, es);
}

// The loop runs to i == size, one past the last character, to store the zero that ends the name.
void PutName(const std::string& name) {
    for (size_t i = 0; i <= name.size(); ++i) {
        platform::Pc().WriteByte(kData, static_cast<uint16_t>(i), i < name.size() ? name[i] : 0);
    }
}

class DosFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // One file per process: ctest runs the tests of this fixture at the
        // same time, and one's TearDown must not remove another's file.
        Path = (std::filesystem::temp_directory_path() /
                ("korvelan-dos-files-test-" + std::to_string(getpid()) + ".bin"))
                   .string();
        std::ofstream(Path, std::ios::binary) << "0123456789";
    }
    void TearDown() override { std::filesystem::remove(Path); }
    // Made before SetUp and destroyed after TearDown, so a machine is current throughout a test.
    platform::ScopedMachine Pc;
    std::string Path;
};

TEST_F(DosFiles, OpenReadSeekClose) {
    PutName(Path);
    const auto open = Dos(0x3D00);
    ASSERT_FALSE(open.Carry);
    const uint16_t h = open.Ax;
    // DOS keeps handles 0 to 4 for its standard devices, so a file gets 5 or more.
    EXPECT_GE(h, 5);

    auto read = Dos(0x3F00, h, 4, 0x100);
    ASSERT_FALSE(read.Carry);
    EXPECT_EQ(read.Ax, 4);
    EXPECT_EQ(Pc->ReadByte(kData, 0x100), '0');
    EXPECT_EQ(Pc->ReadByte(kData, 0x103), '3');

    // AL picks the origin: 0 the start, 1 the current position, 2 the end. CX:DX is a signed
    // 32-bit offset, so FFFF:FFFD is -3, and the new position comes back in DX:AX.
    auto size = Dos(0x4202, h, 0, 0);  // to the end: the size
    EXPECT_FALSE(size.Carry);
    EXPECT_EQ(size.Ax, 10);
    EXPECT_EQ(size.Dx, 0);
    EXPECT_EQ(Dos(0x3F00, h, 4, 0x100).Ax, 0);  // nothing past the end

    EXPECT_EQ(Dos(0x4200, h, 0, 8).Ax, 8);
    read = Dos(0x3F00, h, 100, 0x200);  // a short read
    EXPECT_EQ(read.Ax, 2);
    EXPECT_EQ(Pc->ReadByte(kData, 0x201), '9');
    EXPECT_EQ(Dos(0x4201, h, 0xFFFF, 0xFFFD).Ax, 7);  // back 3 from 10

    auto before = Dos(0x4200, h, 0xFFFF, 0xFFFF);  // before the start
    EXPECT_TRUE(before.Carry);
    EXPECT_EQ(before.Ax, platform::doserr::kSeekError);

    EXPECT_FALSE(Dos(0x3E00, h).Carry);
    EXPECT_TRUE(Dos(0x3E00, h).Carry);  // closed already
    EXPECT_EQ(Dos(0x3F00, h, 4, 0).Ax, platform::doserr::kInvalidHandle);
}

TEST_F(DosFiles, OpenFailures) {
    const struct {
        const char* Name;
        std::string File;
        uint16_t Ax;
        uint16_t Error;
    } cases[] = {
        {"missing file", "/nonexistent/korvelan.gen", 0x3D00, platform::doserr::kFileNotFound},
        {"directory", "/tmp", 0x3D00, platform::doserr::kAccessDenied},
        {"empty name", "", 0x3D00, platform::doserr::kPathNotFound},
        {"name too long", std::string(200, 'x'), 0x3D00, platform::doserr::kPathNotFound},
        {"bad access", "", 0x3D07, platform::doserr::kInvalidAccess},
    };
    for (const auto& c : cases) {
        PutName(c.File);
        const auto r = Dos(c.Ax);
        EXPECT_TRUE(r.Carry) << c.Name;
        EXPECT_EQ(r.Ax, c.Error) << c.Name;
    }
    // 20 is the first number past fifteen handles counted from 5.
    for (uint16_t bad : {0, 4, 20, 0xFFFF}) {
        EXPECT_EQ(Dos(0x3E00, bad).Ax, platform::doserr::kInvalidHandle) << bad;
        EXPECT_EQ(Dos(0x4200, bad).Ax, platform::doserr::kInvalidHandle) << bad;
    }
}

TEST_F(DosFiles, FifteenHandlesAtOnce) {
    PutName(Path);
    for (int i = 0; i < 15; ++i) ASSERT_FALSE(Dos(0x3D00).Carry) << i;
    const auto r = Dos(0x3D00);
    EXPECT_TRUE(r.Carry);
    EXPECT_EQ(r.Ax, platform::doserr::kTooManyOpenFiles);
    // With the table full, 9 becomes the one free handle.
    EXPECT_FALSE(Dos(0x3E00, 9).Carry);
    EXPECT_EQ(Dos(0x3D00).Ax, 9);  // the freed handle comes back
}

TEST(DosMemory, FirstFitAllocationAndFree) {
    platform::ScopedMachine pc;
    const auto a = Dos(0x4800, 0x100);
    ASSERT_FALSE(a.Carry);
    EXPECT_EQ(a.Ax, platform::kDosArenaFirst);
    // Sizes are in 16-byte paragraphs and AX returns a segment, so this block starts exactly 100h
    // segments after the first, with nothing between them.
    const auto b = Dos(0x4800, 0x10);
    EXPECT_EQ(b.Ax, platform::kDosArenaFirst + 0x100);
    // Function 49h takes the block's segment in ES, the last argument.
    EXPECT_FALSE(Dos(0x4900, 0, 0, 0, kData, a.Ax).Carry);
    EXPECT_EQ(Dos(0x4800, 0x80).Ax, platform::kDosArenaFirst);  // into the freed gap
    EXPECT_EQ(Dos(0x4900, 0, 0, 0, kData, 0x1234).Ax, 9);       // not a block

    const uint16_t arena = platform::kDosArenaEnd - platform::kDosArenaFirst;
    const auto big = Dos(0x4800, arena);
    EXPECT_TRUE(big.Carry);
    EXPECT_EQ(big.Ax, 8);
    // Free at this point are the 80h paragraphs left in the gap and everything from 110h on; BX
    // gives the larger run, not the sum.
    EXPECT_EQ(big.Bx, arena - 0x110);  // all after the second block
}

}  // namespace
