/*
 * Checks the two calls that link a dump to the keyboard and the printer. Keys are pushed as BIOS
 * words, and one poll must take each of them; bytes collect in the fixture's recording printer and
 * are compared as a whole list. ExternalOutput picks the route of a byte, and both routes must
 * deliver it or report the failure.
 */
#include "printdump/channel.h"

#include <gtest/gtest.h>

#include "dump_fixture.h"

namespace {

using printdump_test::Bytes;
using printdump_test::DumpTest;

using ChannelTest = DumpTest;

TEST_F(ChannelTest, PollDumpKeyTakesTheKeyAndReportsItsCode) {
    struct Case {
        const char* Name;
        uint16_t Word;
        int16_t Key, Result;
    };
    // A nonzero low byte is the key itself; otherwise the high byte is, so 3B00h gives 59 with
    // result 1. Word 0 has neither and counts as Ctrl-C.
    const Case cases[] = {
        {"Esc", 0x011B, 27, 0},   {"Ctrl-C", 0x2E03, 3, 1},
        {"F1", 0x3B00, 59, 1},    {"Ctrl-Break", 0x0000, 3, 1},
        {"a", 0x1E61, 'a', 0},    {"Alt-X", 0x2D00, 0x2D, 1},
        {"Enter", 0x1C0D, 13, 0}, {"Ctrl-[ is Esc too", 0x1A1B, 27, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Pc().PushKey(c.Word);
        int16_t key = 1234;
        EXPECT_EQ(printdump::PollDumpKey(key), c.Result);
        EXPECT_EQ(key, c.Key);
        EXPECT_TRUE(Pc().Keys().Empty());
        // No key: the value stays what the last key left.
        EXPECT_EQ(printdump::PollDumpKey(key), -1);
        EXPECT_EQ(key, c.Key);
    }
}

TEST_F(ChannelTest, PrintByteHandsOverEveryValueUnalteredAndInOrder) {
    Bytes all;
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(printdump::PrintByte(static_cast<int16_t>(v)), 0);
        all.push_back(static_cast<uint8_t>(v));
    }
    // Only the low 8 bits count.
    EXPECT_EQ(printdump::PrintByte(0x1241), 0);
    // -1 is FFFFh as 16 bits, so FFh goes out.
    EXPECT_EQ(printdump::PrintByte(-1), 0);
    all.push_back(0x41);
    all.push_back(0xFF);
    EXPECT_EQ(Sent(), all);

    // Through DOS when the external-output switch is on.
    graphics::State().ExternalOutput = 1;
    EXPECT_EQ(printdump::PrintByte(0x0A), 0);
    EXPECT_EQ(Sent().back(), 0x0A);
    EXPECT_EQ(Sent().size(), all.size() + 1);
}

TEST_F(ChannelTest, PrintByteReportsAByteThatWasNotDelivered) {
    Printer().AcceptLimit = 0;
    EXPECT_NE(printdump::PrintByte('x'), 0);
    graphics::State().ExternalOutput = 1;
    EXPECT_NE(printdump::PrintByte('x'), 0);
    // No printer at all.
    Pc().SetPrinterTarget(nullptr);
    // ExternalOutput is still 1 here, so the missing printer is tried on both routes.
    EXPECT_NE(printdump::PrintByte('x'), 0);
    graphics::State().ExternalOutput = 0;
    EXPECT_NE(printdump::PrintByte('x'), 0);
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
