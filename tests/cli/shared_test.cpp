// What every program shares after its option table: bounded whole numbers,
// the reading of a named input file with one wording for each failure, and
// the answer to --help, --version and a bad command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/input_file.h"
#include "cli/numbers.h"
#include "cli/option_result.h"

namespace {

// Leading zeros are allowed, so "007" is 7, but signs, blanks, hex, exponents and fractions are
// refused whatever the range. Both bounds are themselves accepted.
TEST(ParseWhole, TakesDigitsWithinTheBoundsOnly) {
    const struct {
        const char* text;
        long low, high;
        bool taken;
        long value;
    } cases[] = {
        {"5", 1, 10, true, 5},
        {"1", 1, 10, true, 1},
        {"10", 1, 10, true, 10},
        {"0", 1, 10, false, 0},
        {"11", 1, 10, false, 0},
        {"007", 1, 10, true, 7},
        {"", 0, 10, false, 0},
        {"-3", -5, 10, false, 0},  // no sign, even where the range has room
        {"+3", 0, 10, false, 0},
        {" 3", 0, 10, false, 0},
        {"3 ", 0, 10, false, 0},
        {"0x1f", 0, 100, false, 0},
        {"1e3", 0, 10000, false, 0},
        {"3.0", 0, 10, false, 0},
        {"65535", 0, 65535, true, 65535},
        {"99999999999999999999999", 0, 100, false, 0},  // past a long: refused, not wrapped
        {"18446744073709551621", 0, 10, false, 0},      // wraps to 5 in 64 bits
    };
    for (const auto& c : cases) {
        // No accepted case has the value -1, so finding it afterwards shows that a refused text
        // left the caller's variable untouched.
        long value = -1;
        EXPECT_EQ(cli::ParseWhole(c.text, c.low, c.high, value), c.taken) << c.text;
        EXPECT_EQ(value, c.taken ? c.value : -1) << c.text << ": set only when taken";
    }
}

// Gives each test a fresh directory under /tmp and removes it with its contents afterwards, so
// files from one test can't be met by another.
class InputFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/cli-input-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        Dir = name;
    }
    void TearDown() override {
        // The overload with an error code reports a failed removal through it instead of throwing,
        // so a cleanup problem doesn't fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = Dir + "/" + name;
        // The stream is a temporary and closes at the end of this statement, so the text is in the
        // file before the path is returned.
        std::ofstream(path) << text;
        return path;
    }
    std::string Dir;
};

TEST_F(InputFile, SaysEveryFailureInOneWording) {
    const std::string small = Write("small.txt", "abc");
    const std::string large = Write("large.txt", std::string(2048, 'x'));
    const std::string fifo = Dir + "/fifo";
    // Opening a FIFO for reading normally blocks until a writer comes. This one never gets a
    // writer, so a reader that waited would hang the test instead of returning the error.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // This file is never created. The failure puts its name into the message, where the escape
    // byte must appear as \x1B.
    const std::string odd = Dir + "/a\x1b[2Jb";
    const struct {
        const char* name;
        std::string path;
        // The limit is inclusive: the three bytes of "abc" pass with a limit of 3. The message
        // names the limit and not the file's size, so the same 2048-byte file is "larger than 1
        // KiB" in one case and "larger than 1000 bytes" in another.
        size_t limit;
        std::string error;  // empty: read
    } cases[] = {
        {"a small file", small, 1024, ""},
        {"exactly the limit", small, 3, ""},
        {"missing", Dir + "/none", 1024,
         "cannot read the x file '" + Dir + "/none': No such file or directory"},
        {"a directory", Dir, 1024, "cannot read the x file '" + Dir + "': it is a directory"},
        {"a FIFO without a writer", fifo, 1024,
         "cannot read the x file '" + fifo + "': it is not a regular file"},
        {"a device", "/dev/zero", 1024,
         "cannot read the x file '/dev/zero': it is not a regular file"},
        {"too large, KiB", large, 1024,
         "cannot read the x file '" + large + "': it is larger than 1 KiB"},
        {"too large, bytes", large, 1000,
         "cannot read the x file '" + large + "': it is larger than 1000 bytes"},
        {"a name that would move the cursor", odd, 1024,
         "cannot read the x file '" + Dir + "/a\\x1B[2Jb': No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string text, error;
        EXPECT_EQ(cli::ReadInputFile("x file", c.path, c.limit, text, error), c.error.empty())
            << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        if (c.error.empty()) {
            EXPECT_EQ(text, "abc") << c.name;
        }
    }
}

// A unit is used only if the size is a whole multiple of it. 1536 * 1024 is one and a half MiB and
// so stays "1536 KiB", and 1000 is less than one KiB and stays in bytes.
TEST(SizeText, NamesTheLargestWholeUnit) {
    EXPECT_EQ(cli::SizeText(64 * 1024), "64 KiB");
    EXPECT_EQ(cli::SizeText(size_t{16} << 20), "16 MiB");
    EXPECT_EQ(cli::SizeText(1536 * 1024), "1536 KiB");
    EXPECT_EQ(cli::SizeText(1000), "1000 bytes");
}

// What a program writes and ends with for each result of its options.
struct Answered {
    // The value -1 means that the program should go on running; the other results give the exit
    // status to end with.
    int status;
    std::string out, err;
};

// Takes over the stream: it is closed here and must not be used afterwards. The rewind is also
// what allows reading from a stream that was just written.
std::string Drain(std::FILE* f) {
    std::string text;
    std::rewind(f);
    // The character is held in an int so that EOF stays distinct from a byte 0xFF.
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    return text;
}

// Without a stream from the caller, output goes to a temporary file and is returned in the result.
// A stream passed in stays the caller's to close, and the result's out text is then empty.
Answered AnswerTo(cli::OptionResult result, const std::string& error, std::FILE* out = nullptr) {
    std::FILE* caught = out != nullptr ? out : std::tmpfile();
    std::FILE* err = std::tmpfile();
    Answered a;
    a.status = cli::Answer(result, {"prog", "1.2", "Usage: prog\n"}, error, caught, err);
    a.out = out != nullptr ? "" : Drain(caught);
    a.err = Drain(err);
    return a;
}

// Help and version go to the output stream with status 0, while a fault writes only to the error
// stream, with the program's name in front and escapes applied to the error text.
TEST(Answer, HelpVersionAndFaultsInTheSameWordsForEveryProgram) {
    const struct {
        const char* name;
        cli::OptionResult result;
        std::string error;
        int status;
        std::string out, err;
    } cases[] = {
        {"run on", cli::OptionResult::Run, "", -1, "", ""},
        {"help", cli::OptionResult::Help, "", 0, "Usage: prog\n", ""},
        {"version", cli::OptionResult::Version, "", 0, "prog 1.2\n", ""},
        {"fault", cli::OptionResult::Error, "unknown option --x", cli::kUsageError, "",
         "prog: unknown option --x\nTry 'prog --help' for more information.\n"},
        {"fault quoting a hostile value", cli::OptionResult::Error, "bad '\x1b[2J'",
         cli::kUsageError, "", "prog: bad '\\x1B[2J'\nTry 'prog --help' for more information.\n"},
    };
    for (const auto& c : cases) {
        const Answered a = AnswerTo(c.result, c.error);
        EXPECT_EQ(a.status, c.status) << c.name;
        EXPECT_EQ(a.out, c.out) << c.name;
        EXPECT_EQ(a.err, c.err) << c.name;
    }
}

TEST(Answer, HelpThatCannotBeWrittenFails) {
    // This Linux device can be opened, but writes to it fail for lack of space. Since stdio
    // buffers the short help text, the failure may show only when the stream is flushed, so Answer
    // has to notice it there as well.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    const Answered a = AnswerTo(cli::OptionResult::Help, "", full);
    std::fclose(full);
    EXPECT_EQ(a.status, cli::kOutputFailed);
    EXPECT_EQ(a.err, "prog: cannot write to standard output: No space left on device\n");
}

}  // namespace
