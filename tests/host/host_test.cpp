/*
 * Tests the host layer: keys from a script played into an emulated PC, console output, how a
 * headless run ends, PC colours mapped to curses, and the command line. Many tests walk a table
 * and report a failing row by its label. The key tests call the host as a running program would,
 * with WaitForKey and Poll, and then read the keys back through the keyboard interrupt. The ending
 * tests run the host in a death test's child process, so its exit status, its stderr and a screen
 * file are what the parent can check.
 */
#include <curses.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/headless/key_script.h"
#include "host/lifecycle.h"
#include "host/options.h"
#include "host/terminal/terminal_host.h"
#include "picture_io.h"
#include "platform/machine.h"
#include "platform/shutdown.h"

namespace host {
namespace {

// A script that does not parse marks the test as failed but does not stop it, because gtest's
// ASSERT macros need a function that returns void. The caller then goes on with whatever steps the
// parser left.
std::vector<ScriptStep> Script(const std::string& text) {
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_TRUE(ParseKeyScript(text, steps, error)) << error;
    return steps;
}

// Reads the keyboard buffer empty through INT 16h 00h.
std::vector<uint16_t> TakeKeys(platform::Machine& machine) {
    std::vector<uint16_t> keys;
    // Function 00h of INT 16h waits for a key when the buffer is empty, so the loop asks
    // KeyWaiting before each call.
    while (machine.KeyWaiting()) {
        platform::CpuRegisters regs;
        // AH selects the function and AX brings back the key word, scan code high and character
        // low, so AX is set anew for each call.
        regs.Ax = 0x0000;
        machine.Interrupt(0x16, regs);
        keys.push_back(regs.Ax);
    }
    return keys;
}

// A file that cannot be opened gives an empty string. The callers look for "KV" at the start, so a
// missing screen file fails their check.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ------------------------------------------------------------ headless keys

struct FeedCase {
    const char* label;
    const char* script;
    const char* events;                       // W: the program waits for a key; P: it polls
    std::vector<std::vector<uint16_t>> keys;  // in the buffer after each event
};

// In the last row, "ab{Ahead}c", the first wait takes a. The poll gives nothing, since b is a
// plain key and c may not overtake it. The second wait takes b alone, and the poll after it brings
// c. In "{Ahead}xy" the first wait is met by x, so y stays back for the second.
const FeedCase kFeedCases[] = {
    {"plain keys only at blocking reads", "ab", "PWPW", {{}, {0x1E61}, {}, {0x3062}}},
    {"ahead key at the next poll", "a{Ahead}bc", "WPW", {{0x1E61}, {0x3062}, {0x2E63}}},
    {"ahead keys together", "{Ahead}x{Ahead}y", "P", {{0x2D78, 0x1579}}},
    {"ahead key satisfies a wait", "{Ahead}xy", "WW", {{0x2D78}, {0x1579}}},
    {"next plain key waits for the next read",
     "ab{Ahead}c",
     "WPWP",
     {{0x1E61}, {}, {0x3062}, {0x2E63}}},
};

TEST(HeadlessHost, TypesScriptKeysWhenTheProgramReadsOrPolls) {
    for (const FeedCase& c : kFeedCases) {
        // Each row gets its own machine, so keys left in the buffer by one row cannot show up in
        // the next.
        platform::ScopedMachine pc;
        HeadlessHost host(pc.Get(), Script(c.script), "");
        // The loop below indexes keys by event number, so a row with fewer key lists than events
        // would read past the end of the vector.
        ASSERT_EQ(std::string(c.events).size(), c.keys.size()) << c.label;
        for (size_t i = 0; c.events[i] != '\0'; ++i) {
            if (c.events[i] == 'W')
                host.WaitForKey();
            else
                host.Poll();
            // TakeKeys also empties the buffer, so each list holds just the keys that this one
            // event added, not a running total.
            EXPECT_EQ(TakeKeys(pc.Get()), c.keys[i]) << c.label << ", event " << i;
        }
    }
}

// A CR directly before an LF is dropped, while a lone CR, like the one between x and y, stays. The
// text also ends in a CR with no byte after it, which must still be in the output once Finish has
// run.
TEST(HeadlessHost, ConsoleOutputLosesTheCarriageReturnsOfLineEnds) {
    platform::ScopedMachine pc;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        // The host lives in an inner block so that it is gone before the stream is read back and
        // closed.
        HeadlessHost host(pc.Get(), {}, "", out);
        for (uint8_t byte : std::string("\r\n\r\nREMINDER(S) :\r\nx\ry\r"))
            host.ConsoleOutput(byte);
        host.Finish();
    }
    // Going from writing to reading on one C stream needs a repositioning call in between, and the
    // reading has to start at the first byte.
    std::rewind(out);
    char buffer[128] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
    std::fclose(out);
    EXPECT_EQ(std::string(buffer, n), "\n\nREMINDER(S) :\nx\ry\r");
}

class HeadlessEnding : public ::testing::Test {
  protected:
    void SetUp() override {
        // In this style the child runs the test binary again from the start instead of carrying on
        // from a fork. SetUp therefore runs in the child too, and must arrive at the same file
        // name as in the parent.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The test's name is part of the path, which keeps the tests of this fixture from sharing
        // a file and gives parent and child the same one.
        screenFile_ = ::testing::TempDir() + "korvelan_host_screen_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        // A file left by an earlier run could otherwise satisfy the "KV" check although the child
        // wrote nothing.
        std::remove(screenFile_.c_str());
    }
    void TearDown() override { std::remove(screenFile_.c_str()); }

    // The child side of a death test: a machine with "KV" at the top left,
    // a shutdown hook that says so on stderr, the host as its finisher.
    // onChart: after the first key the screen turns to a graphics mode.
    void RunUntilEnd(const std::string& script, int waits, bool onChart = false) {
        lifecycle::InstallSignalHandlers();
        platform::ScopedMachine pc;
        pc->WriteByte(platform::kColourTextSegment, 0, 'K');
        // A text cell takes two bytes, the character and then its attribute, so the second column
        // starts at offset 2.
        pc->WriteByte(platform::kColourTextSegment, 2, 'V');
        HeadlessHost host(pc.Get(), Script(script), screenFile_);
        pc->SetHost(&host);
        // The finisher holds a reference to a local variable. That works because this function
        // ends the process instead of returning, and std::exit does not destroy locals.
        lifecycle::SetFinisher([&host] { host.Finish(); });
        platform::AddShutdownHook([] { std::fputs("shutdown hook ran\n", stderr); });
        picture_io::FakeAdapter adapter;
        for (int i = 0; i < waits; ++i) {
            host.WaitForKey();
            // Takes the key out as a reading program would, so the next wait starts with an empty
            // buffer.
            TakeKeys(pc.Get());
            // The first wait still happens in text mode and the next one in graphics mode. With
            // script "a" and two waits, the script therefore runs out while the chart is showing,
            // and the file must still hold the "KV" text.
            if (onChart && i == 0) {
                pc->SetGraphics(&adapter);
                pc->WriteByte(platform::kBiosDataSegment, platform::bda::kVideoMode, 0x12);
            }
        }
        // Reached only if no wait ended the process. Status 0 then fails the tests, which expect
        // status 3 or a death by signal.
        std::exit(0);
    }

    std::string screenFile_;
};

// The script holds one key and the program waits twice, so the second wait finds nothing left. The
// pattern also fixes the order on stderr: first the message, then the shutdown hook.
TEST_F(HeadlessEnding, UsedUpScriptEndsWithStatus3AndWritesTheScreen) {
    EXPECT_EXIT(RunUntilEnd("a", 2), ::testing::ExitedWithCode(3),
                "key script is used up(.|\n)*shutdown hook ran");
    const std::string screen = ReadFile(screenFile_);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(screen.rfind("KV", 0), 0u) << screen;
}

TEST_F(HeadlessEnding, EndingOnAChartWritesTheLastTextScreen) {
    EXPECT_EXIT(RunUntilEnd("a", 2, true), ::testing::ExitedWithCode(3), "key script is used up");
    const std::string screen = ReadFile(screenFile_);
    EXPECT_EQ(screen.rfind("KV", 0), 0u) << screen;
}

TEST_F(HeadlessEnding, HoldEndsOnSigtermThroughTheShutdownPath) {
    const auto holdThenTerm = [this] {
        // RunUntilEnd installs the handlers as well, but the signal may arrive before it gets
        // there. Under the default action the child would then die without running the shutdown
        // hook.
        lifecycle::InstallSignalHandlers();
        // Must be taken here, as inside the new thread pthread_self would name that thread
        // instead.
        const pthread_t main = pthread_self();
        // Sent at any moment: before the hold the flag is set at once, during
        // it the signal ends the sleep.  Only the main thread takes it.
        std::thread([main] { pthread_kill(main, SIGTERM); }).detach();
        // If Hold were passed over, the second wait would take b and the third would end the run
        // with status 3 instead of the signal.
        RunUntilEnd("a{Hold}b", 3);
    };
    // The child has to die of SIGTERM itself after the hook has run, so a plain exit with some
    // status does not pass.
    EXPECT_EXIT(holdThenTerm(), ::testing::KilledBySignal(SIGTERM), "shutdown hook ran");
    EXPECT_EQ(ReadFile(screenFile_).rfind("KV", 0), 0u);
}

// ------------------------------------------------------------ colours

struct StyleCase {
    const char* label;
    uint8_t attribute;
    ColourMode mode;
    CellStyle expected;
};

// The expected style is a pair number followed by bold, blink and reversed. With 16 colours the
// pair is the attribute without its top bit, which becomes blink: 0x9E gives 0x1E and blink. With
// 8 colours the bright bit turns into bold and the pair is background times 8 plus foreground:
// 0x7F gives 7 * 8 + 7 = 63, bold.
const StyleCase kStyleCases[] = {
    {"grey on blue, 16 colours", 0x17, ColourMode::Sixteen, {0x17, false, false, false}},
    {"dark grey shadow, 16 colours", 0x08, ColourMode::Sixteen, {8, false, false, false}},
    {"white on grey, 8 colours: bold", 0x7F, ColourMode::Eight, {63, true, false, false}},
    {"dark grey shadow, 8 colours: bold black", 0x08, ColourMode::Eight, {0, true, false, false}},
    {"blink bit", 0x9E, ColourMode::Sixteen, {0x1E, false, true, false}},
    {"no colours: grey background reversed", 0x71, ColourMode::None, {0, false, false, true}},
    {"no colours: bright text bold", 0x1E, ColourMode::None, {0, true, false, false}},
};

TEST(TerminalColours, MapPcAttributesToPairsAndAttributes) {
    for (const StyleCase& c : kStyleCases)
        EXPECT_EQ(StyleForAttribute(c.attribute, c.mode), c.expected) << c.label;
    // The PC's colour order swaps red and blue against ANSI.
    const short expected[16] = {
        COLOR_BLACK,     COLOR_BLUE,        COLOR_GREEN,      COLOR_CYAN,
        COLOR_RED,       COLOR_MAGENTA,     COLOR_YELLOW,     COLOR_WHITE,
        COLOR_BLACK + 8, COLOR_BLUE + 8,    COLOR_GREEN + 8,  COLOR_CYAN + 8,
        COLOR_RED + 8,   COLOR_MAGENTA + 8, COLOR_YELLOW + 8, COLOR_WHITE + 8};
    // Bit 3 of a PC colour means bright, and the bright curses colours lie 8 above the basic ones.
    // PC colour 9, bright blue, must give COLOR_BLUE + 8.
    for (int colour = 0; colour < 16; ++colour)
        EXPECT_EQ(CursesColourOf(colour), expected[colour]) << "PC colour " << colour;
}

// ------------------------------------------------------------ options

struct OptionCase {
    const char* label;
    // The arguments without the program name, so an empty list is a start with no options.
    std::vector<std::string> args;
    OptionResult result;
    const char* error;  // part of the message for OptionResult::Error
};

// Values may follow an option as the next argument or after an equals sign, and the repeat check
// must see through a mix of both, as in the --screen-text row. The device row matters because
// /dev/zero has no end: it has to be refused for its kind, not read until a size limit.
const OptionCase kOptionCases[] = {
    {"no options: the terminal", {}, OptionResult::Run, nullptr},
    {"help", {"--help"}, OptionResult::Help, nullptr},
    {"version", {"--version"}, OptionResult::Version, nullptr},
    {"headless with keys", {"--headless", "--keys", "a{Enter}"}, OptionResult::Run, nullptr},
    {"keys with equals",
     {"--headless", "--keys=x", "--screen-text=s.txt"},
     OptionResult::Run,
     nullptr},
    {"unknown option", {"--colour"}, OptionResult::Error, "unknown option --colour"},
    {"argument", {"report.out"}, OptionResult::Error, "unexpected argument 'report.out'"},
    {"keys without headless", {"--keys", "a"}, OptionResult::Error, "only with --headless"},
    {"screen text without headless",
     {"--screen-text", "s"},
     OptionResult::Error,
     "only with --headless"},
    {"headless without keys", {"--headless"}, OptionResult::Error, "needs --keys"},
    {"keys without value", {"--headless", "--keys"}, OptionResult::Error, "needs a value"},
    {"bad script", {"--headless", "--keys", "{Nope}"}, OptionResult::Error, "bad key script"},
    {"missing script file",
     {"--headless", "--keys", "@/nonexistent/keys"},
     OptionResult::Error,
     "cannot read the key script file"},
    {"flag with value", {"--headless=1", "--keys", "a"}, OptionResult::Error, "takes no value"},
    {"short help", {"-h"}, OptionResult::Help, nullptr},
    {"keys twice", {"--headless", "--keys", "a", "--keys", "b"}, OptionResult::Error, "twice"},
    {"headless twice",
     {"--headless", "--keys", "a", "--headless"},
     OptionResult::Error,
     "--headless given twice"},
    {"screen text twice",
     {"--headless", "--keys", "a", "--screen-text", "s", "--screen-text=t"},
     OptionResult::Error,
     "--screen-text given twice"},
    {"script file is a directory",
     {"--headless", "--keys", "@/"},
     OptionResult::Error,
     "cannot read the key script file '/': it is a directory"},
    {"script file is an endless device",
     {"--headless", "--keys", "@/dev/zero"},
     OptionResult::Error,
     "cannot read the key script file '/dev/zero': it is not a regular file"},
    {"printer file", {"--lpt1", "out.prn"}, OptionResult::Run, nullptr},
    {"printer command", {"--lpt1=|lp -o raw"}, OptionResult::Run, nullptr},
    {"printer file empty", {"--lpt1", ""}, OptionResult::Error, "--lpt1 needs a file name"},
    {"printer pipe without command", {"--lpt1", "|"}, OptionResult::Error, "needs a command"},
    {"printer twice", {"--lpt1", "a", "--lpt1", "b"}, OptionResult::Error, "--lpt1 given twice"},
    {"printer command's wait", {"--lpt1-close-wait", "0"}, OptionResult::Run, nullptr},
    {"printer command's wait not a number",
     {"--lpt1-close-wait", "5s"},
     OptionResult::Error,
     "--lpt1-close-wait takes milliseconds from 0 to 600000, not '5s'"},
};

TEST(HostOptions, ParseOrSayWhatIsWrong) {
    for (const OptionCase& c : kOptionCases) {
        HostOptions options;
        std::string error;
        EXPECT_EQ(ParseHostOptions(c.args, options, error), c.result) << c.label;
        // Rows without an expected message leave the error text unchecked.
        if (c.error != nullptr) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.label << ": " << error;
        }
    }
}

TEST(HostOptions, ReadsTheScriptFromAFile) {
    const std::string path = ::testing::TempDir() + "korvelan_host_keys.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the parser opens it.
    std::ofstream(path) << "H{Esc}\nX\n";
    HostOptions options;
    std::string error;
    ASSERT_EQ(ParseHostOptions({"--headless", "--keys", "@" + path}, options, error),
              OptionResult::Run)
        << error;
    std::remove(path.c_str());
    // The line breaks in the file must not become keys, so the result equals the same script
    // written on one line.
    EXPECT_EQ(options.Script, Script("H{Esc}X"));
    // "@@" stands for a script that starts with a literal "@".
    ASSERT_EQ(ParseHostOptions({"--headless", "--keys", "@@x"}, options, error), OptionResult::Run);
    // The options object still held the first script, so this also shows that a new script
    // replaces the old steps instead of being added to them.
    EXPECT_EQ(options.Script, Script("@x"));
}

TEST(HostOptions, RefusesAScriptFileOver16MiB) {
    const std::string path = ::testing::TempDir() + "korvelan_host_big_keys.txt";
    {
        // The block closes the stream, so the file has its full size before the parser looks at
        // it.
        std::ofstream out(path, std::ios::binary);
        // The byte goes to offset 16777216, which makes the file 16777217 bytes long, the smallest
        // size over the limit.
        out.seekp((std::streamoff{16} << 20));  // a sparse file one byte over
        out.put('a');
    }
    HostOptions options;
    std::string error;
    EXPECT_EQ(ParseHostOptions({"--headless", "--keys", "@" + path}, options, error),
              OptionResult::Error);
    // The check above does not stop the test when it fails, so the big file is removed either way.
    std::remove(path.c_str());
    EXPECT_NE(error.find("larger than 16 MiB"), std::string::npos) << error;
}

}  // namespace
}  // namespace host
