// Bad command lines and scenario files: a message naming what is wrong,
// status 2, and nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "batch/batch_runner.h"
#include "batch/in_process.h"

namespace {

using namespace batch_test;

// Runs the batch program through Batch and checks its exit status and the two captured streams
// case by case. Bad input must end with status 2, an output that cannot be created with status 1,
// and help or version with 0. The first test also puts report and CSV paths into its run commands
// and looks for them afterwards with Exists, which takes any failed stat as no file. The tests
// share no state and can run in any order.
bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

TEST(BatchBadInput, MessageStatus2AndNothingWritten) {
    const std::string d = FreshDirectory();
    WriteFile(d + "/good.txt", "pmin = 0.2\n");
    // The comment line counts: the unknown key is expected at key.txt:2, so a skipped line must
    // still advance the line number.
    WriteFile(d + "/key.txt", "# comment\nlotsize = 30\n");
    WriteFile(d + "/form.txt", "pmin 0.2\n");
    WriteFile(d + "/value.txt", "pmin = 0.2\nk2 = 1e3\n");
    // 70000 bytes is more than 64 KiB (65536). The text is one long comment, so only its size can
    // be the reason for refusing it.
    WriteFile(d + "/large.txt", std::string(70000, '#'));
    WriteFile(d + "/nul-value.txt", std::string("pmin = 0.2\0x\n", 13));
    WriteFile(d + "/nul-key.txt", std::string("\npm\0in = 0.2\n", 13));
    const std::string report = d + "/report.out";
    const std::string csv = d + "/lots.csv";
    // Message is only a part of the expected error text. It is a std::string because some messages
    // contain the directory made for this run.
    const struct {
        const char* Label;
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {"not a number", {"run", "--k1", "1,5"}, "--k1: bad value '1,5' for k1"},
        {"two points", {"run", "--pmin", "0.1.2"}, "bad value '0.1.2' for pmin"},
        {"count with a point", {"run", "-N", "20.5"}, "bad value '20.5' for lot-size"},
        {"negative replications", {"run", "-r", "-5"}, "-r: bad value '-5' for replications"},
        {"too large", {"run", "--seed", "99999999999999999999"}, "the number is too large"},
        {"unknown key", {"run", "--scenario", d + "/key.txt"}, "key.txt:2: unknown key 'lotsize'"},
        {"no equals", {"run", "--scenario", d + "/form.txt"}, "form.txt:1: expected 'key = value'"},
        {"bad value in a file",
         {"run", "--scenario", d + "/value.txt"},
         "value.txt:2: bad value '1e3' for k2"},
        {"bad second file",
         {"run", "--scenario", d + "/good.txt", "--scenario", d + "/key.txt"},
         "unknown key 'lotsize'"},
        {"missing file",
         {"run", "--scenario", d + "/none.txt"},
         "cannot read the scenario file '" + d + "/none.txt'"},
        {"directory", {"run", "--scenario", d}, "cannot read the scenario file '" + d + "'"},
        {"endless file",
         {"run", "--scenario", "/dev/zero"},
         "cannot read the scenario file '/dev/zero': it is not a regular file"},
        {"large file", {"run", "--scenario", d + "/large.txt"}, "it is larger than 64 KiB"},
        {"NUL in a value",
         {"run", "--scenario", d + "/nul-value.txt"},
         "nul-value.txt:1: bad value '0.2\\x00x' for pmin"},
        {"NUL in a key",
         {"run", "--scenario", d + "/nul-key.txt"},
         "nul-key.txt:2: unknown key 'pm\\x00in'"},
        {"unknown option", {"run", "--bogus"}, "unknown option --bogus"},
        {"option of another command", {"run", "--top", "3"}, "unknown option --top"},
        {"missing value", {"run", "--replications"}, "option --replications needs a value"},
        {"value on a flag", {"run", "--json=yes"}, "option --json takes no value"},
        {"stray argument", {"run", "stray"}, "unexpected argument 'stray'"},
        {"value given twice",
         {"run", "-n", "5", "--sample-size", "6"},
         "--sample-size given twice"},
        {"report given twice", {"run", "--report", d + "/b.out"}, "--report given twice"},
        {"output given twice", {"plan", "--json", "--json"}, "--json given twice"},
        {"oc option given twice", {"oc", "-n", "5", "-c", "1", "-c", "2"}, "--accept given twice"},
        {"top out of range", {"plan", "--top", "0"}, "expected a whole number from 1 to 1000"},
        {"verify not a number", {"plan", "--verify", "x"}, "bad value 'x' for replications"},
        {"verify without a finite variance",
         {"plan", "--beta-prior", "2,1.2", "--verify", "100"},
         "with B <= 2 a lot's cost has no finite variance"},
        {"plan with two files",
         {"plan", "--scenario", d + "/good.txt", "--scenario", d + "/good.txt"},
         "plan takes one --scenario file"},
        {"oc without a plan", {"oc", "-n", "5"}, "oc needs the plan"},
        {"oc scenario option",
         {"oc", "-n", "5", "-c", "1", "--pmin", "0.1"},
         "unknown option --pmin"},
        {"unknown command", {"frobnicate"}, "unknown command 'frobnicate'"},
        {"option before the command",
         {"--bogus"},
         "unknown option --bogus (the command comes first)"},
        {"no command", {}, "missing command"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.Args;
        // Only run gets the two output paths; in the other cases no output file is named. The
        // empty check comes first because the last case has no arguments at all.
        if (!args.empty() && args[0] == "run") {
            // The paths go directly after the command, not at the end: "run --replications" must
            // keep its option last to have no value. They also supply the first --report of the
            // case that gives it twice.
            args.insert(args.begin() + 1, {"--report", report, "--csv", csv});
        }
        const Caught caught = Batch(args);
        EXPECT_EQ(caught.status, 2) << c.Label;
        EXPECT_NE(caught.err.find(c.Message), std::string::npos) << c.Label << "\n" << caught.err;
        // Besides the message itself, every refusal has to point the user to --help.
        EXPECT_NE(caught.err.find("--help"), std::string::npos) << c.Label;
        EXPECT_TRUE(caught.out.empty()) << c.Label << "\n" << caught.out;
        EXPECT_FALSE(Exists(report)) << c.Label;
        EXPECT_FALSE(Exists(csv)) << c.Label;
    }
}

// An output that cannot be created is a failure of its own (status 1),
// named with the reason; control bytes in its name reach the terminal
// escaped.
TEST(BatchBadInput, UnwritableOutputIsStatus1) {
    // The directory does not exist, so creating the report fails although the command line is
    // valid. Shown is the text expected on the terminal: the escape byte becomes the four
    // characters \x1B and the carriage return \x0D.
    const struct {
        const char* Name;
        std::string Path;
        std::string Shown;
    } cases[] = {
        {"plain name", "/nonexistent/dir/r.out", "'/nonexistent/dir/r.out'"},
        {"escape bytes", "/nonexistent/\x1b[2J\r.out", "'/nonexistent/\\x1B[2J\\x0D.out'"},
    };
    for (const auto& c : cases) {
        const Caught caught = Batch({"run", "-r", "50", "--report", c.Path});
        EXPECT_EQ(caught.status, 1) << c.Name;
        EXPECT_NE(caught.err.find("cannot write report " + c.Shown), std::string::npos)
            << c.Name << "\n"
            << caught.err;
        // Finding the escaped name above does not rule out a raw copy elsewhere in the message, so
        // the whole error text is searched for the escape byte.
        EXPECT_EQ(caught.err.find('\x1b'), std::string::npos) << c.Name;
    }
}

TEST(BatchBadInput, HelpAndVersion) {
    for (const char* command : {"run", "plan", "oc"}) {
        const Caught help = Batch({command, "--help"});
        EXPECT_EQ(help.status, 0);
        // rfind with position 0 can match only at the start, so a result of 0 means the help
        // begins with this usage line.
        EXPECT_EQ(help.out.rfind(std::string("Usage: korvelan-batch ") + command, 0), 0u)
            << help.out;
    }
    // --version is accepted without a command, while another option in that place, such as --bogus
    // above, is refused with status 2.
    const Caught version = Batch({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "korvelan-batch test\n");
}

}  // namespace
