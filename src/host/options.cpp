/*
 * Turns the command line into the host's options, or into a request for help, the version or an
 * error message. ParseHostOptions has the cli code match the arguments against one option table,
 * then Apply stores the options in the order given, and CheckTogether tests the rules between
 * them. The scenario file and the key script are read in that last step, once those rules have
 * passed. The first fault ends the work and is the one reported.
 */
#include "host/options.h"

#include <sys/stat.h>

#include "cli/input_file.h"
#include "cli/numbers.h"
#include "cli/options.h"
#include "cli/scenario_file.h"

namespace host {
namespace {

// Far more than any session needs; a bound, so that a device or a growing
// file cannot fill the memory.
constexpr size_t kMaxScriptBytes = size_t{16} << 20;

// What the options fill in while the arguments are read; checked together
// once all are in.
struct Parsed {
    // Refers to the caller's record, which is filled in place and so may be half filled after an
    // error.
    HostOptions& Options;
    std::string Keys;  // the --keys value as given
    // Tells an empty script from none: --keys '' is a script with no steps and meets the need of
    // --headless for one.
    bool HaveKeys = false;
    std::string DefaultsFile;  // the --defaults value, empty: none
};

// Links a row of kOptions to its case in Apply. The rows name their Id, so the order here need not
// match the table, but a new option needs all three: a value, a row and a case.
enum OptionId {
    kHelp,
    kVersion,
    kHeadless,
    kKeys,
    kScreenText,
    kGraphics,
    kScreenshotDir,
    kLpt1,
    kWebFd,
    kDefaults,
    kLpt1CloseWait,
};

// clang-format off
constexpr cli::Option kOptions[] = {
    {.Name = "help", .Short = 'h', .Help = "show this help and exit", .Id = kHelp},
    {.Name = "version", .Help = "show the version and exit", .Id = kVersion},
    {.Name = "headless",
     .Help = "run with no terminal: keys come from --keys, the\n"
             "program's console output goes to standard output",
     .Id = kHeadless},
    {.Name = "keys", .Value = "SCRIPT",
     .Help = "the keys to type (with --headless); --keys @FILE reads\n"
             "the script from FILE (@@ at the start stands for @)",
     .Id = kKeys},
    {.Name = "screen-text", .Value = "FILE",
     .Help = "with --headless: when the program ends, for whatever\n"
             "reason, write its last 80x25 text screen to FILE as\n"
             "UTF-8 text",
     .Id = kScreenText},
    {.Name = "graphics", .Value = "KIND",
     .Help = "how chart screens are shown in a terminal: auto (the\n"
             "default: kitty or sixel graphics where the terminal\n"
             "is known to have them, Unicode braille symbols\n"
             "otherwise and always inside tmux), kitty, sixel or\n"
             "symbols",
     .Id = kGraphics},
    {.Name = "screenshot-dir", .Value = "DIR",
     .Help = "with --headless: save each chart as it waits for its\n"
             "key as DIR/chart-1.png, chart-2.png, ... (numbered\n"
             "on from run to run of the session)",
     .Id = kScreenshotDir},
    {.Name = "lpt1", .Value = "FILE",
     .Help = "append what the program prints to FILE (default\n"
             "lpt1.prn here, opened at the first byte printed);\n"
             "'|COMMAND' pipes it to COMMAND, started then\n"
             "(a real printer: --lpt1 '|lp -o raw')",
     .Id = kLpt1},
    {.Name = "defaults", .Value = "FILE",
     .Help = "start the first scenario dialogue with the values of\n"
             "FILE, a scenario file as korvelan-batch reads it\n"
             "('key = value' lines: pmin, pmax, lots-per-cycle, k1,\n"
             "k2, lot-size, sample-size, accept, replications), in\n"
             "place of the program's own defaults",
     .Id = kDefaults},
    // Set by korvelan-serve for each session: not for use by hand.
    {.Name = "web-fd", .Value = "FD", .Id = kWebFd, .Internal = true},
    // How long a printer command gets to finish at the exit; the tests of
    // one that never does would otherwise wait out the five seconds.
    {.Name = "lpt1-close-wait", .Value = "MS", .Id = kLpt1CloseWait, .Internal = true},
};
// clang-format on

// One option's effect: Run to go on, or Help, Version or Error to stop.
OptionResult Apply(Parsed& parsed, const cli::Given& given, std::string& error) {
    const std::string& value = given.Value;
    HostOptions& options = parsed.Options;
    // There is no default case, so a compiler that warns about unhandled enumerators points out an
    // option without one. Such an option would otherwise be accepted and do nothing.
    switch (static_cast<OptionId>(given.Spec->Id)) {
        case kHelp:
            return OptionResult::Help;
        case kVersion:
            return OptionResult::Version;
        case kHeadless:
            options.Headless = true;
            break;
        case kKeys:
            // Only stored for now: the value may name a file, and a missing --headless is reported
            // before a bad script.
            parsed.Keys = value;
            parsed.HaveKeys = true;
            break;
        case kScreenText:
            // An empty name is refused because CheckTogether reads an empty ScreenTextFile as the
            // option not being given.
            if (value.empty()) {
                error = "--screen-text needs a file name";
                return OptionResult::Error;
            }
            options.ScreenTextFile = value;
            break;
        case kGraphics:
            if (!ParseGraphicsProtocol(value, options.Graphics)) {
                error = "--graphics takes auto, kitty, sixel or symbols, not '" + value + "'";
                return OptionResult::Error;
            }
            break;
        case kScreenshotDir:
            if (value.empty()) {
                error = "--screenshot-dir needs a directory";
                return OptionResult::Error;
            }
            options.ScreenshotDir = value;
            break;
        case kLpt1:
            if (value.empty() || value == "|") {
                error = value.empty() ? "--lpt1 needs a file name" : "--lpt1 '|' needs a command";
                return OptionResult::Error;
            }
            options.Lpt1 = value;
            break;
        case kDefaults:
            if (value.empty()) {
                error = "--defaults needs a scenario file";
                return OptionResult::Error;
            }
            parsed.DefaultsFile = value;
            break;
        case kWebFd: {
            long fd = 0;
            // Descriptors 0 to 2 are the standard streams, so the range starts at 3. Later code
            // takes a WebFd of 0 or more to mean a browser session.
            if (!cli::ParseWhole(value, 3, 1023, fd)) {
                error = "--web-fd takes a descriptor number from 3 to 1023, not '" + value + "'";
                return OptionResult::Error;
            }
            options.WebFd = static_cast<int>(fd);
            break;
        }
        case kLpt1CloseWait: {
            long ms = 0;
            // Zero counts as given: main falls back to the printer's own wait only for a negative
            // value. The upper bound is ten minutes.
            if (!cli::ParseWhole(value, 0, 600000, ms)) {
                error =
                    "--lpt1-close-wait takes milliseconds from 0 to 600000, not '" + value + "'";
                return OptionResult::Error;
            }
            options.Lpt1CloseWaitMs = static_cast<int>(ms);
            break;
        }
    }
    return OptionResult::Run;
}

// The scenario file of --defaults, read and normalised as korvelan-batch
// reads one.  The seed is the dialogue's to ask each time (an empty reply
// takes the clock), so a seed in the file is noted and left out.
bool ReadDefaults(const std::string& path, HostOptions& options, std::string& error) {
    cli::ScenarioSettings settings;
    if (!cli::ReadScenarioFile(path, settings, error)) {
        error = "--defaults: " + error;
        return false;
    }
    if (const std::optional<cli::Setting>& seed = settings.Get(cli::Key::Seed)) {
        options.DefaultsNotes.push_back(
            seed->Origin + ": the seed is asked at each dialogue; this one is not used");
        // Cleared before BuildScenario runs, so the scenario is built as if the file had named no
        // seed.
        settings.Values[static_cast<int>(cli::Key::Seed)].reset();
    }
    // BuildScenario's notes are gathered apart so that the file's path can be put before each; the
    // seed note above already begins with its own origin.
    std::vector<std::string> notes;
    options.Defaults = cli::BuildScenario(settings, notes);
    for (const std::string& note : notes) options.DefaultsNotes.push_back(path + ": " + note);
    return true;
}

// The rules between options, once all are read.
OptionResult CheckTogether(Parsed& parsed, std::string& error) {
    HostOptions& options = parsed.Options;
    if (parsed.HaveKeys && !options.Headless) {
        error = "--keys works only with --headless";
        return OptionResult::Error;
    }
    if (!options.ScreenTextFile.empty() && !options.Headless) {
        error = "--screen-text works only with --headless";
        return OptionResult::Error;
    }
    if (!options.ScreenshotDir.empty() && !options.Headless) {
        error = "--screenshot-dir works only with --headless";
        return OptionResult::Error;
    }
    if (!options.ScreenshotDir.empty()) {
        struct stat info {};
        // stat follows symbolic links, so a link to a directory passes.
        if (stat(options.ScreenshotDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            error = "--screenshot-dir: '" + options.ScreenshotDir + "' is not a directory";
            return OptionResult::Error;
        }
    }
    if (options.WebFd >= 0 && options.Headless) {
        error = "--web-fd and --headless exclude each other";
        return OptionResult::Error;
    }
    // A session in a browser prints into its own directory, never to a
    // command.
    if (options.WebFd >= 0 && options.Lpt1.rfind("|", 0) == 0) {
        // The search from position 0 matches only at the front, so 'a|b' still passes as a file
        // name.
        error = "--web-fd takes --lpt1 as a file only";
        return OptionResult::Error;
    }
    // With the first rule above, this makes --keys and --headless come together or not at all;
    // from here on HaveKeys means a headless run.
    if (options.Headless && !parsed.HaveKeys) {
        error = "--headless needs --keys SCRIPT";
        return OptionResult::Error;
    }
    if (!parsed.DefaultsFile.empty() && !ReadDefaults(parsed.DefaultsFile, options, error))
        return OptionResult::Error;
    if (parsed.HaveKeys) {
        std::string text = parsed.Keys;
        // @@ must be tested first, as it begins with @ too. '@@home' types '@home', '@keys.txt'
        // reads keys.txt, and other values are the script itself.
        if (text.rfind("@@", 0) == 0) {
            text = text.substr(1);
        } else if (text.rfind("@", 0) == 0) {
            // The file's text replaces the option's value and goes to the parser as it is: an @ at
            // its start is typed, not followed to another file.
            if (!cli::ReadInputFile("key script file", parsed.Keys.substr(1), kMaxScriptBytes, text,
                                    error))
                return OptionResult::Error;
        }
        // Offsets in the message count from the script text after an @ is taken off: '@@{Esc' is
        // parsed as '@{Esc', so the unclosed brace is at offset 1.
        std::string why;
        if (!ParseKeyScript(text, options.Script, why)) {
            error = "bad key script: " + why;
            return OptionResult::Error;
        }
    }
    return OptionResult::Run;
}

}  // namespace

OptionResult ParseHostOptions(const std::vector<std::string>& args, HostOptions& options,
                              std::string& error) {
    // Cleared first, because ReadDefaults appends to DefaultsNotes and nothing of an earlier call
    // may remain.
    options = HostOptions{};
    cli::CommandLine line;
    if (!cli::Parse(args, kOptions, line, error)) return OptionResult::Error;
    if (!cli::NoOperands(line, error)) {
        error += " (the program reads no command line)";
        return OptionResult::Error;
    }
    Parsed parsed{options, {}, false, {}};
    for (const cli::Given& given : line.Options) {
        const OptionResult result = Apply(parsed, given, error);
        // Help and Version leave here at once, so the options after them are not applied and the
        // rules between options are not tested: --keys x --help shows the help although --headless
        // is absent. A bad value before --help is still an error.
        if (result != OptionResult::Run) return result;
    }
    return CheckTogether(parsed, error);
}

// The option lines come from kOptions, so they follow the table by themselves. The rest is fixed
// text to keep in step by hand: the key names with KeyWordForName and ParseKeyScript, the exit
// status 3 with HeadlessHost::kScriptUsedUp.
std::string HelpText() {
    // In these raw literals a line break is part of the text, and a closing parenthesis followed
    // directly by a double quote would end the literal.
    return R"(Usage: korvelan [OPTION]...
KorVelan, a quality-assurance training tool, on an emulated PC.

With no options the program runs full-screen in this terminal, which must be
at least 80 columns by 25 lines.  The program reads no command line itself;
these options only set up the emulated PC and how it is shown or driven.

)" + cli::HelpLines(kOptions, 23) +
           R"(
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

Screenshots:
  F12 is kept by the host and never reaches the program: it saves the
  screen as it is, text or graphics, as korvelan-NNN.png (the next free
  number) in the current directory.  Text screens are drawn with the 8x16
  ROM font at 640x400.  In a key script {F12} does the same.

Exit status:
  the program's own (0 after X; 1 when the report, the console output or
  the screen text file could not be written whole); 2 for a bad option or
  key script; 3 when the key script is used up while the program waits for
  a key; after SIGTERM or SIGHUP it ends by that signal (128 + its number
  in a shell).

Ctrl-C and Ctrl-Break are keys to the program; they never end it.  In a
terminal the program ends with X, or with SIGTERM or SIGHUP.

Example (a key at the title, the first dialogue with its defaults, a key,
help, a key, exit):
  korvelan --headless --screen-text last-screen.txt \
    --keys ' {Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter} H x'
)";
}

}  // namespace host
