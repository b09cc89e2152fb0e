// Runs the korvelan executable itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/binary_runner.h"

namespace {

using namespace binary_runner;

// The message is a piece of the expected stderr text, not the whole of it, so wording around it
// may change freely. The label only names the case in a failure.
struct BadCommandLine {
    const char* label;
    std::vector<std::string> args;
    const char* message;
};

// Every case must be refused by the real executable with status 2. That value stays apart from the
// runner's own results: 126 or 127 when the child could not be set up or started, -2 when it was
// killed for taking too long. The case with no arguments fails because the runner gives the
// program /dev/null and plain files in place of a terminal.
TEST(KorvelanBinary, BadOptionsEndWithStatus2AndAMessage) {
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
    // One directory serves all cases, because each run truncates stdout.txt and stderr.txt before
    // the program starts, so no message is left over from the case before. The child also changes
    // into it, which is why the relative name no-such-dir is looked up in this new directory.
    const std::string directory = FreshDirectory();
    for (const BadCommandLine& c : cases) {
        const Outcome outcome = RunKorvelan(c.args, directory);
        EXPECT_EQ(outcome.status, 2) << c.label << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << c.label << "\n" << outcome.err;
    }
}

// Writes `text` to `name` in `directory` and gives its path.
std::string WriteFile(const std::string& directory, const std::string& name,
                      const std::string& text) {
    const std::string path = directory + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the path is handed to a child process. Binary mode keeps the bytes as given, the
    // escape byte of one case included.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Each bad defaults file must be refused before the session begins: status 2, a message naming the
// trouble, nothing on stdout and no report file.
TEST(KorvelanBinary, ABadDefaultsFileIsSaidAndNothingStarts) {
    const std::string files = FreshDirectory();
    mkdir((files + "/folder").c_str(), 0700);
    const struct {
        const char* label;
        std::string path;
        const char* message;
    } cases[] = {
        {"no such file", files + "/missing.txt", "cannot read the scenario file"},
        {"a directory", files + "/folder", "it is a directory"},
        {"a device", "/dev/zero", "it is not a regular file"},
        {"a line without =", WriteFile(files, "a.txt", "pmin 0.2\n"),
         "a.txt:1: expected 'key = value', got 'pmin 0.2'"},
        {"an unknown key", WriteFile(files, "b.txt", "# the class\n\ncolour = red\n"),
         "b.txt:3: unknown key 'colour'"},
        {"a count with a letter", WriteFile(files, "c.txt", "lot-size = 20x\n"),
         "c.txt:1: bad value '20x' for lot-size"},
        {"a fraction with two points", WriteFile(files, "d.txt", "pmax = 0.2.5\n"),
         "d.txt:1: bad value '0.2.5' for pmax"},
        {"control bytes shown escaped", WriteFile(files, "e.txt", "k1 = 1\x1b[2J\n"),
         "bad value '1\\x1B[2J' for k1"},
        {"no file named", "", "--defaults needs a scenario file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new directory for each case, apart from the one holding the input files, so that a
        // KORVELAN.out found below could only come from this run.
        const std::string directory = FreshDirectory();
        // The script holds a single key. Had the file been accepted, the session would have run
        // out of keys and ended with 3, so status 2 tells a refusal from a start.
        const Outcome outcome =
            RunKorvelan({"--headless", "--keys", " ", "--defaults", c.path}, directory);
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        // No raw escape byte may reach stderr, whatever the file holds. This matters for e.txt,
        // whose byte must be printed as the four characters \x1B.
        EXPECT_EQ(outcome.err.find('\x1b'), std::string::npos);
        EXPECT_EQ(outcome.out, "") << "the program must not have started";
        struct stat report {};
        // A stat that fails means that the report was not created.
        EXPECT_NE(stat((directory + "/KORVELAN.out").c_str(), &report), 0);
    }
}

// The last line of the screen that holds `prompt`, from it on.
std::string PromptLine(const std::string& screen, const std::string& prompt) {
    // The search is from the end because a prompt's words can be on the screen twice: "any LOT ?"
    // belongs to both rate prompts, and the later one is where the session stopped. The result
    // runs through the closing " : ", so the bracketed default is part of the comparison. An
    // absent prompt gives an empty string, which fails the caller's check.
    const size_t at = screen.rfind(prompt);
    if (at == std::string::npos) return "";
    return screen.substr(at, screen.find(" : ", at) + 3 - at);
}

// Each prompt is reached twice, with and without the defaults file, by a script that stops right
// there. The second run shows that the offered value really comes from the file.
TEST(KorvelanBinary, TheDialogueStartsWithTheDefaultsFilesValues) {
    const std::string files = FreshDirectory();
    const std::string defaults = WriteFile(files, "class.txt",
                                           "# this week's scenario\n"
                                           "pmin = .05\n"
                                           "pmax = 0.25\n"
                                           "lots-per-cycle = 12   # as the report counts them\n"
                                           "k1 = 1.5\n"
                                           "k2 = 20\n"
                                           "lot-size = 99999\n"
                                           "sample-size = 8\n"
                                           "accept = 2\n"
                                           "replications = 120\n"
                                           "seed = 5\n");
    // Enter at each prompt before the one looked at: each value is what
    // the prompt offers, taken as it is.
    const struct {
        // Enters pressed after the title's key. The first accepts the file name, so 1 stops at the
        // first rate; -1 stands for the whole dialogue and the run screen after it.
        int enters;
        const char* prompt;
        const char* withFile;
        const char* without;
    } prompts[] = {
        {1, "any LOT ?",
         "any LOT ? (min=0.01;max=0.50) [0.05] : ", "any LOT ? (min=0.01;max=0.50) [0.10] : "},
        {2, "any LOT ?",
         "any LOT ? (min=0.01;max=0.50) [0.25] : ", "any LOT ? (min=0.01;max=0.50) [0.40] : "},
        {3, "successive Pmin", "successive Pmin and Pmax rates ? (min=0;max=49) [11] : ",
         "successive Pmin and Pmax rates ? (min=0;max=49) [24] : "},
        {4, "unit ?", "unit ? (min=0.01;max=50) [ 1.50] : ", "unit ? (min=0.01;max=50) [ 2.00] : "},
        {5, "nonconforming unit ?", "nonconforming unit ? (min=0.01;max=500) [ 20.00] : ",
         "nonconforming unit ? (min=0.01;max=500) [  8.00] : "},
        {6, "(min=10;max=5000)", "(min=10;max=5000) [  10] : ", "(min=10;max=5000) [  20] : "},
        {7, "(min=1;max=N-1)", "(min=1;max=N-1) [   8] : ", "(min=1;max=N-1) [   5] : "},
        {8, "(min=0;max=n-1)", "(min=0;max=n-1) [   2] : ", "(min=0;max=n-1) [   1] : "},
        // The dialogue, a key, S: the run screen's offer.
        {-1, "to evaluate ?",
         "to evaluate ? (nin=50,max=500) [120] : ", "to evaluate ? (nin=50,max=500) [500] : "},
    };
    for (const auto& p : prompts) {
        SCOPED_TRACE(p.withFile);
        // The space answers the title's key prompt. For -1 the script becomes a space, ten Enters,
        // a space and s.
        std::string keys = " ";
        for (int i = 0; i < (p.enters < 0 ? 10 : p.enters); ++i) keys += "{Enter}";
        if (p.enters < 0) keys += " s";
        for (const bool withFile : {true, false}) {
            const std::string directory = FreshDirectory();
            std::vector<std::string> args = {"--headless", "--keys", keys, "--screen-text",
                                             directory + "/screen.txt"};
            if (withFile) args.insert(args.end(), {"--defaults", defaults});
            const Outcome outcome = RunKorvelan(args, directory);
            // Status 3 is the wanted end here: the script is used up while the program waits at
            // the prompt under test, and the screen text keeps that prompt as its last one.
            EXPECT_EQ(outcome.status, 3) << outcome.err;
            const std::string screen = ReadFile(directory + "/screen.txt");
            EXPECT_EQ(PromptLine(screen, p.prompt), withFile ? p.withFile : p.without) << screen;
            if (withFile) {
                // What the rules changed, and the seed the dialogue asks for.
                EXPECT_NE(outcome.err.find("lot size 99999 read as -31073, raised to 10"),
                          std::string::npos)
                    << outcome.err;
                // Both notes are expected in every run with the file, even one that stops at the
                // first rate, so they must not depend on how far the dialogue gets.
                EXPECT_NE(outcome.err.find("class.txt:11: the seed is asked at each dialogue"),
                          std::string::npos)
                    << outcome.err;
            }
        }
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
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test.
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

    // Status 0 means that X ended the program; a script that ran out first would give 3.
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(screen.find("REMINDER(S) :"), std::string::npos) << screen;
    EXPECT_NE(screen.find("KORVELAN created an output file named: KORVELAN.out"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("Press D H S or X -->"), std::string::npos) << screen;
    // The reminder is checked twice, in the saved screen and here on stdout, where it must also
    // follow an empty line.
    EXPECT_NE(outcome.out.find("\n\nREMINDER(S) :\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("TYPE KORVELAN.out | MORE"), std::string::npos) << outcome.out;
    struct stat report {};
    // S is not pressed in this session, so the report file must exist even when no simulation was
    // run.
    EXPECT_EQ(stat((directory + "/KORVELAN.out").c_str(), &report), 0);
}

// With no keys the program stops at the title's prompt. The screen file must still be written, so
// that a script that is too short can be diagnosed from it.
TEST(KorvelanBinary, UsedUpScriptEndsWithStatus3) {
    const std::string directory = FreshDirectory();
    const std::string screenFile = directory + "/screen.txt";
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
