// A PNG file is complete or not there: a write that fails part way leaves
// neither a truncated picture nor its temporary file, and keeps a picture
// that was there before.
#include "picture/png_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

namespace picture {
namespace {

// mkdtemp fills in the X's in place, so the pattern must be a writable array; the string returned
// is a copy, which outlives it.
std::string FreshDirectory() {
    char pattern[] = "/tmp/korvelan-png-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    return made != nullptr ? made : "/tmp";
}

// Takes bare names, one level deep, subdirectories included. A set makes the comparison
// independent of the order in which the directory is read.
std::set<std::string> Names(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

// A file that cannot be opened gives an empty string, so a missing picture fails the comparison
// with "old".
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A noisy grey picture (it does not compress away): about 64 KB.
bool WriteNoise(const std::string& path, std::string& error) {
    PngImage image;
    image.Width = 256;
    image.Height = 256;
    image.Kind = PngKind::Gray;
    // A fixed seed gives the same bytes on every run. The lambda holds the state by reference, so
    // the sequence runs on from row to row. Bits 16 to 23 are used because the lowest eight bits
    // of such a generator repeat every 256 steps, the width of a row, and would compress.
    unsigned state = 12345;
    return WritePngFile(
        path, image,
        [&state](int, uint8_t* row) {
            for (int x = 0; x < 256; ++x)
                row[x] = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 16);
        },
        error);
}

struct FailureCase {
    const char* label;
    // Prepares `directory` and returns the path to write; runs in a child
    // process, so that a limit set here stays there.
    std::function<std::string(const std::string& directory)> prepare;
    const char* reason;
    std::set<std::string> left;  // the directory's names afterwards
};

TEST(PngFile, AFailedWriteLeavesNothingBehind) {
    const FailureCase cases[] = {
        {"a file size limit keeps the old picture",
         [](const std::string& directory) {
             // The unnamed stream closes at the end of this statement, so the old contents are
             // written out before the limit applies.
             std::ofstream(directory + "/p.png") << "old";
             const rlimit limit{4096, 4096};
             // Without this the signal would kill the child at a write past 4096 bytes; ignored,
             // it lets the write fail with EFBIG, which can be reported.
             signal(SIGXFSZ, SIG_IGN);
             setrlimit(RLIMIT_FSIZE, &limit);
             return directory + "/p.png";
         },
         "File too large",
         {"p.png"}},
        {"a size limit and no picture before",
         [](const std::string& directory) {
             const rlimit limit{4096, 4096};
             signal(SIGXFSZ, SIG_IGN);
             setrlimit(RLIMIT_FSIZE, &limit);
             return directory + "/p.png";
         },
         "File too large",
         {}},
        {"a directory where the file goes",
         [](const std::string& directory) {
             mkdir((directory + "/p.png").c_str(), 0755);
             return directory + "/p.png";
         },
         "Is a directory",
         {"p.png"}},
        {"no such directory",
         [](const std::string& directory) { return directory + "/missing/p.png"; },
         "No such file or directory",
         {}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string directory = FreshDirectory();
        const pid_t pid = fork();
        if (pid == 0) {
            const std::string path = c.prepare(directory);
            std::string error;
            // 0: failed and said why, naming the file.
            const bool failed = !WriteNoise(path, error) && error.find(path) != std::string::npos &&
                                error.find(c.reason) != std::string::npos;
            // _exit skips the exit handlers and the buffered output copied from the parent by
            // fork; the child's verdict travels in its status alone.
            _exit(failed ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(Names(directory), c.left);
        // In the directory case p.png is in the list as well, but has no contents to read.
        if (c.left.count("p.png") != 0 && !std::filesystem::is_directory(directory + "/p.png")) {
            EXPECT_EQ(Contents(directory + "/p.png"), "old");
        }
        std::filesystem::remove_all(directory);
    }
}

TEST(PngFile, ACompleteWriteReplacesTheOldPicture) {
    const std::string directory = FreshDirectory();
    const std::string path = directory + "/p.png";
    std::ofstream(path) << "old";
    std::string error;
    ASSERT_TRUE(WriteNoise(path, error)) << error;
    // A temporary file left after success would show as a second name.
    EXPECT_EQ(Names(directory), std::set<std::string>{"p.png"});
    // A PNG signature has these letters after its first byte; the old contents would give "ld"
    // here.
    EXPECT_EQ(Contents(path).substr(1, 3), "PNG");
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace picture
