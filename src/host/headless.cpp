#include "host/headless.h"

#include <fstream>
#include <utility>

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
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), console_);
}

void HeadlessHost::Finish() {
    if (finished_) return;
    finished_ = true;
    std::string rest;
    translate_.Flush(rest);
    if (!rest.empty()) std::fwrite(rest.data(), 1, rest.size(), console_);
    std::fflush(console_);
    if (screenTextFile_.empty()) return;
    std::ofstream out(screenTextFile_, std::ios::binary | std::ios::trunc);
    out << machine_.Display().ScreenText();
    out.close();
    if (!out)
        std::fprintf(stderr, "korvelan: cannot write the screen text to '%s'\n",
                     screenTextFile_.c_str());
}

}  // namespace host
