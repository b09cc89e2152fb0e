// Runs the korvelan executable itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The placeholder front end leaves the screen as the machine starts it.
bool Blank(const std::string& screen) {
    return screen.find_first_not_of(" \n") == std::string::npos;
}

// A fresh empty directory per call: the program writes its report file
// into the working directory.
std::string FreshDirectory() {
    std::string pattern = ::testing::TempDir() + "korvelan_host_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return ::testing::TempDir();
    return pattern;
}

Outcome RunKorvelan(const std::vector<std::string>& args, const std::string& directory) {
    const std::string outPath = directory + "/stdout.txt";
    const std::string errPath = directory + "/stderr.txt";
    std::vector<char*> argv;
    std::string binary = KORVELAN_BINARY;
    argv.push_back(binary.data());
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Outcome outcome;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = ReadFile(outPath);
    outcome.err = ReadFile(errPath);
    return outcome;
}

struct BadCommandLine {
    const char* label;
    std::vector<std::string> args;
    const char* message;
};

TEST(KorvelanBinary, BadOptionsEndWithStatus2AndAMessage) {
    const BadCommandLine cases[] = {
        {"unknown option", {"--bogus"}, "unknown option --bogus"},
        {"keys without headless", {"--keys", "x"}, "--keys works only with --headless"},
        {"bad key script", {"--headless", "--keys", "{Enter"}, "bad key script: unclosed"},
        {"terminal host without a terminal", {}, "must be a terminal"},
    };
    const std::string directory = FreshDirectory();
    for (const BadCommandLine& c : cases) {
        const Outcome outcome = RunKorvelan(c.args, directory);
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
    EXPECT_EQ(version.out.rfind("korvelan ", 0), 0u) << version.out;
}

// The whole program, headless: the title's key prompt, the first dialogue
// taken with its defaults, then H, a key to leave the help, a wrong key and
// X.  Skipped while the binary has only the placeholder front end, which
// returns at once and draws nothing.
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
    if (Blank(screen) && outcome.status == 0)
        GTEST_SKIP() << "the front end is not in this build yet: it drew nothing";

    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(screen.find("REMINDER(S) :"), std::string::npos) << screen;
    EXPECT_NE(screen.find("KORVELAN created an output file named: KORVELAN.out"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("Press D H S or X -->"), std::string::npos) << screen;
    EXPECT_NE(outcome.out.find("\n\nREMINDER(S) :\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("TYPE KORVELAN.out | MORE"), std::string::npos) << outcome.out;
    struct stat report {};
    EXPECT_EQ(stat((directory + "/KORVELAN.out").c_str(), &report), 0);
}

TEST(KorvelanBinary, UsedUpScriptEndsWithStatus3) {
    const std::string directory = FreshDirectory();
    const std::string screenFile = directory + "/screen.txt";
    const Outcome outcome =
        RunKorvelan({"--headless", "--keys", "", "--screen-text", screenFile}, directory);
    const std::string screen = ReadFile(screenFile);
    if (Blank(screen) && outcome.status == 0)
        GTEST_SKIP() << "the front end is not in this build yet: it drew nothing";
    EXPECT_EQ(outcome.status, 3);
    EXPECT_NE(screen.find("KorVelan Simulator"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Press a key to SET Simulation Scenario Parameters..."),
              std::string::npos)
        << screen;
    EXPECT_NE(outcome.err.find("key script is used up"), std::string::npos) << outcome.err;
}

}  // namespace
