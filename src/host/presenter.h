// A presenter puts the emulated PC in front of someone: the terminal host,
// headless mode with a key script, a browser through a server.  Every one
// does the same three jobs, and this class holds what they share:
// - take key words: TakeKey() pushes a typed key into the PC's keyboard
//   buffer; F12 is the presenter's own and saves a screenshot instead;
// - show the display view when it changes: Display() and DisplayChanged();
//   how it is shown is the presenter's business;
// - save pictures: F12 screenshots, and with SetChartDirectory() every
//   chart the program waits on (AtKeyWait()).  A picture that cannot be
//   written is a failure of the session, said after the exit reminder.
//
// What a presenter is told (platform::Host): WaitForKey when the program
// blocks for a key (push one or end the process), Poll and PollWhileBusy
// when it tests for one, ConsoleOutput for DOS standard output.  What it
// returns: keys through the PC's keyboard buffer; at the end (Finish) the
// console text where the person reads it, and through OutputFailed() and
// FileFailures() whether everything the session wrote was written.
//
// Lifetime: constructed over a machine, Start() before the program runs,
// Finish() once on every way out (main's finisher runs it, also on a
// signal); the destructor must not need Finish() to have run.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/console.h"
#include "platform/display_view.h"
#include "platform/machine.h"

namespace host {

// The key word of F12, the presenter's screenshot key.
inline constexpr uint16_t kScreenshotKey = 0x8600;

// What became of a key word handed to TakeKey().
enum class KeyTaken {
    Pushed,      // in the keyboard buffer
    BufferFull,  // dropped, as a PC drops a key into a full buffer
    Screenshot,  // F12: a screenshot was saved (or its failure recorded)
};

class Presenter : public platform::Host {
  public:
    explicit Presenter(platform::Machine& machine) : Emulator(machine) {}
    ~Presenter() override = default;
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Begins presenting, before the program runs (full-screen mode, a
    // connection).  False with a one-line reason in `error`.
    virtual bool Start(std::string& /*error*/) { return true; }

    // Ends presenting and writes the program's console output (the exit
    // reminder) where the person reads it.  Runs once; later calls do
    // nothing.  A console write that fails is said on stderr and recorded
    // with ConsoleFailed().
    virtual void Finish() = 0;

    // The descriptor the person's keys arrive on, readable when one may
    // be waiting (a printer stall watches it for Esc); -1 when keys come
    // from elsewhere (a script).
    virtual int InputDescriptor() const { return -1; }

    // Each time the program waits for a key on a graphics screen (a
    // chart), the screen goes to DIR/chart-N.png, N counting from 1
    // through the session.  Empty: none.
    void SetChartDirectory(std::string directory) { ChartDirectory = std::move(directory); }

    // One line for each file of the session that could not be written
    // (a chart, a screenshot, the screen text), naming the file and the
    // reason; the caller says them after the exit reminder.
    const std::vector<std::string>& FileFailures() const { return Failures; }
    // The console output could not be written, or a file above failed:
    // the session ends with status 1.
    bool OutputFailed() const { return ConsoleError != 0 || !Failures.empty(); }
    // The console output alone could not be written (the exit reminder
    // was not read where the person looks).
    bool ConsoleOutputFailed() const { return ConsoleError != 0; }

    // Collects DOS standard output for Finish() (TakeConsoleText()).
    void ConsoleOutput(uint8_t byte) override { Translate.Put(byte, ConsoleBuffer); }

  protected:
    platform::Machine& Pc() const { return Emulator; }
    platform::DisplayView Display() const { return Emulator.Display(); }

    // True when the display may look different from when this was last
    // called (display memory or cursor written since, or another video
    // mode); the first call is true.  Palette changes through the ports
    // are not seen: a presenter that keeps its own copy of a picture
    // compares that instead.
    bool DisplayChanged();

    // A key word the person typed.  F12 saves korvelan-NNN.png in the
    // current directory; every other key goes into the keyboard buffer.
    KeyTaken TakeKey(uint16_t word);

    // The program waits for a key: a chart is saved when a chart directory
    // is set and the screen is graphics.  Call once per wait, before
    // blocking.
    void AtKeyWait();

    // The console text collected since the last call, with a held-back CR.
    std::string TakeConsoleText();
    // The console text could not be written (errno value).
    void ConsoleFailed(int error) {
        if (ConsoleError == 0) ConsoleError = error;
    }
    int ConsoleWriteError() const { return ConsoleError; }
    // A file of the session could not be written: `message` names it and
    // says why.
    void FileFailed(std::string message) { Failures.push_back(std::move(message)); }

  private:
    platform::Machine& Emulator;
    std::string ChartDirectory;
    int ChartsSaved = 0;
    bool HaveGeneration = false;
    uint64_t ShownGeneration = 0;
    uint8_t ShownMode = 0;
    ConsoleText Translate;
    std::string ConsoleBuffer;
    int ConsoleError = 0;
    std::vector<std::string> Failures;
};

}  // namespace host
