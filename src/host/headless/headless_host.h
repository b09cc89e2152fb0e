// The presenter for scripts and tests: runs the emulated PC with no
// terminal.  Charts can be kept as PNG files, and F12 in a script takes a
// screenshot as in a terminal.
//
// What it is told: a key script (key_script.h), a file for the last text
// screen, a stdio stream for the console; then the platform::Host calls.
// What it returns: the script's keys through the PC's keyboard buffer,
// each at a blocking read unless marked {Ahead}; the console output on
// the stream as it comes; the screen text file at the end.  The script
// used up while the program waits ends the process with kScriptUsedUp.
//
// Lifetime: constructed over a machine; Finish() once at the end.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "host/headless/key_script.h"
#include "host/presenter.h"
#include "platform/machine.h"

namespace host {

class HeadlessHost : public Presenter {
  public:
    // Status when the script is used up while the program waits for a key.
    static constexpr int kScriptUsedUp = 3;

    HeadlessHost(platform::Machine& machine, std::vector<ScriptStep> script,
                 std::string screenTextFile, std::FILE* console = stdout);

    // Types the next script key (after any {Ahead} keys due); ends the
    // process with kScriptUsedUp when there is none.
    void WaitForKey() override;
    // Types the {Ahead} keys that are due; sleeps at a {Hold}.
    void Poll() override;
    // Written through to the console stream as it comes.
    void ConsoleOutput(uint8_t byte) override;

    // Flushes the console output and writes the screen text file; once.
    // What cannot be written is reported (see OutputFailed, FileFailures).
    void Finish() override;

    size_t StepsLeft() const { return Script.size() - Next; }

  private:
    void TypeAhead();
    void WriteConsole(const std::string& text);
    void WriteScreenText();

    std::vector<ScriptStep> Script;
    size_t Next = 0;
    std::string ScreenTextFile;
    std::FILE* Console;
    ConsoleText Translate;
    bool Finished = false;
    // The last text screen the program showed, for the screen text file
    // when it ends on a chart.
    std::string LastTextScreen;
};

}  // namespace host
