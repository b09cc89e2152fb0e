// Runs the emulated PC with no terminal: keys come from a key script, the
// program's console output goes to a stdio stream, and the last text screen
// can be written to a file when the program ends.  Charts can be kept as
// PNG files, and F12 in a script takes a screenshot as in a terminal.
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

    // Each time the program waits for a key on a graphics screen (a chart),
    // the screen goes to DIR/chart-N.png, N counting from 1 through the
    // session.  Empty: none.
    void SetScreenshotDirectory(std::string directory) { screenshotDir_ = std::move(directory); }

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
    // Pushes a script key; F12 is the host's and takes a screenshot instead.
    void Type(uint16_t key);
    void SaveChart();

    platform::Machine& machine_;
    std::vector<ScriptStep> script_;
    size_t next_ = 0;
    std::string screenTextFile_;
    std::FILE* console_;
    ConsoleText translate_;
    bool finished_ = false;
    std::string screenshotDir_;
    int chartsSaved_ = 0;
    int consoleError_ = 0;  // errno of the first failed console write
    bool screenTextFailed_ = false;
};

}  // namespace host
