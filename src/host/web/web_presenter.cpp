/*
 * Carries one program's session over a single descriptor: byte pairs read from it become keys,
 * while screens, results and print jobs go back as records. The publishing methods only append to
 * Outbox through Send; Flush writes the whole of it and empties it, and after a failed write Send
 * adds nothing more. Poll and WaitForKey both check for termination, read the keys that have come,
 * then publish and flush, while Finish sends the last state once. SendWebFailure stands apart and
 * needs no WebHost.
 */
#include "host/web/web_presenter.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <utility>

#include "frontend/charts.h"
#include "host/lifecycle.h"
#include "picture/chart_title.h"
#include "picture/screen_picture.h"
#include "platform/rom_fonts.h"

namespace host {
namespace {

constexpr auto kFrameInterval = std::chrono::milliseconds(16);
// Shorter than a frame: three looks (15 ms) fit into one 16 ms interval, so keys and a stop are
// noticed between two screens.
constexpr auto kBusyLookInterval = std::chrono::milliseconds(5);

wire::Family DumpFamily(frontend::ChartDump dump) {
    switch (dump) {
        case frontend::ChartDump::HpPcl:
            return wire::Family::Pcl;
        case frontend::ChartDump::IbmGraphics:
            return wire::Family::Ibm;
        case frontend::ChartDump::Epson:
            return wire::Family::Epson;
    }
    // Reached only by a value outside the three cases; Pcl is also what JobFamily starts as.
    return wire::Family::Pcl;
}

// The byte order red, green, blue is part of the wire form: sixteen colours make the 48 bytes that
// both the hello and the graphics decoder count on.
void AppendRgb(std::string& out, const platform::Rgb& c) {
    out += static_cast<char>(c.R);
    out += static_cast<char>(c.G);
    out += static_cast<char>(c.B);
}

}  // namespace

void SendWebFailure(int fd, const ConfineFailure& failure) {
    wire::StartFailedRecord record;
    record.Error = failure.Step;
    // The decoder takes errno values 1 to 4095, so the cut to 16 bits loses nothing of a value it
    // would accept.
    record.ErrorNumber = static_cast<uint16_t>(failure.ErrorNumber);
    std::string out;
    wire::Append(out, record);
    (void)!write(fd, out.data(), out.size());
}

WebHost::WebHost(platform::Machine& machine, int fd, std::string lpt1)
    : Presenter(machine), Fd(fd), Lpt1(std::move(lpt1)) {}

void WebHost::Flush() {
    size_t done = 0;
    // One write may take only part: of 3000 bytes with 1000 taken, the next call starts at byte
    // 1000.
    while (!SendFailed && done < Outbox.size()) {
        const ssize_t n = write(Fd, Outbox.data() + done, Outbox.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Final for the session: nothing sets SendFailed back, and Finish reports it at the end.
        if (n <= 0) {
            SendFailed = true;
            break;
        }
        done += static_cast<size_t>(n);
    }
    Outbox.clear();
}

bool WebHost::Start(std::string& /*error*/) {
    const platform::RomFont& font = platform::RomFont8x16();
    wire::HelloRecord hello;
    // Always 4096 bytes, since the decoder refuses another length; without a font 16 lines high
    // the glyphs simply stay zero.
    hello.Font.assign(256 * 16, '\0');
    if (font.Glyphs != nullptr && font.Height == 16)
        std::memcpy(hello.Font.data(), font.Glyphs, hello.Font.size());
    for (const platform::Rgb& c : picture::TextPalette()) AppendRgb(hello.Colours, c);
    Send(hello);
    Flush();
    return true;
}

void WebHost::PublishText(const platform::DisplayView& display) {
    wire::TextRecord text;
    // Clamped before the cast, which would wrap a larger number; the decoder refuses zero and
    // anything above these limits.
    text.Rows = static_cast<uint8_t>(std::clamp(display.Rows(), 1, wire::kMaxRows));
    text.Columns = static_cast<uint8_t>(std::clamp(display.Columns(), 1, wire::kMaxColumns));
    int cursorRow = 0, cursorColumn = 0;
    display.CursorPosition(display.ActivePage(), cursorRow, cursorColumn);
    text.CursorRow = static_cast<uint8_t>(cursorRow);
    text.CursorColumn = static_cast<uint8_t>(cursorColumn);
    text.CursorShown = display.CursorVisible();
    const platform::CursorLines shape = display.CursorShape();
    text.CursorStart = static_cast<uint8_t>(shape.Start);
    text.CursorEnd = static_cast<uint8_t>(shape.End);
    // Two bytes a cell, character then attribute, row by row: 80 by 25 makes 4000 bytes.
    text.Cells.reserve(size_t{text.Rows} * text.Columns * 2);
    for (int row = 0; row < text.Rows; ++row)
        for (int column = 0; column < text.Columns; ++column) {
            text.Cells += static_cast<char>(display.CellChar(row, column));
            text.Cells += static_cast<char>(display.CellAttr(row, column));
        }
    text.ScreenText = display.ScreenText();
    Send(text);
}

void WebHost::PublishGraphics(const platform::DisplayView& display) {
    platform::GraphicsFrame frame;
    // The size limits keep the 16-bit casts below exact, and the pixel count must match because
    // SetPixels reads Width * Height bytes from the bare pointer.
    if (!display.ReadFrame(frame) || frame.Width <= 0 || frame.Height <= 0 ||
        frame.Width > wire::kMaxFrameWidth || frame.Height > wire::kMaxFrameHeight ||
        frame.Pixels.size() != static_cast<size_t>(frame.Width) * frame.Height)
        return;
    wire::GraphicsRecord graphics;
    graphics.Width = static_cast<uint16_t>(frame.Width);
    graphics.Height = static_cast<uint16_t>(frame.Height);
    for (const platform::Rgb& c : frame.Palette) AppendRgb(graphics.Palette, c);
    graphics.Title = picture::ReadChartTitle(frame);
    // Width and Height must be set by now: SetPixels takes the number of pixels from them.
    graphics.SetPixels(frame.Pixels.data());
    Send(graphics);
}

void WebHost::Publish(bool now) {
    // Kept in a member because the throttle below may return without sending; the next call then
    // still knows of the change.
    if (DisplayChanged()) Changed = true;
    if (!Changed) return;
    const auto time = std::chrono::steady_clock::now();
    // With the last screen sent at 100 ms, a call at 110 ms sends nothing and one at 116 ms does.
    if (!now && time - LastPublish < kFrameInterval) return;
    Changed = false;
    LastPublish = time;
    const platform::DisplayView display = Display();
    if (display.IsTextMode())
        PublishText(display);
    else
        PublishGraphics(display);
}

void WebHost::Type(uint16_t key) {
    // A full keyboard buffer loses the key, as on the PC; F12 saves a
    // screenshot among the session's files.
    if (TakeKey(key) == KeyTaken::Screenshot) {
        // Flushed here because ReadKeys(true) may go back to sleep after an F12 without returning
        // to a caller that flushes.
        Send(wire::FilesRecord{});
        Flush();
    }
}

void WebHost::ReadKeys(bool wait) {
    for (;;) {
        // The wake descriptor is polled along with the connection, so that a sleep without time
        // limit also ends when a signal has to be looked at.
        pollfd fds[2] = {{Fd, POLLIN, 0}, {lifecycle::WakeDescriptor(), POLLIN, 0}};
        const int ready = poll(fds, 2, wait ? -1 : 0);
        if (ready < 0 && errno == EINTR) {
            lifecycle::CheckTermination();
            continue;
        }
        if (fds[1].revents != 0) {
            // Left undrained, the descriptor would stay readable and poll would return at once
            // each time.
            lifecycle::DrainWake();
            lifecycle::CheckTermination();
        }
        if (ready <= 0 || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            if (wait) continue;
            return;
        }
        uint8_t buffer[512];
        const ssize_t n = read(Fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // The server has gone: end as a hang-up ends the program.
        if (n <= 0) lifecycle::EndBySignal(SIGHUP);
        bool typed = false;
        for (ssize_t i = 0; i < n; ++i) {
            // A key is two bytes, low byte first, and a read may end between them; the first half
            // waits in PendingByte, even across calls. 0x0D then 0x1C gives 0x1C0D.
            if (!HavePendingByte) {
                PendingByte = buffer[i];
                HavePendingByte = true;
                continue;
            }
            HavePendingByte = false;
            // A stop from the server wins over the keys still queued.
            lifecycle::CheckTermination();
            Type(static_cast<uint16_t>(PendingByte | (buffer[i] << 8)));
            typed = true;
        }
        // An F12 alone: the program still waits, on the same screen.
        if (!wait || (typed && Pc().KeyWaiting())) return;
    }
}

void WebHost::RunFinished(const frontend::FinishedRun& run) {
    const engine::SamplingScenario& s = run.Scenario;
    wire::RunFinishedRecord record;
    record.Pmin = s.Pmin;
    record.Pmax = s.Pmax;
    record.K1 = s.K1;
    record.K2 = s.K2;
    record.LotsPerCycle = s.LotsPerCycle;
    record.LotSize = s.LotSize;
    record.SampleSize = s.SampleSize;
    record.AcceptNumber = s.AcceptNumber;
    record.Seed = run.Seed;
    // The scenario's Replications go out under the name Lots; LotsPerCycle is a number of its own.
    record.Lots = s.Replications;
    record.Sorting = {run.Sorting.Observed, run.Sorting.Expected};
    record.Zero = {run.ZeroInspection.Observed, run.ZeroInspection.Expected};
    record.Sampling = {run.Sampling.Observed, run.Sampling.Expected};
    // Goes out with the next screen; the results window follows at once.
    Send(record);
}

void WebHost::DumpStarting(int chart, frontend::ChartDump dump) {
    // The bytes of an earlier dump are a job of their own.
    EndPrintJob();
    // Set only after EndPrintJob, which labels the earlier bytes with the old family and chart.
    JobFamily = DumpFamily(dump);
    JobChart = static_cast<uint8_t>(std::clamp(chart, 1, 3));
}

void WebHost::EndPrintJob() {
    // The PC has handed the printer's bytes on before it waits for a key:
    // the file's size is where the job ends.
    struct stat info {};
    if (stat(Lpt1.c_str(), &info) != 0) return;
    const uint64_t end = static_cast<uint64_t>(info.st_size);
    // No new bytes, no record: the decoder refuses a job whose first byte is not before its end.
    if (end <= JobStart) return;
    wire::PrintJobRecord job;
    job.Printer = JobFamily;
    job.Chart = JobChart;
    job.First = JobStart;
    job.End = end;
    Send(job);
    // Jobs follow each other without a gap: a file grown from 1000 to 5000 bytes gives the job
    // 1000 to 5000, and the next begins at 5000.
    JobStart = end;
}

void WebHost::WaitForKey() {
    lifecycle::CheckTermination();
    ReadKeys(false);
    // A key already there means no wait: no screen is forced out and Waits does not count up.
    if (Pc().KeyWaiting()) return;
    AtKeyWait();
    EndPrintJob();
    Publish(true);
    // Queued after the print job and the screen, so the server learns of the wait once it has
    // both. The first wait is number 1.
    Send(wire::WaitingRecord{++Waits});
    Flush();
    while (!Pc().KeyWaiting()) {
        ReadKeys(true);
        Publish(true);
        Flush();
    }
    // The first change the key brings goes out at once, not at the next
    // frame tick: the throttle is for a program that keeps drawing.
    LastPublish = {};
}

void WebHost::Poll() {
    lifecycle::CheckTermination();
    ReadKeys(false);
    // The throttle may hold the screen back, but Flush still sends other records queued meanwhile,
    // such as a finished run.
    Publish(false);
    Flush();
}

void WebHost::PollWhileBusy() {
    const auto now = std::chrono::steady_clock::now();
    if (now - LastLook < kBusyLookInterval) return;
    LastLook = now;
    Poll();
}

void WebHost::Finish() {
    if (Finished) return;
    Finished = true;
    EndPrintJob();
    Publish(true);
    wire::EndedRecord ended{TakeConsoleText()};
    // Cut from the end to the decoder's limit, as a longer record would be refused whole.
    if (ended.Console.size() > wire::kMaxConsole) ended.Console.resize(wire::kMaxConsole);
    Send(ended);
    Flush();
    // Flush does not keep the errno of the failed write, so EPIPE stands for whatever it was.
    if (SendFailed) ConsoleFailed(EPIPE);
}

}  // namespace host
