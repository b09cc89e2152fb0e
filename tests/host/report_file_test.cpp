// The program's output files where they cannot be written whole: a full
// disk, a size limit, a full device, a FIFO; and standard output that
// cannot be written.  Every loss is said, and the status is 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/binary_runner.h"

namespace {

using namespace binary_runner;

// The first dialogue with the report named `name` and every other default.
std::string Dialogue(const std::string& name) {
    std::string keys = " " + name + "{Enter}";
    for (int i = 0; i < 9; ++i) keys += "{Enter}";
    return keys + " ";
}
// The same with a start-up seed typed at the last prompt.
std::string SeededDialogue(const std::string& seed) {
    std::string keys = " {Enter}";
    for (int i = 0; i < 8; ++i) keys += "{Enter}";
    return keys + seed + "{Enter} ";
}
// A run of 500 lots (a report of about 30 KB) and the keys after it.
const std::string kLongRun = "s500{Enter}kkkkkkkkk";  // three more for the charts

constexpr const char* kReminderEnd = "run of the KORVELAN simulator.\n\n";

// A file size limit of 12 KB: the writes past it fail (SIGXFSZ is ignored),
// the report keeps what fitted, and the exit says, after the reminder, that
// the report is incomplete and why.
TEST(ReportFile, WritesPastAFileSizeLimitAreSaidAtExit) {
    const std::string directory = FreshDirectory();
    const pid_t pid =
        SpawnKorvelan({"--headless", "--keys", Dialogue("") + kLongRun + "x"}, directory, [] {
            const rlimit limit{12 * 1024, 12 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    const Outcome outcome = WaitForKorvelan(pid, directory);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    const std::string incomplete = "The output file KORVELAN.out is incomplete: File too large\n";
    const size_t reminder = outcome.out.find(kReminderEnd);
    ASSERT_NE(reminder, std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find(incomplete, reminder), std::string::npos) << outcome.out;
    const std::string report = ReadFile(directory + "/KORVELAN.out");
    EXPECT_EQ(report.size(), 12u * 1024);
    EXPECT_EQ(report.find("Replications Performed"), std::string::npos);
}

// The same on a real file system of 12 KB (a tmpfs in a mount namespace of
// the program's own).
TEST(ReportFile, AFullFileSystemIsSaidAtExit) {
    const std::string directory = FreshDirectory();
    const std::string disk = directory + "/disk";
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    constexpr int kNoMount = 99;
    const pid_t pid =
        SpawnKorvelan({"--headless", "--keys", Dialogue("") + kLongRun + "x"}, directory, [&] {
            if (unshare(CLONE_NEWNS) != 0 ||
                mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=12k") != 0 ||
                chdir(disk.c_str()) != 0)
                _exit(kNoMount);
        });
    const Outcome outcome = WaitForKorvelan(pid, directory);
    if (outcome.status == kNoMount)
        GTEST_SKIP() << "cannot mount a small tmpfs here (no privilege)";
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    const size_t reminder = outcome.out.find(kReminderEnd);
    ASSERT_NE(reminder, std::string::npos) << outcome.out;
    EXPECT_NE(
        outcome.out.find("The output file KORVELAN.out is incomplete: No space left on device\n",
                         reminder),
        std::string::npos)
        << outcome.out;
}

// Charts under a file size limit (6 KB: the report of a 50-lot run fits,
// a chart of 6 to 9 KB may not): a chart that does not fit leaves no
// empty or partial chart-N.png, is named with the reason after the
// reminder, and makes the session end with status 1 as an incomplete
// report does; one that fits is complete.
TEST(ReportFile, ChartsThatCannotBeSavedAreSaidAtExit) {
    const std::string directory = FreshDirectory();
    const pid_t pid = SpawnKorvelan(
        // A fixed seed: a report of 6091 bytes, charts of 5534, 6366 and
        // 7577 bytes, so the limit cuts two charts and never the report.
        {"--headless", "--keys", SeededDialogue("7") + "s50{Enter}kkkkkkkkkx", "--screenshot-dir",
         "."},
        directory, [] {
            const rlimit limit{6200, 6200};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    const Outcome outcome = WaitForKorvelan(pid, directory);
    EXPECT_NE(outcome.out.find(kReminderEnd), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("incomplete"), std::string::npos) << outcome.out;
    int failed = 0;
    for (const std::string chart : {"chart-1.png", "chart-2.png", "chart-3.png"}) {
        const std::string said =
            "korvelan: ./" + chart + " not saved: cannot write './" + chart + "': File too large\n";
        const std::string picture = ReadFile(directory + "/" + chart);
        if (outcome.err.find(said) != std::string::npos) {
            ++failed;
            EXPECT_EQ(access((directory + "/" + chart).c_str(), F_OK), -1) << chart;
        } else {
            EXPECT_GT(picture.size(), 12u) << chart << outcome.err;
            EXPECT_EQ(picture.substr(picture.size() - 8, 4), "IEND") << chart;
        }
    }
    EXPECT_GT(failed, 0) << outcome.err;
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    // No temporary file stays either.
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// A report name that is a full device opens but takes nothing.
TEST(ReportFile, AFullDeviceAsTheReportIsSaidAtExit) {
    const std::string directory = FreshDirectory();
    ASSERT_EQ(symlink("/dev/full", (directory + "/full.out").c_str()), 0);
    const Outcome outcome =
        RunKorvelan({"--headless", "--keys", Dialogue("full") + "x"}, directory);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.out.find("KORVELAN created an output file named: full.out"),
              std::string::npos);
    EXPECT_NE(outcome.out.find("The output file full.out is incomplete: No space left on device"),
              std::string::npos)
        << outcome.out;
}

// A FIFO that nobody reads cannot take the report: the program goes on to
// the fallback name at once instead of waiting for a reader.
TEST(ReportFile, AFifoWithoutAReaderTakesTheFallback) {
    const std::string directory = FreshDirectory();
    ASSERT_EQ(mkfifo((directory + "/KORVELAN.out").c_str(), 0644), 0);
    const pid_t pid = SpawnKorvelan(
        {"--headless", "--keys", " {Enter}", "--screen-text", "screen.txt"}, directory);
    const Outcome outcome = WaitForKorvelan(pid, directory, 10);
    ASSERT_NE(outcome.status, -2) << "the program hung opening the FIFO";
    EXPECT_EQ(outcome.status, 3) << outcome.err;  // the script ends at the next question
    const std::string screen = ReadFile(directory + "/screen.txt");
    EXPECT_NE(screen.find("Cannot write to Output filename : KORVELAN.out"), std::string::npos);
    EXPECT_NE(screen.find("...using default Outfile name : korvelan.out"), std::string::npos);
    struct stat fallback {};
    EXPECT_EQ(stat((directory + "/korvelan.out").c_str(), &fallback), 0);
}

TEST(ReportFile, AFifoWithAReaderTakesTheReport) {
    const std::string directory = FreshDirectory();
    const std::string fifo = directory + "/KORVELAN.out";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int reader = open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // reads, and is never at EOF
    ASSERT_GE(reader, 0);
    const Outcome outcome = RunKorvelan({"--headless", "--keys", Dialogue("") + "x"}, directory);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    char buffer[4096];
    const ssize_t n = read(reader, buffer, sizeof buffer);
    close(reader);
    ASSERT_GT(n, 0);
    EXPECT_NE(std::string(buffer, static_cast<size_t>(n)).find("Sampling acceptance number"),
              std::string::npos);
}

// Standard output that cannot take the exit reminder (a full device, a pipe
// nobody reads): said on stderr, status 1, not a silent 0 nor death by
// SIGPIPE.
TEST(ReportFile, AReminderThatCannotBeWrittenIsSaid) {
    struct Case {
        const char* label;
        bool pipe;
        const char* error;
    };
    const Case cases[] = {
        {"full device", false, "No space left on device"},
        {"pipe without a reader", true, "Broken pipe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string directory = FreshDirectory();
        const bool usePipe = c.pipe;
        const pid_t pid =
            SpawnKorvelan({"--headless", "--keys", Dialogue("") + "x"}, directory, [usePipe] {
                int fd = -1;
                if (usePipe) {
                    int ends[2];
                    if (pipe(ends) != 0) _exit(125);
                    close(ends[0]);
                    fd = ends[1];
                } else {
                    fd = open("/dev/full", O_WRONLY);
                }
                if (fd < 0 || dup2(fd, 1) < 0) _exit(125);
            });
        const Outcome outcome = WaitForKorvelan(pid, directory);
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_NE(outcome.err.find("cannot write the console output"), std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find(c.error), std::string::npos) << outcome.err;
    }
}

TEST(ReportFile, HelpThatCannotBeWrittenIsSaid) {
    const std::string directory = FreshDirectory();
    const pid_t pid = SpawnKorvelan({"--help"}, directory, [] {
        const int fd = open("/dev/full", O_WRONLY);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(125);
    });
    const Outcome outcome = WaitForKorvelan(pid, directory);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("cannot write to standard output: No space left on device"),
              std::string::npos)
        << outcome.err;
}

// --screen-text to a file that cannot be written: a message and status 1.
TEST(ReportFile, AScreenTextFileThatCannotBeWrittenIsSaid) {
    const std::string directory = FreshDirectory();
    ASSERT_EQ(mkdir((directory + "/screen.txt").c_str(), 0755), 0);
    const Outcome outcome = RunKorvelan(
        {"--headless", "--keys", Dialogue("") + "x", "--screen-text", "screen.txt"}, directory);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("cannot write the screen text to 'screen.txt': Is a directory"),
              std::string::npos)
        << outcome.err;
}

// A user locale with a decimal comma (built here from the system's locale
// sources) changes nothing in the report: the same bytes as under C.
TEST(ReportFile, ALocaleWithADecimalCommaLeavesTheNumbersAlone) {
    const std::string locales = FreshDirectory();
    const std::string build =
        "localedef -i de_DE -f UTF-8 " + locales + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0)
        GTEST_SKIP() << "cannot build a de_DE.UTF-8 locale here (localedef or its sources missing)";
    // A fixed seed (the last question), so that both runs draw the same lots.
    std::string keys = " {Enter}";
    for (int i = 0; i < 8; ++i) keys += "{Enter}";
    keys += "4321{Enter} s50{Enter}kkkkkkkkkx";
    const std::string plain = FreshDirectory(), german = FreshDirectory();
    ASSERT_EQ(WaitForKorvelan(SpawnKorvelan({"--headless", "--keys", keys}, plain), plain).status,
              0);
    const pid_t pid = SpawnKorvelan({"--headless", "--keys", keys}, german, [&] {
        setenv("LOCPATH", locales.c_str(), 1);
        setenv("LC_ALL", "de_DE.UTF-8", 1);
    });
    ASSERT_EQ(WaitForKorvelan(pid, german).status, 0);
    // The date stamp line differs; everything after the header's first
    // lines must be the same.
    const std::string a = ReadFile(plain + "/KORVELAN.out"), b = ReadFile(german + "/KORVELAN.out");
    const size_t from = a.find("Replications");
    ASSERT_NE(from, std::string::npos);
    EXPECT_EQ(b.substr(b.find("Replications")), a.substr(from));
    EXPECT_NE(a.find("0.1000"), std::string::npos);
}

// A directory where neither report name can be created: the reminder has
// only its heading, and after it standard error says that no report file
// was written and why; the session itself succeeded (status 0).
TEST(ReportFile, NoReportFileAtAllIsSaidAfterTheReminder) {
    struct Case {
        const char* label;
        bool readOnlyMount;  // a read-only file system; else both names are directories
        const char* reason;
    };
    const Case cases[] = {
        {"read-only directory", true, "Read-only file system"},
        {"both names taken by directories", false, "Is a directory"},
    };
    constexpr int kNoMount = 99;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string directory = FreshDirectory();
        const std::string work = directory + "/work";
        ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
        if (!c.readOnlyMount) {
            ASSERT_EQ(mkdir((work + "/KORVELAN.out").c_str(), 0755), 0);
            ASSERT_EQ(mkdir((work + "/korvelan.out").c_str(), 0755), 0);
        }
        const bool mountIt = c.readOnlyMount;
        const pid_t pid =
            SpawnKorvelan({"--headless", "--keys", Dialogue("") + "x"}, directory, [&] {
                if (mountIt && (unshare(CLONE_NEWNS) != 0 ||
                                mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                                mount("tmpfs", work.c_str(), "tmpfs", MS_RDONLY, "size=4k") != 0))
                    _exit(kNoMount);
                if (chdir(work.c_str()) != 0) _exit(kNoMount);
            });
        const Outcome outcome = WaitForKorvelan(pid, directory);
        if (outcome.status == kNoMount) {
            std::printf("skipped: cannot mount a read-only tmpfs here (no privilege)\n");
            continue;
        }
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(outcome.out.find("\n\nREMINDER(S) :\n"), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.out.find("KORVELAN created an output file"), std::string::npos);
        EXPECT_EQ(outcome.err, std::string("korvelan: no report file was written (korvelan.out: ") +
                                   c.reason + ")\n");
    }
}

}  // namespace
