#include "host/printer_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "graphics/state.h"
#include "graphics/video_mode.h"
#include "platform/machine.h"
#include "printdump/channel.h"
#include "printdump/dispatch.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "korvelan_lpt1_" + std::to_string(getpid()) + "_" + name;
}

// The emulated PC with a black 640x480 screen and `target` on LPT1.
class Lpt1Test : public ::testing::Test {
  protected:
    Lpt1Test() {
        graphics::ResetGraphicsState();
        graphics::GraphicsState& g = graphics::State();
        g.CurrentMode = graphics::kModeVga640x480;
        g.ExternalDriverKind = 1;
        g.Table.ExternalReadPixel = [](int16_t, int16_t) -> int16_t { return 0; };
    }
    ~Lpt1Test() override { graphics::ResetGraphicsState(); }

    // The chart screens' Epson dump, `copies` times.
    int16_t EpsonDump(host::Lpt1Target& target, int16_t copies = 1) {
        pc_->SetPrinterTarget(&target);
        printdump::SelectDotMatrixDump();
        const int16_t result = printdump::ScreenDump(0, 1, 0, 0, 1, copies, 0);
        pc_->SetPrinterTarget(nullptr);
        return result;
    }
    // The size of one such dump.
    static constexpr size_t kEpsonDumpBytes = 3 + 80 * (4 + 480 + 3) + 1;

    platform::ScopedMachine pc_;
};

TEST_F(Lpt1Test, AFileIsCreatedAtTheFirstByteAndAppendedTo) {
    const std::string path = TempPath("append.prn");
    unlink(path.c_str());
    {
        host::Lpt1Target target(path);
        EXPECT_EQ(access(path.c_str(), F_OK), -1) << "opened before anything was printed";
        EXPECT_EQ(EpsonDump(target), 0);
        target.Close();
        EXPECT_TRUE(target.Failure().empty()) << target.Failure();
    }
    const std::string once = ReadAll(path);
    ASSERT_EQ(once.size(), kEpsonDumpBytes);
    EXPECT_EQ(once.substr(0, 7), std::string("\x1b"
                                             "A\x08\x1bK\xe0\x01",
                                             7));
    {
        host::Lpt1Target target(path);
        pc_->SetPrinterTarget(&target);
        for (int16_t b : {int16_t{'h'}, int16_t{'i'}, int16_t{0}, int16_t{255}})
            EXPECT_EQ(printdump::PrintByte(b), 0);
        pc_->SetPrinterTarget(nullptr);
    }
    EXPECT_EQ(ReadAll(path), once + std::string("hi\0\xff", 4));
    unlink(path.c_str());
    // Nothing printed: nothing made.
    { host::Lpt1Target unused(path); }
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
}

TEST_F(Lpt1Test, BytesReachACommandInOrder) {
    const std::string path = TempPath("piped.prn");
    unlink(path.c_str());
    host::Lpt1Target target("|cat > '" + path + "'; echo done");
    EXPECT_EQ(EpsonDump(target, 2), 0);
    target.Close();
    EXPECT_TRUE(target.Failure().empty()) << target.Failure();
    EXPECT_EQ(target.CommandOutput(), "done\n");
    const std::string piped = ReadAll(path);
    EXPECT_EQ(piped.size(), 2 * kEpsonDumpBytes);
    EXPECT_EQ(piped.back(), '\x0c');
    unlink(path.c_str());
}

// Each of these fails the dump with -7; the program goes on, and the
// reason is kept for the message at exit.
TEST_F(Lpt1Test, ATargetThatFailsEndsTheDumpAndSaysWhy) {
    struct Case {
        const char* name;
        std::string spec;
        int16_t copies;
        const char* failure;
    };
    const Case cases[] = {
        {"disk full", "/dev/full", 1,
         "LPT1: the printer file '/dev/full' cannot be written: No space left on device"},
        {"no such directory", "/nonexistent/dir/lpt1.prn", 1,
         "cannot be opened: No such file or directory"},
        // More than a pipe holds, so the writes must wait for the reader,
        // which has gone.
        {"command that exits at once", "|true", 3,
         "LPT1: the printer command 'true' stopped taking the bytes: Broken pipe"},
        {"command that is not there", "|/nonexistent/lp", 3, "stopped taking the bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::Lpt1Target target(c.spec);
        EXPECT_EQ(EpsonDump(target, c.copies), -7);
        EXPECT_NE(target.Failure().find(c.failure), std::string::npos) << target.Failure();
        // Later dumps fail at once, and the first reason stays.
        const std::string first = target.Failure();
        EXPECT_EQ(EpsonDump(target), -7);
        target.Close();
        EXPECT_EQ(target.Failure(), first);
    }
}

TEST_F(Lpt1Test, ACommandThatStopsReadingTimesOut) {
    host::Lpt1Target target("|sleep 3", 100);
    EXPECT_EQ(EpsonDump(target, 3), -7);
    EXPECT_EQ(target.Failure(), "LPT1: the printer command 'sleep 3' took nothing for 1 s");
    target.Close();
}

TEST_F(Lpt1Test, AFifoWithoutAReaderFailsAtOnce) {
    const std::string path = TempPath("fifo");
    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    host::Lpt1Target target(path);
    EXPECT_EQ(EpsonDump(target), -7);
    EXPECT_NE(target.Failure().find("cannot be opened: No such device or address"),
              std::string::npos)
        << target.Failure();
    unlink(path.c_str());
}

TEST_F(Lpt1Test, ACommandThatEndsBadlyIsReportedAtClose) {
    host::Lpt1Target target("|cat >/dev/null; echo 'lp: no such printer' >&2; exit 3");
    EXPECT_EQ(EpsonDump(target), 0);
    target.Close();
    EXPECT_EQ(target.Failure(),
              "LPT1: the printer command 'cat >/dev/null; echo 'lp: no such "
              "printer' >&2; exit 3' ended with status 3");
    EXPECT_EQ(target.CommandOutput(), "lp: no such printer\n");
}

}  // namespace
