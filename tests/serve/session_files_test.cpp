// Opening session files the kernel's way: nothing outside the directory,
// no symlink, nothing but regular files.
#include "serve/session_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "serve/disk_worker.h"

namespace {

// mkdtemp fills in the X's inside the string's own buffer, so the pattern returned is the name of
// the new directory. If that fails, the caller gets the shared temporary directory instead of a
// fresh one.
std::string Scratch() {
    std::string pattern = ::testing::TempDir() + "korvelan_serve_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return ::testing::TempDir();
    return pattern;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the text
// is on file before the next call looks for it.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST(SessionFiles, OpensOnlyRegularFilesBelowTheDirectory) {
    const std::string root = Scratch();
    const std::string session = root + "/session";
    ASSERT_EQ(mkdir(session.c_str(), 0700), 0);
    // It lies beside the session directory, one ".." away, so each escaping name below has a real
    // target and cannot be refused merely for being missing.
    Write(root + "/outside.txt", "secret");
    Write(session + "/KORVELAN.out", "report");
    ASSERT_EQ(symlink((root + "/outside.txt").c_str(), (session + "/absolute-link").c_str()), 0);
    ASSERT_EQ(symlink("../outside.txt", (session + "/relative-link").c_str()), 0);
    ASSERT_EQ(symlink("KORVELAN.out", (session + "/inner-link").c_str()), 0);
    ASSERT_EQ(mkdir((session + "/sub").c_str(), 0700), 0);
    Write(session + "/sub/x", "x");
    // Nothing ever opens the other end: a plain blocking open for reading would hang here rather
    // than fail.
    ASSERT_EQ(mkfifo((session + "/fifo").c_str(), 0600), 0);
    const int dir = open(session.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);

    // openat ignores its directory descriptor when given an absolute path, so this name needs a
    // refusal of its own.
    const std::string absolute = root + "/outside.txt";
    const struct {
        std::string Name;
        bool Opens;
    } cases[] = {
        {"KORVELAN.out", true},
        {"../outside.txt", false},
        {"/../outside.txt", false},
        {"sub/../../outside.txt", false},
        {absolute, false},
        {"absolute-link", false},
        {"relative-link", false},
        {"inner-link", false},  // no symlink at all, even one that stays inside
        {"sub", false},
        {"fifo", false},  // and it must not block
        {"missing", false},
        {".", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int fd = serve::OpenBeneath(dir, c.Name);
        EXPECT_EQ(fd >= 0, c.Opens);
        if (fd >= 0) {
            char buffer[16] = {};
            // "report" is six bytes; the zeroed rest of the buffer ends the string for the
            // comparison below.
            EXPECT_EQ(read(fd, buffer, sizeof buffer), 6);
            EXPECT_STREQ(buffer, "report");
            close(fd);
        }
    }

    // The quota's walk: every entry, sub/x too; listed, the report alone.
    serve::TreeUse use;
    ASSERT_TRUE(serve::MeasureTree(dir, 400, use));
    // Seven: KORVELAN.out, three links, sub, sub/x and the fifo. The limit of 400 is not reached.
    EXPECT_EQ(use.Entries, 7);
    EXPECT_EQ(use.Files, std::vector<std::string>{"KORVELAN.out"});
    EXPECT_GT(use.Bytes, 0u);
    close(dir);
}

TEST(SessionFiles, ListedNamesAndSessionIds) {
    // What the page lists and may fetch: any name of one line of text that
    // is not hidden.
    const struct {
        std::string Name;
        // The length limit counts bytes: 255 pass, 256 do not. Beyond ASCII the decoded character
        // matters: C3 A9 is a letter, while C2 85 is well-formed UTF-8 for a control character and
        // so is refused.
        bool Listed;
    } names[] = {
        {"KORVELAN.out", true},
        {"korvelan-001.png", true},
        {"\"><b>x.out", true},
        {"run#1.out", true},
        {"a b.out", true},
        {".out", false},
        {".korvelan-001.png.4242.1.tmp", false},
        {"caf\xC3\xA9.out", true},
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"x\n", false},
        {"tab\there", false},
        {"del\x7F", false},
        {"c1\xC2\x85", false},
        {"latin1\xE9.out", false},
        {"overlong\xC0\xAF", false},
        {"surrogate\xED\xA0\x80", false},
        {"cut\xE2\x82", false},
    };
    for (const auto& c : names) EXPECT_EQ(serve::IsListedName(c.Name), c.Listed) << c.Name;

    std::set<std::string> ids;
    for (int i = 0; i < 64; ++i) {
        const std::string id = serve::NewSessionId();
        EXPECT_TRUE(serve::IsSessionId(id)) << id;
        ids.insert(id);
    }
    // The set drops duplicates, so 64 members mean that no two ids were alike.
    EXPECT_EQ(ids.size(), 64u);
    // In turn: empty, 31 digits, 32 with capitals among them (the length is right, the case is
    // not), and a path upwards.
    for (const char* bad :
         {"", "0123456789abcdef0123456789abcde", "0123456789ABCDEF0123456789abcdef",
          "../23456789abcdef0123456789abcdef"})
        EXPECT_FALSE(serve::IsSessionId(bad)) << bad;
}

TEST(SessionFiles, MediaTypes) {
    const struct {
        const char* Name;
        const char* Type;
    } cases[] = {
        {"korvelan-001.png", "image/png"},
        {"print-1.PDF", "application/pdf"},
        {"KORVELAN.out", "text/plain; charset=ibm437"},
        {"lpt1.prn", "application/octet-stream"},
        {"x.html", "application/octet-stream"},
    };
    // The suffix matches in either case (.PDF), and HTML is given the generic binary type, not
    // text/html. EXPECT_STREQ compares the characters, where EXPECT_EQ would compare pointers.
    for (const auto& c : cases) EXPECT_STREQ(serve::MediaTypeOf(c.Name), c.Type) << c.Name;
}

}  // namespace
