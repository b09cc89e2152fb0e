#include "host/terminal/terminal_host.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>

extern char** environ;

#include "host/fd_io.h"
#include "host/keys.h"
#include "host/lifecycle.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_query.h"
#include "host/terminal/terminal_type.h"

namespace host {
namespace {

// At most about 60 pictures a second while the program is busy.
constexpr auto kDrawInterval = std::chrono::milliseconds(16);
// Keys typed while the program is busy are picked up this often.
constexpr auto kLookInterval = std::chrono::milliseconds(2);
// How long a terminal may take to answer the start-up queries.
constexpr int kAttributesTimeoutMs = 300;

bool Usable(const char* capability) {
    return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

void AppendCapability(std::string& out, const char* name) {
    const char* value = tigetstr(name);
    if (Usable(value)) out += value;
}

// Line drawing on terminals without UTF-8: the alternate character set has
// single lines only, so double lines are drawn single.  Each row gives the
// code page 437 bytes drawn with one ACS character (named by its terminfo
// letter, ACS_VLINE being 'x').
struct AcsRow {
    const char* Cp437;
    char Acs;
};
constexpr AcsRow kAcsRows[] = {
    {"\xB3\xBA", 'x'},              // ACS_VLINE
    {"\xC4\xCD", 'q'},              // ACS_HLINE
    {"\xB4\xB5\xB6\xB9", 'u'},      // ACS_RTEE
    {"\xC3\xC6\xC7\xCC", 't'},      // ACS_LTEE
    {"\xC1\xCA\xCF\xD0", 'v'},      // ACS_BTEE
    {"\xC2\xCB\xD1\xD2", 'w'},      // ACS_TTEE
    {"\xC5\xCE\xD7\xD8", 'n'},      // ACS_PLUS
    {"\xBF\xB7\xB8\xBB", 'k'},      // ACS_URCORNER
    {"\xD9\xBC\xBD\xBE", 'j'},      // ACS_LRCORNER
    {"\xC0\xC8\xD3\xD4", 'm'},      // ACS_LLCORNER
    {"\xDA\xC9\xD5\xD6", 'l'},      // ACS_ULCORNER
    {"\xB0\xB1\xB2", 'a'},          // ACS_CKBOARD
    {"\xDB\xDC\xDD\xDE\xDF", '0'},  // ACS_BLOCK
    {"\xF8", 'f'},                  // ACS_DEGREE
    {"\xF1", 'g'},                  // ACS_PLMINUS
    {"\x07\xF9\xFA", '~'},          // ACS_BULLET
    {"\x18\x1E", '-'},              // ACS_UARROW
    {"\x19\x1F", '.'},              // ACS_DARROW
    {"\x1A\x10", '+'},              // ACS_RARROW
    {"\x1B\x11", ','},              // ACS_LARROW
    {"\x04", '`'},                  // ACS_DIAMOND
    {"\xF2", 'y'},                  // ACS_LEQUAL
    {"\xF3", 'z'},                  // ACS_GEQUAL
    {"\xE3", '{'},                  // ACS_PI
    {"\x9C", '}'},                  // ACS_STERLING
};

// The ACS form of a code page 437 byte; 0 = none.  The ACS values exist
// only once curses has started, so the table is read each time.
chtype AcsGlyph(uint8_t ch) {
    for (const AcsRow& row : kAcsRows)
        for (const char* byte = row.Cp437; *byte != '\0'; ++byte)
            if (static_cast<uint8_t>(*byte) == ch) return NCURSES_ACS(row.Acs);
    return 0;
}

attr_t CursesAttributes(const CellStyle& style) {
    attr_t attributes = A_NORMAL;
    if (style.Bold) attributes |= A_BOLD;
    if (style.Blink) attributes |= A_BLINK;
    if (style.Reverse) attributes |= A_REVERSE;
    return attributes;
}

// Modified cursor keys that terminfo names only as extended capabilities.
struct ExtendedKey {
    const char* Capability;
    uint16_t Word;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {"kLFT5", 0x7300}, {"kRIT5", 0x7400}, {"kHOM5", 0x7700}, {"kEND5", 0x7500}, {"kPRV5", 0x8400},
    {"kNXT5", 0x7600}, {"kUP5", 0x8D00},  {"kDN5", 0x9100},  {"kIC5", 0x9200},  {"kDC5", 0x9300},
    {"kLFT3", 0x9B00}, {"kRIT3", 0x9D00}, {"kUP3", 0x9800},  {"kDN3", 0xA000},  {"kHOM3", 0x9700},
    {"kEND3", 0x9F00}, {"kPRV3", 0x9900}, {"kNXT3", 0xA100}, {"kIC3", 0xA200},  {"kDC3", 0xA300},
};

// The terminal type of standard input and output when they are a terminal
// that can show a full screen; null with the reason in `error` otherwise.
const char* UsableTerminal(std::string& error) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        error =
            "standard input and output must be a terminal (or run with --headless --keys SCRIPT)";
        return nullptr;
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        error = "TERM is not set, so the terminal type is unknown";
        return nullptr;
    }
    return FullScreenCapable(term, error) ? term : nullptr;
}

// The colours curses gives, with a pair for every PC attribute that mode
// shows; curses must have started.
ColourMode StartColours() {
    if (!has_colors() || start_color() != OK) return ColourMode::None;
    ColourMode mode = ColourMode::None;
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
        mode = ColourMode::Sixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        mode = ColourMode::Eight;
    }
    if (mode == ColourMode::None) return mode;
    // Pair 0 is black on black, the colours of a blank PC screen.
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    const int foregrounds = mode == ColourMode::Sixteen ? 16 : 8;
    for (int background = 0; background < 8; ++background)
        for (int foreground = 0; foreground < foregrounds; ++foreground) {
            const int pair = background * foregrounds + foreground;
            if (pair != 0)
                init_pair(static_cast<short>(pair), CursesColourOf(foreground),
                          CursesColourOf(background));
        }
    return mode;
}

// What puts the terminal back after a crash, where curses cannot run:
// plain attributes, the cursor shown, the keypad and the screen as before.
std::string CrashRestoreSequence() {
    std::string restore;
    AppendCapability(restore, "sgr0");
    AppendCapability(restore, "cnorm");
    AppendCapability(restore, "rmkx");
    AppendCapability(restore, "rmcup");
    restore += "\r\n";
    return restore;
}

}  // namespace

TerminalHost::TerminalHost(platform::Machine& machine, GraphicsProtocol graphics)
    : Presenter(machine), GraphicsRequest(graphics) {
    Shown.fill(kUnknown);
}

TerminalHost::~TerminalHost() {
    Finish();
}

bool TerminalHost::Start(std::string& error) {
    const char* term = UsableTerminal(error);
    if (term == nullptr || !StartCurses(term, error)) return false;
    Colours = StartColours();
    LearnKeys();
    lifecycle::SetCrashRestore(CrashRestoreSequence(), STDOUT_FILENO,
                               HaveSavedModes ? &SavedModes : nullptr);
    StartPicture();
    clear();
    Shown.fill(kUnknown);
    Draw();
    return true;
}

bool TerminalHost::StartCurses(const char* term, std::string& error) {
    HaveSavedModes = tcgetattr(STDOUT_FILENO, &SavedModes) == 0;
    // Curses installs a SIGINT handler that ends the program unless one is
    // there already; the program sets its own right after start.
    std::signal(SIGINT, SIG_IGN);
    set_escdelay(kEscapeDelayMs);
    // The size is the terminal's own, not LINES and COLUMNS from the
    // environment (exported by a shell, they are often out of date).
    use_tioctl(TRUE);
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        error = std::string("cannot use the terminal type '") + term + "'";
        return false;
    }
    Started = true;
    raw();  // Ctrl-C, Ctrl-Z, Ctrl-\ and Ctrl-S arrive as keys
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(kEscapeDelayMs);
    curs_set(0);
    CursorShown = false;
    const char* codeset = nl_langinfo(CODESET);
    Utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    return true;
}

void TerminalHost::LearnKeys() {
    const char* backspace = tigetstr("kbs");
    BackspaceSendsCtrlH = Usable(backspace) && std::strcmp(backspace, "\b") == 0;
    for (const ExtendedKey& key : kExtendedKeys) {
        const char* sequence = tigetstr(key.Capability);
        if (!Usable(sequence)) continue;
        const int code = key_defined(sequence);
        if (code > 0) ExtendedKeys[code] = key.Word;
    }
}

void TerminalHost::StartPicture() {
    // Terminals chafa does not know for sixel are asked (xterm as a VT340
    // says so in its device attributes), and a sixel terminal for the
    // largest picture it takes.
    TerminalAnswers answers;
    bool asked = false;
    const auto ask = [&answers, &asked] {
        if (!asked) answers = QueryTerminal(STDIN_FILENO, STDOUT_FILENO, kAttributesTimeoutMs);
        asked = true;
        return answers.Sixel;
    };
    const GraphicsProtocol protocol = ChooseGraphicsProtocol(GraphicsRequest, environ, ask);
    if (protocol == GraphicsProtocol::Sixel) ask();
    PixelLimit sixelLimit = kSafeSixelLimit;
    if (answers.MaxSixelWidth > 0 && answers.MaxSixelHeight > 0)
        sixelLimit = {answers.MaxSixelWidth, answers.MaxSixelHeight};
    Picture = std::make_unique<TerminalPicture>(protocol, environ, sixelLimit);
    // Keys typed while the terminal was asked go back to curses, in order
    // (each ungetch goes in front of the last).
    for (auto byte = answers.Typed.rbegin(); byte != answers.Typed.rend(); ++byte)
        ungetch(static_cast<unsigned char>(*byte));
}

bool TerminalHost::TooSmall() const {
    return LINES < kRows || COLS < kColumns;
}

void TerminalHost::ShowTooSmall() {
    if (TooSmallShown) return;
    TooSmallShown = true;
    Shown.fill(kUnknown);
    const CellStyle style = StyleForAttribute(0x07, Colours);
    bkgdset(' ' | COLOR_PAIR(style.Pair));
    erase();
    char size[64];
    std::snprintf(size, sizeof size, "This one is %d x %d.", COLS, LINES);
    const std::string lines[] = {"KorVelan needs a terminal", "of at least 80 x 25.", size,
                                 "Please make it larger."};
    const int count = static_cast<int>(std::size(lines));
    const int top = std::max(0, (LINES - count) / 2);
    attrset(COLOR_PAIR(style.Pair) | CursesAttributes(style));
    for (int i = 0; i < count && top + i < LINES; ++i) {
        const int width = std::min(static_cast<int>(lines[i].size()), COLS);
        mvaddnstr(top + i, std::max(0, (COLS - width) / 2), lines[i].c_str(), width);
    }
    attrset(A_NORMAL);
    if (CursorShown) curs_set(0);
    CursorShown = false;
    refresh();
}

void TerminalHost::ApplyResize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    TooSmallShown = false;
    bkgdset(' ');
    clear();
    Shown.fill(kUnknown);
    CursorRow = CursorColumn = -1;
    if (Picture) Picture->Invalidate();
}

void TerminalHost::DrawCell(int row, int column, uint8_t ch, uint8_t attribute) {
    const CellStyle style = StyleForAttribute(attribute, Colours);
    const attr_t attributes = CursesAttributes(style);
    char32_t glyph = platform::Cp437ToUnicode(ch);
    if (glyph < 0x20 || glyph == 0x7F) glyph = U' ';
    if (!Utf8) {
        chtype simple = 0;
        if (glyph < 0x7F) {
            simple = static_cast<chtype>(glyph);
        } else if (const chtype acs = AcsGlyph(ch)) {
            simple = acs;
        } else {
            // Shown as itself when this locale's character set has it.
            char bytes[MB_LEN_MAX];
            std::mbstate_t state{};
            if (std::wcrtomb(bytes, static_cast<wchar_t>(glyph), &state) == static_cast<size_t>(-1))
                simple = '?';
        }
        if (simple != 0) {
            mvaddch(row, column, simple | attributes | COLOR_PAIR(style.Pair));
            return;
        }
    }
    const wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attributes, style.Pair, nullptr);
    // At the bottom right corner curses stores the cell and reports that the
    // cursor could not move on; that is fine here.
    mvadd_wch(row, column, &cell);
}

void TerminalHost::DrawGraphics(const platform::DisplayView& display, bool waiting) {
    if (!Picture->Showing()) {
        // The text leaves at once; the picture comes when it is finished.
        bkgdset(' ');
        clear();
        Picture->Invalidate();
    }
    if (CursorShown) curs_set(0);
    CursorShown = false;
    refresh();
    platform::GraphicsFrame frame;
    if (!display.ReadFrame(frame)) {
        Picture->Show(platform::GraphicsFrame{}, STDOUT_FILENO, COLS, LINES);
        return;
    }
    if (!waiting) return;
    TerminalPicture::Outcome outcome = Picture->Show(frame, STDOUT_FILENO, COLS, LINES);
    // A write that failed part way is tried once more from a clean screen;
    // after that the picture waits for the next redraw.
    if (outcome == TerminalPicture::Outcome::Failed) {
        clearok(curscr, TRUE);
        refresh();
        outcome = Picture->Show(frame, STDOUT_FILENO, COLS, LINES);
    }
    if (outcome == TerminalPicture::Outcome::Unchanged) return;
    // The picture went past curses: put the cursor and the colours back
    // where curses believes they are (black on black after its clear),
    // or its next output lands in the wrong place.  When that cannot be
    // written either, curses draws everything again next time.
    int y = 0, x = 0;
    getyx(curscr, y, x);
    char restore[48];
    std::snprintf(restore, sizeof restore, "\x1b[0;30;40m\x1b[%d;%dH", y + 1, x + 1);
    if (!WriteAll(STDOUT_FILENO, restore)) {
        clearok(curscr, TRUE);
        Picture->Invalidate();
    }
}

void TerminalHost::Draw(bool waiting) {
    if (!Started || Finished) return;
    if (TooSmall()) {
        ShowTooSmall();
        return;
    }
    const platform::DisplayView display = Pc().Display();
    if (!display.IsTextMode()) {
        DrawGraphics(display, waiting);
        return;
    }
    if (Picture->Showing()) {
        // Back to text: every cell is drawn again over the picture.
        // A kitty deletion that did not get through is done over by the
        // full redraw below as far as curses can: it clears the screen.
        if (!Picture->Hide(STDOUT_FILENO)) clearok(curscr, TRUE);
        bkgdset(' ');
        clear();
        Shown.fill(kUnknown);
        CursorRow = CursorColumn = -1;
    }
    bool changed = false;
    const uint64_t generation = display.Generation();
    if (generation != ShownGeneration || Shown[0] == kUnknown) {
        ShownGeneration = generation;
        if (display.IsTextMode()) {
            const int rows = std::min(display.Rows(), kRows);
            const int columns = std::min(display.Columns(), kColumns);
            for (int row = 0; row < kRows; ++row) {
                for (int column = 0; column < kColumns; ++column) {
                    uint8_t ch = ' ', attribute = 0x00;
                    if (row < rows && column < columns) {
                        ch = display.CellChar(row, column);
                        attribute = display.CellAttr(row, column);
                    }
                    const uint32_t cell = static_cast<uint32_t>(attribute << 8 | ch);
                    uint32_t& shown = Shown[row * kColumns + column];
                    if (shown == cell) continue;
                    shown = cell;
                    DrawCell(row, column, ch, attribute);
                    changed = true;
                }
            }
        }
    }
    int row = -1, column = -1;
    display.CursorPosition(display.ActivePage(), row, column);
    const bool visible = display.IsTextMode() && display.CursorVisible() && row >= 0 &&
                         row < kRows && column >= 0 && column < kColumns;
    if (visible != CursorShown) {
        curs_set(visible ? 1 : 0);
        CursorShown = visible;
        changed = true;
    }
    if (visible && (changed || row != CursorRow || column != CursorColumn)) {
        move(row, column);
        changed = true;
    }
    CursorRow = row;
    CursorColumn = column;
    if (changed) refresh();
}

bool TerminalHost::PushKey(uint16_t word) {
    // A full keyboard buffer drops the key, and the PC beeps.  Nothing on
    // the screen belongs to the host, so a screenshot that fails beeps too
    // (and is said after the exit reminder).
    const size_t failures = FileFailures().size();
    switch (TakeKey(word)) {
        case KeyTaken::Pushed:
            return true;
        case KeyTaken::BufferFull:
            beep();
            return false;
        case KeyTaken::Screenshot:
            if (FileFailures().size() != failures) beep();
            return false;
    }
    return false;
}

std::optional<uint16_t> TerminalHost::CharacterKey(wint_t ch, bool alt) {
    // A US keyboard has no key for a character outside ASCII; letting it in
    // as its code page 437 byte would make it some other key once the line
    // input drops the high bit (n with tilde would type $).
    if (ch >= 0x80) {
        beep();
        return std::nullopt;
    }
    const auto byte = static_cast<uint8_t>(ch);
    return alt ? KeyWordForAltChar(byte) : KeyWordForTerminalChar(byte, BackspaceSendsCtrlH);
}

std::optional<uint16_t> TerminalHost::KeyWord(const TerminalKey& key) {
    switch (key.Type) {
        case TerminalKey::Kind::Char:
            return CharacterKey(key.Value, false);
        case TerminalKey::Kind::AltChar:
            return CharacterKey(key.Value, true);
        case TerminalKey::Kind::KeyCode:
            break;
    }
    if (key.Value == KEY_RESIZE) return std::nullopt;
    if (const auto word = KeyWordForCursesKey(static_cast<int>(key.Value))) return word;
    const auto found = ExtendedKeys.find(static_cast<int>(key.Value));
    if (found != ExtendedKeys.end()) return found->second;
    return std::nullopt;
}

bool TerminalHost::ReadKeys() {
    std::vector<TerminalKey> keys;
    wint_t ch = 0;
    int kind = 0;
    while ((kind = get_wch(&ch)) != ERR) Input.Take({kind == KEY_CODE_YES, ch}, keys);
    // Curses has waited the escape delay for the rest of a sequence: an
    // ESC that nothing followed at once is a key of its own.
    Input.RunDry(keys);
    bool pushed = false;
    for (const TerminalKey& key : keys) {
        const std::optional<uint16_t> word = KeyWord(key);
        // Keys are dropped while the terminal is too small (but F12 still
        // takes its screenshot).
        if (word && (*word == kScreenshotKey || !TooSmall()) && PushKey(*word)) pushed = true;
    }
    return pushed;
}

bool TerminalHost::TakeRedrawRequest() {
    const bool resized = lifecycle::TakeResize();
    const bool resumed = lifecycle::TakeResume();
    // Back from a stop: the terminal's modes may have been changed by
    // whoever had it meanwhile, and the picture is gone from it.
    if (resumed) reset_prog_mode();
    return resized || resumed;
}

void TerminalHost::WaitForEvent() {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {lifecycle::WakeDescriptor(), POLLIN, 0}};
    const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    const int ready = poll(fds, count, -1);
    lifecycle::DrainWake();
    lifecycle::CheckTermination();
    if (TakeRedrawRequest()) ApplyResize();
    // The terminal has gone away without a SIGHUP reaching us (ignored
    // on entry, say): end as a hang-up would.
    if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        lifecycle::EndBySignal(SIGHUP);
}

void TerminalHost::WaitWhileTooSmall() {
    while (TooSmall()) {
        ShowTooSmall();
        ReadKeys();
        WaitForEvent();
    }
}

void TerminalHost::WaitForKey() {
    lifecycle::CheckTermination();
    if (TakeRedrawRequest()) ApplyResize();
    AtKeyWait();
    for (;;) {
        WaitWhileTooSmall();
        const bool pushed = ReadKeys();
        Draw(true);
        if (pushed || Pc().KeyWaiting()) return;
        WaitForEvent();
    }
}

int TerminalHost::InputDescriptor() const {
    return STDIN_FILENO;
}

void TerminalHost::PollWhileBusy() {
    lifecycle::CheckTermination();
    // A printer dump polls once per pixel, 300,000 times a picture: the
    // terminal is looked at only when a little time has passed since the
    // last look, so that a poll with no key waiting makes no system call.
    const auto polled = std::chrono::steady_clock::now();
    if (polled - LastLook < kLookInterval) return;
    Poll();
}

void TerminalHost::Poll() {
    lifecycle::CheckTermination();
    LastLook = std::chrono::steady_clock::now();
    if (TakeRedrawRequest()) ApplyResize();
    WaitWhileTooSmall();
    // Every key the terminal has delivered is in the buffer before the
    // program looks, so a discard of type-ahead sees all of it; only the
    // drawing waits for its turn.
    ReadKeys();
    const auto now = std::chrono::steady_clock::now();
    if (now - LastDraw < kDrawInterval) return;
    lifecycle::DrainWake();
    Draw();
    LastDraw = std::chrono::steady_clock::now();
}

void TerminalHost::Finish() {
    if (!Started || Finished) return;
    Finished = true;
    const std::string consoleText = TakeConsoleText();
    curs_set(1);
    endwin();
    lifecycle::ClearCrashRestore();
    if (!consoleText.empty()) {
        const char* setaf = tigetstr("setaf");
        const char* sgr0 = tigetstr("sgr0");
        const bool colour = has_colors() && Usable(setaf) && Usable(sgr0);
        std::string text;
        if (colour) text += tiparm(setaf, COLOR_GREEN);
        text += consoleText;
        if (colour) text += sgr0;
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
            ConsoleFailed(errno != 0 ? errno : EIO);
    }
    if (std::fflush(stdout) != 0) ConsoleFailed(errno != 0 ? errno : EIO);
    if (ConsoleWriteError() != 0)
        std::fprintf(stderr, "korvelan: cannot write the console output (the exit reminder): %s\n",
                     std::strerror(ConsoleWriteError()));
}

}  // namespace host
