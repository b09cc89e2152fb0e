// Runs the korvelan executable itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/binary_runner.h"

namespace {

using namespace binary_runner;

// Starts the built executable as a child process and judges it from outside, by its exit status,
// its stdout and stderr, and the files it leaves. Each test makes its own scratch directory,
// passes it to RunKorvelan, and reads the results only after the child has ended. The statuses
// expected here are 0 for a normal end, 2 for a bad command line and 3 for a key script that runs
// out.
struct BadCommandLine {
    const char* label;
    std::vector<std::string> args;
    const char* message;
};

TEST(KorvelanBinary, BadOptionsEndWithStatus2AndAMessage) {
    // The case with no arguments relies on the runner: stdin is /dev/null and stdout a file, so
    // the child has no terminal.
    const BadCommandLine cases[] = {
        {"unknown option", {"--bogus"}, "unknown option --bogus"},
        {"keys without headless", {"--keys", "x"}, "--keys works only with --headless"},
        {"bad key script", {"--headless", "--keys", "{Enter"}, "bad key script: unclosed"},
        {"terminal host without a terminal", {}, "must be a terminal"},
        {"unknown graphics kind", {"--graphics", "ascii"}, "--graphics takes auto, kitty, sixel"},
        {"chart pictures need headless", {"--screenshot-dir", "."}, "works only with --headless"},
        {"chart pictures need a directory",
         {"--headless", "--keys", "x", "--screenshot-dir", "no-such-dir"},
         "'no-such-dir' is not a directory"},
    };
    // One directory serves all the cases, because each start truncates stdout.txt and stderr.txt
    // and no message of an earlier case can remain.
    const std::string directory = FreshDirectory();
    for (const BadCommandLine& c : cases) {
        const Outcome outcome = RunKorvelan(c.args, directory);
        // A child that could not be set up or executed gives 126 or 127, a timeout -2 and a signal
        // 128 or more, so none of them passes for 2.
        EXPECT_EQ(outcome.status, 2) << c.label << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << c.label << "\n" << outcome.err;
    }
}

TEST(KorvelanBinary, HelpAndVersion) {
    const std::string directory = FreshDirectory();
    const Outcome help = RunKorvelan({"--help"}, directory);
    EXPECT_EQ(help.status, 0);
    for (const char* text : {"--headless", "--keys", "--screen-text", "{Ahead}", "{Hold}", "{{"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    const Outcome version = RunKorvelan({"--version"}, directory);
    EXPECT_EQ(version.status, 0);
    // Searching backwards from position 0 can match only at the very start, so the version line
    // must begin with the program name.
    EXPECT_EQ(version.out.rfind("korvelan ", 0), 0u) << version.out;
}

// The whole program, headless: the title's key prompt, the first dialogue
// taken with its defaults, then H, a key to leave the help, a wrong key and
// X.
TEST(KorvelanBinary, EndToEndHeadlessSessionEndsWithTheReminder) {
    const std::string directory = FreshDirectory();
    const std::string screenFile = directory + "/screen.txt";
    std::string keys = " ";
    for (int i = 0; i < 10; ++i) keys += "{Enter}";  // file name and the nine fields
    keys += " H q";                                  // continue, help, leave it
    keys += "QX";                                    // a wrong key, then exit
    const Outcome outcome =
        RunKorvelan({"--headless", "--keys", keys, "--screen-text", screenFile}, directory);
    const std::string screen = ReadFile(screenFile);

    // Status 0 also shows that the script held enough keys, since running out of them ends with 3.
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(screen.find("REMINDER(S) :"), std::string::npos) << screen;
    EXPECT_NE(screen.find("KORVELAN created an output file named: KORVELAN.out"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("Press D H S or X -->"), std::string::npos) << screen;
    // The reminder must reach the real stdout as well as the screen text, on a line of its own
    // after a blank one.
    EXPECT_NE(outcome.out.find("\n\nREMINDER(S) :\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("TYPE KORVELAN.out | MORE"), std::string::npos) << outcome.out;
    struct stat report {};
    EXPECT_EQ(stat((directory + "/KORVELAN.out").c_str(), &report), 0);
}

TEST(KorvelanBinary, UsedUpScriptEndsWithStatus3) {
    const std::string directory = FreshDirectory();
    const std::string screenFile = directory + "/screen.txt";
    // With an empty script the first request for a key already fails, so the screen text still
    // shows the title and its prompt.
    const Outcome outcome =
        RunKorvelan({"--headless", "--keys", "", "--screen-text", screenFile}, directory);
    const std::string screen = ReadFile(screenFile);
    EXPECT_EQ(outcome.status, 3);
    EXPECT_NE(screen.find("KorVelan Simulator"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Press a key to SET Simulation Scenario Parameters..."),
              std::string::npos)
        << screen;
    EXPECT_NE(outcome.err.find("key script is used up"), std::string::npos) << outcome.err;
}

}  // namespace
