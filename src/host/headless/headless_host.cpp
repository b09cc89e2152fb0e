/*
 * Drives an emulated machine from a key script, writes its console output to a stdio stream and
 * can leave the last text screen in a file. Poll and WaitForKey both go through TypeAhead, which
 * also records the text screen, so the copy is as recent as the last of those calls. Finish drains
 * the translator, flushes the stream and then writes the screen file.
 */
#include "host/headless/headless_host.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "host/lifecycle.h"
#include "platform/host_files.h"

namespace host {

HeadlessHost::HeadlessHost(platform::Machine& machine, std::vector<ScriptStep> script,
                           std::string screenTextFile, std::FILE* console)
    : Presenter(machine),
      Script(std::move(script)),
      ScreenTextFile(std::move(screenTextFile)),
      Console(console) {}

void HeadlessHost::TypeAhead() {
    // The text screen as it stands, for the screen text file: a session
    // that ends on a chart still leaves the last text screen it showed.
    if (!ScreenTextFile.empty() && DisplayChanged() && Display().IsTextMode())
        LastTextScreen = Display().ScreenText();
    // Next stays on the first ordinary step, which WaitForKey takes once the program really waits.
    while (Next < Script.size()) {
        const ScriptStep& step = Script[Next];
        if (step.Type == ScriptStep::Kind::Hold) lifecycle::HoldUntilTermination();
        if (!step.Ahead) return;
        TakeKey(step.Key);
        ++Next;
    }
}

void HeadlessHost::Poll() {
    lifecycle::CheckTermination();
    TypeAhead();
}

void HeadlessHost::WaitForKey() {
    lifecycle::CheckTermination();
    TypeAhead();
    if (Pc().KeyWaiting()) return;
    AtKeyWait();
    while (Next < Script.size()) {
        const ScriptStep& step = Script[Next++];
        if (step.Type == ScriptStep::Kind::Hold) lifecycle::HoldUntilTermination();
        // After a screenshot the program still waits: type the key after it.
        if (TakeKey(step.Key) != KeyTaken::Screenshot) return;
        // Ahead keys that follow a screenshot are due now; if they satisfy the wait, taking
        // another ordinary step would type a key too early.
        TypeAhead();
        if (Pc().KeyWaiting()) return;
    }
    std::fflush(Console);
    std::fputs(
        "korvelan: the key script is used up while the program waits for a key; "
        "stopping (exit status 3)\n",
        stderr);
    lifecycle::EndProcess(kScriptUsedUp, true);
}

void HeadlessHost::WriteConsole(const std::string& text) {
    if (text.empty() || ConsoleWriteError() != 0) return;
    // A stored error of 0 means no failure, so EIO stands in when the failed write left errno at
    // 0.
    if (std::fwrite(text.data(), 1, text.size(), Console) != text.size())
        ConsoleFailed(errno != 0 ? errno : EIO);
}

void HeadlessHost::ConsoleOutput(uint8_t byte) {
    // Written through as it comes, so a script sees it at once.
    std::string text;
    Translate.Put(byte, text);
    WriteConsole(text);
}

void HeadlessHost::WriteScreenText() {
    if (ScreenTextFile.empty()) return;
    // On a graphics screen the recorded copy is used; it is empty if no text screen was recorded
    // during the session.
    const std::string text = Display().IsTextMode() ? Display().ScreenText() : LastTextScreen;
    if (const int error = platform::WriteWholeFile(ScreenTextFile, text); error != 0)
        FileFailed("cannot write the screen text to '" + ScreenTextFile +
                   "': " + std::strerror(error));
}

void HeadlessHost::Finish() {
    if (Finished) return;
    Finished = true;
    std::string rest;
    Translate.Flush(rest);
    WriteConsole(rest);
    // Small writes can sit in the stdio buffer, so a full disk, for example, may show up only at
    // this flush.
    if (std::fflush(Console) != 0) ConsoleFailed(errno != 0 ? errno : EIO);
    if (ConsoleWriteError() != 0)
        std::fprintf(stderr, "korvelan: cannot write the console output (the exit reminder): %s\n",
                     std::strerror(ConsoleWriteError()));
    WriteScreenText();
}

}  // namespace host
