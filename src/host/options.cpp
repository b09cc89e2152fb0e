#include "host/options.h"

#include <fstream>
#include <sstream>

namespace host {
namespace {

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}

}  // namespace

OptionResult ParseHostOptions(const std::vector<std::string>& args, HostOptions& options,
                              std::string& error) {
    options = HostOptions{};
    bool haveKeys = false;
    bool haveScreenText = false;
    std::string keys;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool hasValue = false;
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        const auto takeValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        const auto noValue = [&]() -> bool {
            if (!hasValue) return true;
            error = "option " + arg + " takes no value";
            return false;
        };
        if (arg == "--help" || arg == "-h") {
            if (!noValue()) return OptionResult::Error;
            return OptionResult::Help;
        } else if (arg == "--version") {
            if (!noValue()) return OptionResult::Error;
            return OptionResult::Version;
        } else if (arg == "--headless") {
            if (!noValue()) return OptionResult::Error;
            options.headless = true;
        } else if (arg == "--keys") {
            if (!takeValue()) return OptionResult::Error;
            if (haveKeys) {
                error = "--keys given twice";
                return OptionResult::Error;
            }
            haveKeys = true;
            keys = value;
        } else if (arg == "--screen-text") {
            if (!takeValue()) return OptionResult::Error;
            if (value.empty()) {
                error = "--screen-text needs a file name";
                return OptionResult::Error;
            }
            haveScreenText = true;
            options.screenTextFile = value;
        } else if (arg == "--graphics") {
            if (!takeValue()) return OptionResult::Error;
            if (!ParseGraphicsProtocol(value, options.graphics)) {
                error = "--graphics takes auto, kitty, sixel or symbols, not '" + value + "'";
                return OptionResult::Error;
            }
        } else if (arg == "--screenshot-dir") {
            if (!takeValue()) return OptionResult::Error;
            if (value.empty()) {
                error = "--screenshot-dir needs a directory";
                return OptionResult::Error;
            }
            options.screenshotDir = value;
        } else if (arg.rfind("-", 0) == 0) {
            error = "unknown option " + arg;
            return OptionResult::Error;
        } else {
            error = "unexpected argument '" + arg + "' (the program reads no command line)";
            return OptionResult::Error;
        }
    }
    if (haveKeys && !options.headless) {
        error = "--keys works only with --headless";
        return OptionResult::Error;
    }
    if (haveScreenText && !options.headless) {
        error = "--screen-text works only with --headless";
        return OptionResult::Error;
    }
    if (!options.screenshotDir.empty() && !options.headless) {
        error = "--screenshot-dir works only with --headless";
        return OptionResult::Error;
    }
    if (options.headless && !haveKeys) {
        error = "--headless needs --keys SCRIPT";
        return OptionResult::Error;
    }
    if (haveKeys) {
        std::string text = keys;
        if (keys.rfind("@@", 0) == 0) {
            text = keys.substr(1);
        } else if (keys.rfind("@", 0) == 0) {
            if (!ReadFile(keys.substr(1), text)) {
                error = "cannot read the key script file '" + keys.substr(1) + "'";
                return OptionResult::Error;
            }
        }
        std::string why;
        if (!ParseKeyScript(text, options.script, why)) {
            error = "bad key script: " + why;
            return OptionResult::Error;
        }
    }
    return OptionResult::Run;
}

std::string HelpText() {
    return R"(Usage: korvelan [OPTION]...
KorVelan, a quality-assurance training tool, on an emulated PC.

With no options the program runs full-screen in this terminal, which must be
at least 80 columns by 25 lines.  The program reads no command line itself;
these options only set up the emulated PC and how it is shown or driven.

  --help               show this help and exit
  --version            show the version and exit
  --headless           run with no terminal: keys come from --keys, the
                       program's console output goes to standard output
  --keys SCRIPT        the keys to type (with --headless); --keys @FILE reads
                       the script from FILE (@@ at the start stands for @)
  --screen-text FILE   with --headless: when the program ends, for whatever
                       reason, write its last 80x25 text screen to FILE as
                       UTF-8 text
  --graphics KIND      how the chart screens are shown in the terminal: auto
                       (the default: kitty or sixel graphics where the
                       terminal is known to have them, Unicode braille
                       symbols otherwise and always inside tmux), kitty,
                       sixel or symbols
  --screenshot-dir DIR with --headless: save each chart as it waits for its
                       key as DIR/chart-1.png, chart-2.png, ... (numbered on
                       from run to run of the session)

Screenshots:
  F12 is kept by the host and never reaches the program: it saves the
  screen as it is, text or graphics, as korvelan-NNN.png (the next free
  number) in the current directory.  Text screens are drawn with the 8x16
  ROM font at 640x400.  In a key script {F12} does the same.

Key scripts:
  Plain characters are typed as they are ("x", "X", "5", " ").  Line breaks
  in a script are ignored; use {Enter} for the Enter key.  Keys by name:
    {Enter} {Esc} {Bksp} {Tab} {Space} {Up} {Down} {Left} {Right}
    {Home} {End} {Ins} {Del} {PgUp} {PgDn} {F1}..{F12}
    {Ctrl-C} {Ctrl-X} ... (Ctrl with a letter), {Ctrl-Break}
    {Alt-X} {Alt-5} ... (Alt with a character: character code 0)
    {Shift-Tab} {Shift-F1} {Ctrl-F1} {Alt-F1} ... {Ctrl-Left} {Ctrl-Right}
    {#2E03}     a raw key word in hex: scan code, character code
    {{          a literal "{"
  Names are not case-sensitive.
  Each key is typed when the program next waits for a key, so its
  keyboard tests while busy see nothing.  Directives:
    {Ahead}     before a key: type it at once, as type-ahead, while the
                program is busy (to stop a run, or to be discarded)
    {Hold}      wait until SIGTERM or SIGHUP arrives, then end as on SIGTERM

Exit status:
  the program's own (0 after X); 2 for a bad option or key script;
  3 when the key script is used up while the program waits for a key;
  128 + the signal number after SIGTERM or SIGHUP.

Ctrl-C and Ctrl-Break are keys to the program; they never end it.  In a
terminal the program ends with X, or with SIGTERM or SIGHUP.

Example (a key at the title, the first dialogue with its defaults, a key,
help, a key, exit):
  korvelan --headless --screen-text last-screen.txt \
    --keys ' {Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter} H xX'
)";
}

}  // namespace host
