#include "host/printer_target.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "graphics/state.h"
#include "graphics/video_mode.h"
#include "host/lifecycle.h"
#include "host/terminal/terminal_host.h"
#include "platform/machine.h"
#include "printdump/channel.h"
#include "printdump/dispatch.h"
#include "pty_child.h"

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
        const char* Name;
        std::string Spec;
        int16_t Copies;
        const char* Failure;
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
        SCOPED_TRACE(c.Name);
        host::Lpt1Target target(c.Spec);
        EXPECT_EQ(EpsonDump(target, c.Copies), -7);
        EXPECT_NE(target.Failure().find(c.Failure), std::string::npos) << target.Failure();
        // Later dumps fail at once, and the first reason stays.
        const std::string first = target.Failure();
        EXPECT_EQ(EpsonDump(target), -7);
        target.Close();
        EXPECT_EQ(target.Failure(), first);
    }
}

TEST_F(Lpt1Test, ACommandThatStopsReadingTimesOut) {
    // No wait at the close: the command is ended there, not waited out.
    host::Lpt1Target target("|sleep 3", 100, 0);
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
    EXPECT_EQ(target.Failure(),
              "LPT1: the printer file '" + path + "' cannot be opened: nobody is reading the FIFO");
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

// True while process `pid` exists and has not ended (a zombie has).
bool Running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// A command that writes without end, or never ends, is ended at Close
// with whatever it started, and only the tail of what it wrote is kept.
TEST_F(Lpt1Test, ACommandStillRunningAtCloseIsEndedWithItsGroup) {
    struct Case {
        const char* Name;
        const char* Command;  // after starting `sleep 100 &`
        bool Floods;
    };
    const Case cases[] = {
        {"writes without end", "yes", true},
        {"never ends", "sleep 100", false},
        {"ignores SIGTERM", "trap '' TERM; sleep 100", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string pidFile = TempPath("background.pid");
        unlink(pidFile.c_str());
        host::Lpt1Target target(
            "|sleep 100 & echo $! > '" + pidFile + "'; cat >/dev/null; " + c.Command, 10000, 300);
        EXPECT_EQ(EpsonDump(target), 0);
        target.Close();
        const pid_t background = std::stoi("0" + ReadAll(pidFile));
        ASSERT_GT(background, 0);
        // A signal takes a moment to end a process: a bounded look.
        for (int i = 0; i < 200 && Running(background); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(Running(background)) << "what the command started outlives it";
        EXPECT_TRUE(target.CommandWasEnded());
        EXPECT_EQ(target.Failure(), "");
        EXPECT_NE(target.ExitReport("korvelan").find("korvelan: LPT1: the printer command '"),
                  std::string::npos);
        EXPECT_NE(target.ExitReport("korvelan").find("was still running at exit: ended it\n"),
                  std::string::npos)
            << target.ExitReport("korvelan");
        if (c.Floods) {
            EXPECT_EQ(target.CommandOutput().size(), host::Lpt1Target::kMaxCommandOutput);
            EXPECT_GT(target.CommandOutputBytes(), host::Lpt1Target::kMaxCommandOutput);
            EXPECT_EQ(target.CommandOutput().substr(target.CommandOutput().size() - 4), "y\ny\n");
            EXPECT_NE(
                target.ExitReport("k").find("k: the printer command said (its last 65536 of "),
                std::string::npos);
        }
        unlink(pidFile.c_str());
    }
}

TEST_F(Lpt1Test, TheExitReportShowsWhatTheCommandSaidEscaped) {
    host::Lpt1Target target("|cat >/dev/null; printf 'a\\0b\\033[2J'");
    EXPECT_EQ(EpsonDump(target), 0);
    target.Close();
    EXPECT_EQ(target.CommandOutput(), std::string("a\0b\x1b[2J", 7));
    EXPECT_EQ(target.ExitReport("korvelan"),
              "korvelan: the printer command said:\na\\x00b\\x1B[2J\n");
    // Nothing to say: nothing said.
    host::Lpt1Target quiet("|cat >/dev/null");
    EXPECT_EQ(EpsonDump(quiet), 0);
    quiet.Close();
    EXPECT_EQ(quiet.ExitReport("korvelan"), "");
}

// An Esc typed while the target takes nothing stops the dump at once: the
// stalled bytes and the rest of that dump are dropped, the target has not
// failed, and once the program waits for a key again the next dump goes to
// the target (and can be stopped the same way).
TEST_F(Lpt1Test, EscDuringAStallStopsOnlyThatDump) {
    host::Lpt1Target target("|sleep 30", 20000, 0);
    int checks = 0;
    target.SetStallCheck(-1, [&checks](host::StallStop) { return ++checks >= 3; });
    EXPECT_EQ(EpsonDump(target, 3), 0);  // 3 copies: more than a pipe holds
    EXPECT_EQ(checks, 3);
    EXPECT_FALSE(target.Failed());
    EXPECT_EQ(target.Failure(), "");
    target.Flush();  // the program waits for a key
    checks = 0;
    EXPECT_EQ(EpsonDump(target, 3), 0);
    EXPECT_EQ(checks, 3);
    target.Close();
}

// While the program waits for a key, the flush of what a dump left held
// waits for a stalled target only until a key is typed; the bytes stay held.
TEST_F(Lpt1Test, AKeyTypedWhileTheFlushStallsEndsTheWait) {
    host::Lpt1Target target("|sleep 30", 500, 0);
    std::vector<host::StallStop> asked;
    target.SetStallCheck(-1, [&asked](host::StallStop stop) {
        asked.push_back(stop);
        return true;
    });
    // A pipe's worth delivered and some held: nothing has stalled yet.
    for (int i = 0; i < 64000 + 2000; ++i) ASSERT_TRUE(target.Deliver(0));
    EXPECT_TRUE(asked.empty());
    target.Flush();
    EXPECT_EQ(asked, std::vector<host::StallStop>{host::StallStop::kAnyKey});
    EXPECT_FALSE(target.Failed());
    // At exit the held bytes still wait their time, and no key is asked for.
    target.Close();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(target.Failure(), "LPT1: the printer command 'sleep 30' took nothing for 1 s");
}

// In a child process, with the program's signal handlers: a termination
// signal ends a stalled write at once (the program then ends), and a
// stream of resizes does not keep the stall from timing out.
TEST(Lpt1Stall, ASignalDoesNotRestartTheWait) {
    struct Case {
        const char* Name;
        int Signal;
        int StallMs;
        const char* Failure;
    };
    const Case cases[] = {
        {"termination", SIGALRM, 25000, "still had bytes to take when the program was ended"},
        {"resizes", SIGWINCH, 1000, "took nothing for 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto outcome = pty_child::RunInPty(24, 80, [&c](int) {
            host::lifecycle::InstallSignalHandlers();
            std::atomic<bool> stop = false;
            std::atomic<bool> senderDone = false;
            // Sends the signal every 100 ms for up to 20 s, from a thread
            // that does not take it itself.
            std::thread sender([&] {
                sigset_t own;
                sigemptyset(&own);
                sigaddset(&own, c.Signal);
                pthread_sigmask(SIG_BLOCK, &own, nullptr);
                for (int i = 0; i < 200 && !stop; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    kill(getpid(), c.Signal);
                    if (c.Signal != SIGWINCH) break;
                }
                senderDone = true;
            });
            host::Lpt1Target target("|sleep 30", c.StallMs, 0);
            bool refused = false;
            for (int i = 0; i < 200000 && !refused; ++i) refused = !target.Deliver(0);
            const bool whileSignalling = !senderDone;
            stop = true;
            sender.join();
            const bool ok = refused && target.Failure().find(c.Failure) != std::string::npos &&
                            (c.Signal != SIGWINCH || whileSignalling);
            if (!ok) std::fprintf(stderr, "failure: %s\n", target.Failure().c_str());
            target.Close();
            return ok ? 0 : 1;
        });
        EXPECT_EQ(outcome.status, 0) << outcome.output;
    }
}

// The same at a terminal, with the check the program installs: an Esc a
// person types while the printer command takes nothing reaches the dump
// through the terminal host, and the dump ends with -5 at once rather than
// after the stall's time-out.
TEST(Lpt1Stall, EscTypedAtTheTerminalStopsAStalledDump) {
    static int master = -1;
    const auto outcome = pty_child::RunInPty(25, 80, [](int m) {
        master = m;
        platform::ScopedMachine pc;
        host::TerminalHost terminal(pc.Get());
        std::string error;
        if (!terminal.Start(error)) return 10;
        pc->SetHost(&terminal);
        graphics::ResetGraphicsState();
        graphics::State().CurrentMode = graphics::kModeVga640x480;
        graphics::State().ExternalDriverKind = 1;
        graphics::State().Table.ExternalReadPixel = [](int16_t, int16_t) -> int16_t { return 0; };
        host::Lpt1Target target("|sleep 30", 25000, 0);
        bool typed = false;
        target.SetStallCheck(STDIN_FILENO, [&](host::StallStop stop) {
            if (stop != host::StallStop::kEsc) _exit(12);
            // The person types Esc once the printer has stalled.
            if (!typed) typed = write(master, "\x1b", 1) == 1;
            terminal.Poll();
            return host::EscWaiting(pc->Keys());
        });
        // Most of a pipe's worth first, so that the dump stalls on its way.
        for (int i = 0; i < 60000; ++i) target.Deliver(0);
        pc->SetPrinterTarget(&target);
        printdump::SelectDotMatrixDump();
        const int16_t result = printdump::ScreenDump(0, 1, 0, 0, 1, 1, 0);
        pc->SetPrinterTarget(nullptr);
        pc->SetHost(nullptr);
        terminal.Finish();
        const bool failed = target.Failed();
        target.Close();
        if (!typed) return 11;
        if (failed) return 2;
        return result == -5 ? 0 : 1;
    });
    EXPECT_EQ(outcome.status, 0) << "1: not stopped, 2: the target failed, 10/11: set-up";
}

}  // namespace
