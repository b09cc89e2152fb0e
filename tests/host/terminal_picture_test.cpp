// The terminal host on a graphics screen, in a pseudo-terminal: what it
// sends, and when.
#include <chafa.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/lifecycle.h"
#include "host/terminal/terminal_host.h"
#include "picture_io.h"
#include "platform/machine.h"
#include "pty_child.h"

namespace host {
namespace {

constexpr const char* kMark = "\x1b]0;step\x07";

struct PtyRun {
    int status = -1;
    std::vector<std::string> steps;  // the output between the marks
};

// Runs `body` in a child on a fresh 100x30 pseudo-terminal and keeps all it
// writes; the child marks its steps with Mark().
PtyRun RunInPty(const std::function<int(int master)>& body) {
    PtyRun run;
    const pty_child::Outcome outcome = pty_child::RunInPty(30, 100, [&body](int master) {
        // Worker threads of chafa started by an earlier test in this process
        // do not exist in the child: render on this thread.
        chafa_set_n_threads(1);
        return body(master);
    });
    run.status = outcome.status;
    const std::string& out = outcome.output;
    size_t at = 0;
    for (;;) {
        const size_t next = out.find(kMark, at);
        run.steps.push_back(out.substr(at, next == std::string::npos ? next : next - at));
        if (next == std::string::npos) break;
        at = next + std::string(kMark).size();
    }
    return run;
}

void Mark() {
    (void)!write(STDOUT_FILENO, kMark, std::string(kMark).size());
}

// Braille characters are E2 A0 80 to E2 A3 BF in UTF-8.
int BrailleCount(const std::string& text) {
    int count = 0;
    for (size_t i = 0; i + 2 < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) == 0xE2 &&
            (static_cast<unsigned char>(text[i + 1]) & 0xFC) == 0xA0)
            ++count;
    return count;
}

// A chart of one line across, and the terminal host that shows it as
// symbols (braille, which the tests can count).
struct ChartScreen {
    platform::ScopedMachine pc;
    picture_io::FakeAdapter adapter;
    TerminalHost host{pc.Get(), GraphicsProtocol::Symbols};
    ChartScreen() {
        for (int x = 0; x < 640; ++x) picture_io::Plot(adapter.frame, x, 240, 7);
    }
    ~ChartScreen() { pc->SetGraphics(nullptr); }
    bool Start() {
        std::string error;
        return host.Start(error);
    }
    void ShowGraphics() {
        pc->SetGraphics(&adapter);
        pc->WriteByte(platform::kBiosDataSegment, platform::bda::kVideoMode, 0x12);
    }
};

TEST(TerminalPicture, DrawnOnceWhenTheChartWaitsAndGoneWithTheText) {
    const PtyRun run = RunInPty([](int master) {
        ChartScreen chart;
        platform::ScopedMachine& pc = chart.pc;
        TerminalHost& host = chart.host;
        if (!chart.Start()) return 10;
        Mark();  // 1: the text screen
        chart.ShowGraphics();
        for (int i = 0; i < 5; ++i) {
            host.Poll();
            usleep(20000);
        }
        Mark();  // 2: drawing in progress
        if (write(master, "a", 1) != 1) return 11;
        usleep(20000);
        host.WaitForKey();
        pc->Keys().Clear();
        Mark();  // 3: waiting for a key
        if (write(master, "b", 1) != 1) return 11;
        usleep(20000);
        host.WaitForKey();
        pc->Keys().Clear();
        Mark();  // 4: the same picture waits again
        pc->WriteByte(platform::kBiosDataSegment, platform::bda::kVideoMode, 0x03);
        pc->WriteByte(platform::kColourTextSegment, 0, 'Q');
        pc->WriteByte(platform::kColourTextSegment, 1, 0x1E);
        usleep(20000);
        host.Poll();
        Mark();  // 5: text again
        host.Finish();
        pc->SetGraphics(nullptr);
        return 0;
    });
    ASSERT_EQ(run.status, 0);
    ASSERT_GE(run.steps.size(), 6u);
    EXPECT_EQ(BrailleCount(run.steps[1]), 0) << "no picture while the chart is drawn";
    // 80 x 30 cells of the 100 x 30 terminal: the whole picture, once.
    EXPECT_GE(BrailleCount(run.steps[2]), 80 * 30);
    EXPECT_EQ(BrailleCount(run.steps[3]), 0) << "an unchanged picture is not sent again";
    EXPECT_EQ(BrailleCount(run.steps[4]), 0);
    EXPECT_NE(run.steps[4].find('Q'), std::string::npos) << "the text screen is drawn again";
}

// Back from a stop (SIGCONT) the picture is drawn again: the terminal may
// have shown something else meanwhile, and curses does not know of it.
TEST(TerminalPicture, DrawnAgainAfterAStop) {
    const PtyRun run = RunInPty([](int master) {
        lifecycle::InstallSignalHandlers();
        ChartScreen chart;
        platform::ScopedMachine& pc = chart.pc;
        TerminalHost& host = chart.host;
        if (!chart.Start()) return 10;
        chart.ShowGraphics();
        Mark();  // 1: the picture, once a key is waited for
        if (write(master, "a", 1) != 1) return 11;
        host.WaitForKey();
        pc->Keys().Clear();
        Mark();  // 2: stopped and going on
        raise(SIGCONT);
        if (write(master, "b", 1) != 1) return 11;
        host.WaitForKey();
        pc->Keys().Clear();
        Mark();  // 3
        host.Finish();
        pc->SetGraphics(nullptr);
        return 0;
    });
    ASSERT_EQ(run.status, 0);
    ASSERT_GE(run.steps.size(), 4u);
    EXPECT_GE(BrailleCount(run.steps[1]), 80 * 30);
    EXPECT_GE(BrailleCount(run.steps[2]), 80 * 30) << "the picture is drawn again";
}

// A picture whose write fails is not shown: the next look draws it again
// instead of taking it for shown.
TEST(TerminalPicture, AFailedWriteCountsAsNotShown) {
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    picture_io::FakeAdapter adapter;
    for (int x = 0; x < 640; ++x) picture_io::Plot(adapter.frame, x, 240, 7);
    TerminalPicture picture(GraphicsProtocol::Sixel, nullptr);
    int broken[2], working[2];
    ASSERT_EQ(pipe(broken), 0);
    ASSERT_EQ(pipe(working), 0);
    close(broken[0]);
    EXPECT_EQ(picture.Show(adapter.frame, broken[1], 80, 25), TerminalPicture::Outcome::Failed);
    // Read as it comes, so that the picture never fills the pipe.
    std::string got;
    std::thread reader([&] {
        char buffer[65536];
        ssize_t n = 0;
        while ((n = read(working[0], buffer, sizeof buffer)) > 0) got.append(buffer, size_t(n));
    });
    EXPECT_EQ(picture.Show(adapter.frame, working[1], 80, 25), TerminalPicture::Outcome::Shown);
    EXPECT_EQ(picture.Show(adapter.frame, working[1], 80, 25), TerminalPicture::Outcome::Unchanged);
    close(working[1]);
    reader.join();
    EXPECT_NE(got.find("\x1bP"), std::string::npos) << "a sixel picture";
    close(working[0]);
    close(broken[1]);
    std::signal(SIGPIPE, previous);
}

}  // namespace
}  // namespace host
