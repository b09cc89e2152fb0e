// TerminalHost itself in a pseudo-terminal, where a whole program run
// cannot show the timing that matters.
#include "host/terminal/terminal_host.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <thread>
#include <vector>

#include "graphics/state.h"
#include "graphics/video_mode.h"
#include "platform/machine.h"
#include "printdump/pcl.h"
#include "pty_child.h"

namespace host {
namespace {

// Runs `body` in a child whose terminal is a fresh 80x25 pseudo-terminal;
// returns the child's exit status.
int RunInPty(const std::function<int(int master)>& body) {
    return pty_child::RunInPty(25, 80, body).status;
}

// The program throws waiting keys away (before the menu, at a run's steps)
// by polling until none is left.  A key the terminal delivered just after
// the last picture was drawn must be in the buffer by then, although the
// next picture is not due yet.
TEST(TerminalHostInPty, PollTakesKeysEvenWhenNoPictureIsDue) {
    const int status = RunInPty([](int master) {
        platform::ScopedMachine pc;
        TerminalHost host(pc.Get());
        std::string error;
        if (!host.Start(error)) return 10;
        host.Poll();  // draws, so the next picture is some milliseconds away
        if (write(master, "k", 1) != 1) return 11;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 2000) != 1) return 12;
        host.Poll();
        const bool waiting = pc->KeyWaiting();
        host.Finish();
        return waiting ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "10: no start, 11/12: no key sent, 1: the key was not taken";
}

// A dump polls the keyboard once per pixel; the terminal is looked at only
// every few milliseconds then, but an Esc typed while the dump runs still
// stops it.
TEST(TerminalHostInPty, EscTypedDuringADumpStopsIt) {
    static int master = -1;
    static int reads = 0;
    const int status = RunInPty([](int m) {
        master = m;
        platform::ScopedMachine pc;
        TerminalHost host(pc.Get());
        std::string error;
        if (!host.Start(error)) return 10;
        pc->SetHost(&host);
        struct Sink : platform::PrinterTarget {
            bool Deliver(uint8_t) override { return true; }
        } printer;
        pc->SetPrinterTarget(&printer);
        graphics::ResetGraphicsState();
        graphics::State().CurrentMode = graphics::kModeVga640x480;
        graphics::State().ExternalDriverKind = 1;
        // The key is typed in row 10; the screen is read slowly for a moment
        // after it, as a person's key would take its time to arrive.
        graphics::State().Table.ExternalReadPixel = [](int16_t, int16_t) -> int16_t {
            if (++reads == 640 * 10) {
                if (write(master, "\x1b", 1) != 1) _exit(11);
                usleep(50'000);
            }
            return 0;
        };
        const int16_t result = printdump::PclDump(3, 80, 20, 1, 1);
        pc->SetHost(nullptr);
        host.Finish();
        if (result != -5) return 1;
        return reads < 640 * 480 ? 0 : 2;
    });
    EXPECT_EQ(status, 0) << "1: not stopped, 2: stopped only at the end, 10/11: set-up";
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// Reads the keyboard buffer empty.
std::vector<uint16_t> BufferedKeys(platform::Machine& machine) {
    std::vector<uint16_t> keys;
    while (machine.KeyWaiting()) {
        keys.push_back(machine.Keys().Front());
        machine.Keys().Pop();
    }
    return keys;
}

// The keys the host takes until a z comes, however the input is split
// (the z not among them).
std::vector<uint16_t> KeysBeforeZ(TerminalHost& host, platform::Machine& machine) {
    std::vector<uint16_t> keys;
    while (keys.empty() || keys.back() != 0x2C7A) {
        host.WaitForKey();
        for (const uint16_t key : BufferedKeys(machine)) keys.push_back(key);
    }
    keys.pop_back();
    return keys;
}

// The start-up query waits for the terminal's answer (this one gives
// none): a key typed meanwhile is kept.  A reply that comes after that,
// on its own or with keys around it, is no key.
TEST(TerminalHostInPty, TerminalRepliesAreNoKeysAndKeysTypedDuringTheQueryStay) {
    struct Case {
        const char* label;
        const char* late;  // typed after the start, reply included
        std::vector<uint16_t> keys;
    };
    const Case cases[] = {
        {"device attributes", "\x1b[?62;22c", {}},
        {"graphics attributes with keys around", "a\x1b[?2;0;1000;1000Sb", {0x1E61, 0x3062}},
        {"Alt+[ stays a key", "\x1b[", {0x1A00}},
        {"cursor keys stay keys", "\x1bOA\x1b[?62c\x1bOB", {0x4800, 0x5000}},
    };
    for (const Case& c : cases) {
        const int status = RunInPty([&c](int master) {
            // A key that is lost leaves the host waiting: end it soon.
            alarm(10);
            platform::ScopedMachine pc;
            TerminalHost host(pc.Get());
            // Typed before the terminal is asked: read during the wait.
            if (write(master, " ", 1) != 1) return 11;
            std::string error;
            if (!host.Start(error)) return 10;
            host.WaitForKey();
            if (BufferedKeys(pc.Get()) != std::vector<uint16_t>{0x3920}) return 1;
            const std::string late = std::string(c.late) + "z";
            if (write(master, late.data(), late.size()) != ssize_t(late.size())) return 11;
            const std::vector<uint16_t> keys = KeysBeforeZ(host, pc.Get());
            host.Finish();
            return keys == c.keys ? 0 : 2;
        });
        EXPECT_EQ(status, 0) << c.label
                             << ": 1: the key typed during the query is lost, 2: other keys, "
                             << 128 + SIGALRM << ": a key was lost and the host kept waiting";
    }
}

// A reply that comes in two pieces, the second once the host has read
// the first, is still no key.
TEST(TerminalHostInPty, AReplyInPiecesIsNoKey) {
    const int status = RunInPty([](int master) {
        alarm(10);
        platform::ScopedMachine pc;
        TerminalHost host(pc.Get(), GraphicsProtocol::Symbols);
        std::string error;
        if (!host.Start(error)) return 10;
        if (write(master, "\x1b[?62;", 6) != 6) return 11;
        // The second piece goes once the first has been read.
        std::thread rest([master] {
            int waiting = 1;
            while (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0) usleep(1000);
            if (write(master, "22cz", 4) != 4) _exit(11);
        });
        const std::vector<uint16_t> keys = KeysBeforeZ(host, pc.Get());
        rest.join();
        host.Finish();
        return keys.empty() ? 0 : 2;
    });
    EXPECT_EQ(status, 0) << "2: part of the reply was typed";
}

// The start-up query gives up on a reply whose rest is slow to come (300
// ms); the rest, when it comes, is still no key, nor is the beginning.
TEST(TerminalHostInPty, AReplyTheQueryGaveUpOnIsNoKeyWhenItsRestComes) {
    const int status = RunInPty([](int master) {
        alarm(10);
        platform::ScopedMachine pc;
        // Sixel is asked for: the query runs whatever the terminal type.
        TerminalHost host(pc.Get(), GraphicsProtocol::Sixel);
        if (write(master, "a\x1b[?62;", 7) != 7) return 11;
        std::string error;
        if (!host.Start(error)) return 10;
        if (write(master, "4cz", 3) != 3) return 11;
        const std::vector<uint16_t> keys = KeysBeforeZ(host, pc.Get());
        host.Finish();
        return keys == std::vector<uint16_t>{0x1E61} ? 0 : 2;
    });
    EXPECT_EQ(status, 0) << "2: the reply was typed, or the key before it lost";
}

}  // namespace
}  // namespace host
