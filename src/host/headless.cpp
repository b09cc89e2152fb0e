/*
 * Plays a prepared list of keys into an emulated machine and passes the program's console bytes to
 * a stdio stream. Poll and WaitForKey share the position next_, so a key typed by one is not typed
 * again by the other. Poll types just the steps marked ahead, while WaitForKey goes on to an
 * ordinary step when those leave the program still waiting. Finish belongs after the last console
 * byte, since it empties the translator before writing the screen text.
 */
#include "host/headless.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "frontend/report.h"
#include "host/lifecycle.h"
#include "host/screenshot.h"

namespace host {
namespace {
constexpr uint16_t kScreenshotKey = 0x8600;  // F12
}  // namespace

HeadlessHost::HeadlessHost(platform::Machine& machine, std::vector<ScriptStep> script,
                           std::string screenTextFile, std::FILE* console)
    : machine_(machine),
      script_(std::move(script)),
      screenTextFile_(std::move(screenTextFile)),
      console_(console) {}

// Stops at the first step not marked ahead and leaves next_ on it for WaitForKey: with steps
// ahead, ahead, ordinary from 0, next_ ends at 2. The hold test comes first, so a hold takes
// effect whether or not it is marked ahead.
void HeadlessHost::TypeAhead() {
    while (next_ < script_.size()) {
        const ScriptStep& step = script_[next_];
        if (step.kind == ScriptStep::Kind::Hold) lifecycle::HoldUntilTermination();
        if (!step.ahead) return;
        Type(step.key);
        ++next_;
    }
}

void HeadlessHost::Poll() {
    lifecycle::CheckTermination();
    TypeAhead();
}

void HeadlessHost::Type(uint16_t key) {
    if (key != kScreenshotKey) {
        machine_.PushKey(key);
        return;
    }
    std::string path, error;
    if (!SaveNumberedScreenshot(machine_.Display(), ".", path, error))
        std::fprintf(stderr, "korvelan: screenshot not saved: %s\n", error.c_str());
}

void HeadlessHost::SaveChart() {
    const platform::DisplayView display = machine_.Display();
    if (screenshotDir_.empty() || display.IsTextMode()) return;
    platform::GraphicsFrame picture;
    std::string error;
    char name[32];
    // The number is used up before the capture, so a failure leaves a gap: if chart-2.png cannot
    // be saved, the next one is still chart-3.png.
    std::snprintf(name, sizeof name, "chart-%d.png", ++chartsSaved_);
    const std::string path = screenshotDir_ + "/" + name;
    if (!CaptureScreen(display, picture))
        error = "the graphics screen shows no picture";
    else if (WritePng(path, picture, error))
        return;
    std::fprintf(stderr, "korvelan: %s not saved: %s\n", path.c_str(), error.c_str());
}

void HeadlessHost::WaitForKey() {
    lifecycle::CheckTermination();
    TypeAhead();
    // Keys typed ahead can already satisfy this wait; then no chart is saved and the next ordinary
    // step is kept for a later wait.
    if (machine_.KeyWaiting()) return;
    SaveChart();
    while (next_ < script_.size()) {
        const ScriptStep& step = script_[next_++];
        if (step.kind == ScriptStep::Kind::Hold) lifecycle::HoldUntilTermination();
        Type(step.key);
        // After a screenshot the program still waits: type the key after it.
        if (step.key != kScreenshotKey) return;
        TypeAhead();
        if (machine_.KeyWaiting()) return;
    }
    std::fflush(console_);
    std::fputs(
        "korvelan: the key script is used up while the program waits for a key; "
        "stopping (exit status 3)\n",
        stderr);
    lifecycle::EndProcess(kScriptUsedUp, true);
}

void HeadlessHost::ConsoleOutput(uint8_t byte) {
    std::string text;
    translate_.Put(byte, text);
    // The translator sees each byte even after a failure, but nothing more is written, so
    // consoleError_ keeps the first cause.
    if (text.empty() || consoleError_ != 0) return;
    if (std::fwrite(text.data(), 1, text.size(), console_) != text.size()) consoleError_ = errno;
}

void HeadlessHost::Finish() {
    if (finished_) return;
    finished_ = true;
    std::string rest;
    translate_.Flush(rest);
    if (consoleError_ == 0 && !rest.empty() &&
        std::fwrite(rest.data(), 1, rest.size(), console_) != rest.size())
        consoleError_ = errno;
    // Buffered output may fail only when flushed, so this result counts too, without replacing an
    // earlier error.
    if (std::fflush(console_) != 0 && consoleError_ == 0) consoleError_ = errno;
    if (consoleError_ != 0)
        std::fprintf(stderr, "korvelan: cannot write the console output (the exit reminder): %s\n",
                     std::strerror(consoleError_));
    if (screenTextFile_.empty()) return;
    const std::string text = machine_.Display().ScreenText();
    std::FILE* out = frontend::CreateTextFile(screenTextFile_.c_str());
    int error = out == nullptr ? errno : 0;
    if (out != nullptr) {
        if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) error = errno;
        if (std::fclose(out) != 0 && error == 0) error = errno;
    }
    if (error != 0) {
        screenTextFailed_ = true;
        std::fprintf(stderr, "korvelan: cannot write the screen text to '%s': %s\n",
                     screenTextFile_.c_str(), std::strerror(error));
    }
}

}  // namespace host
