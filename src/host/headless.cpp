#include "host/headless.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "frontend/report.h"
#include "host/lifecycle.h"

namespace host {

HeadlessHost::HeadlessHost(platform::Machine& machine, std::vector<ScriptStep> script,
                           std::string screenTextFile, std::FILE* console)
    : machine_(machine),
      script_(std::move(script)),
      screenTextFile_(std::move(screenTextFile)),
      console_(console) {}

void HeadlessHost::TypeAhead() {
    while (next_ < script_.size()) {
        const ScriptStep& step = script_[next_];
        if (step.kind == ScriptStep::Kind::Hold) lifecycle::HoldUntilTermination();
        if (!step.ahead) return;
        machine_.PushKey(step.key);
        ++next_;
    }
}

void HeadlessHost::Poll() {
    lifecycle::CheckTermination();
    TypeAhead();
}

void HeadlessHost::WaitForKey() {
    lifecycle::CheckTermination();
    TypeAhead();
    if (machine_.KeyWaiting()) return;
    if (next_ < script_.size()) {
        machine_.PushKey(script_[next_++].key);
        return;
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
