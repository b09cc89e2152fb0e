// Runs the emulated PC with no terminal: keys come from a key script, the
// program's console output goes to a stdio stream, and the last text screen
// can be written to a file when the program ends.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/key_script.h"
#include "platform/machine.h"

namespace host {

class HeadlessHost : public platform::Host {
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
    void ConsoleOutput(uint8_t byte) override;

    // Flushes the console output and writes the screen text file; once.
    // What cannot be written is reported on stderr (see OutputFailed).
    void Finish();
    // The console output or the screen text file could not be written.
    bool OutputFailed() const { return consoleError_ != 0 || screenTextFailed_; }

    size_t StepsLeft() const { return script_.size() - next_; }

  private:
    void TypeAhead();

    platform::Machine& machine_;
    std::vector<ScriptStep> script_;
    size_t next_ = 0;
    std::string screenTextFile_;
    std::FILE* console_;
    ConsoleText translate_;
    bool finished_ = false;
    int consoleError_ = 0;  // errno of the first failed console write
    bool screenTextFailed_ = false;
};

}  // namespace host
