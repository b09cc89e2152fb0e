// The presenter for a person at a terminal: shows the emulated 80x25 text
// screen through ncursesw (a chart as a picture, see terminal_picture.h)
// and turns the terminal's keys into PC key words.
//
// What it is told: the platform::Host calls (a key wait draws the screen
// and sleeps until a key, a signal or a resize; a poll takes every key
// the terminal has delivered and draws at most about 60 times a second),
// and the terminal's own input: keys, and replies to the start-up query,
// which are never keys.  What it returns: keys through the PC's keyboard
// buffer (a full buffer beeps); the exit reminder on the plain terminal.
//
// Lifetime: Start() takes over standard input and output (full screen,
// raw mode, the crash restore armed); Finish(), also run by the
// destructor, gives the terminal back as it was.  One per process.
#pragma once

#include <termios.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "host/presenter.h"
#include "host/terminal/cell_style.h"
#include "host/terminal/graphics_protocol.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_picture.h"
#include "platform/machine.h"

namespace host {

class TerminalHost : public Presenter {
  public:
    static constexpr int kRows = 25;
    static constexpr int kColumns = 80;

    // graphics: how graphics modes are shown (--graphics).
    explicit TerminalHost(platform::Machine& machine,
                          GraphicsProtocol graphics = GraphicsProtocol::Auto);
    ~TerminalHost() override;

    // Starts full-screen mode on standard input and output.  False with a
    // reason in `error` when they are not a usable terminal.
    bool Start(std::string& error) override;

    void WaitForKey() override;
    void Poll() override;
    // Looks at the terminal every few milliseconds only.
    void PollWhileBusy() override;
    // Standard input, the terminal.
    int InputDescriptor() const override;

    // Ends full-screen mode and writes the program's console output on the
    // plain terminal, in green where it has colours.  Once.  What cannot
    // be written is reported on stderr (see OutputFailed).
    void Finish() override;

  private:
    // The steps of Start.  Curses on standard input and output, in raw
    // mode, the terminal's modes saved first; false with the reason.
    bool StartCurses(const char* term, std::string& error);
    // The key sequences of this terminal type that curses does not decode
    // by itself, and what its Backspace key sends.
    void LearnKeys();
    // The way pictures go to this terminal, asking it when chafa does not
    // know; keys typed meanwhile go back to the input.
    void StartPicture();

    bool TooSmall() const;
    void ShowTooSmall();
    void ApplyResize();
    // waiting: the program waits for a key, the one moment a graphics
    // picture is drawn (it is finished then; drawing it line by line would
    // flood the terminal).
    void Draw(bool waiting = false);
    void DrawGraphics(const platform::DisplayView& display, bool waiting);
    void DrawCell(int row, int column, uint8_t ch, uint8_t attribute);
    // Reads every key the terminal has delivered; returns true when one was
    // pushed into the keyboard buffer (keys are dropped while too small).
    bool ReadKeys();
    // Hands a typed key on; beeps when the buffer is full or a
    // screenshot could not be saved.  True when it was pushed.
    bool PushKey(uint16_t word);
    // The key word of a typed character; beeps and gives none outside ASCII.
    std::optional<uint16_t> CharacterKey(wint_t ch, bool alt);
    // The key word of a key from the input; none for a key the PC lacks.
    std::optional<uint16_t> KeyWord(const TerminalKey& key);
    // A resize or a resume from a stop since the last look: everything is
    // to be drawn again.
    bool TakeRedrawRequest();
    // Sleeps until a key, a signal or a resize; handles the latter two.
    void WaitForEvent();
    void WaitWhileTooSmall();

    bool Started = false;
    bool Finished = false;
    bool Utf8 = false;
    ColourMode Colours = ColourMode::None;
    // What the terminal shows of the emulated screen: attribute << 8 | char,
    // kUnknown where it must be drawn again.
    static constexpr uint32_t kUnknown = 0xFFFFFFFF;
    std::array<uint32_t, kRows * kColumns> Shown;
    uint64_t ShownGeneration = 0;
    bool CursorShown = false;
    int CursorRow = -1, CursorColumn = -1;
    bool TooSmallShown = false;
    std::chrono::steady_clock::time_point LastDraw{};
    std::chrono::steady_clock::time_point LastLook{};
    // The terminal's Backspace key sends 08h (terminfo kbs), so 08h is
    // Backspace rather than Ctrl-H.
    bool BackspaceSendsCtrlH = false;
    std::unordered_map<int, uint16_t> ExtendedKeys;
    // Keys and replies told apart across reads of the input.
    TerminalInput Input;
    termios SavedModes{};
    bool HaveSavedModes = false;
    GraphicsProtocol GraphicsRequest;
    std::unique_ptr<TerminalPicture> Picture;
};

}  // namespace host
