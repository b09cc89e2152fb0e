// TerminalHost itself in a pseudo-terminal, where a whole program run
// cannot show the timing that matters.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <functional>

#include "graphics/state.h"
#include "graphics/video_mode.h"
#include "host/terminal.h"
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
