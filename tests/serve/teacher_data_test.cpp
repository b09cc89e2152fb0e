// The teacher's texts without a server: the runs as CSV (from a class
// store of its own), the archive's
// folder names and the archive itself, the assignment as a scenario file
// korvelan-batch reads, and the key's checks.
#include "serve/teacher_data.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "batch/settings.h"
#include "serve/teacher_access.h"
#include "serve/teacher_archive.h"
#include "serve/teacher_assignment.h"
#include "serve_client.h"
#include "store/class_store.h"

namespace {

// One letter repeated makes the id's first eight characters easy to foresee: a folder name for
// kAnna ends in "aaaaaaaa".
const std::string kAnna(32, 'a'), kBert(32, 'b');

// The session and the observed sorting cost vary; the rest is fixed. Each triple holds the
// observed and the expected figure as the report's text, then the exact cost as a number. The last
// one has more digits than the CSV shows, so that its rounding can be seen.
store::RunRecord RunOf(const std::string& session, const std::string& observedSorting) {
    store::RunRecord run;
    run.SessionId = session;
    run.Scenario = {20, 0.1, 0.4, 25, 2.0, 8.0, 5, 1, 500, 7};
    run.Sorting = {observedSorting, "40.00", 40.0};
    run.Zero = {"31.20", "32.00", 32.0};
    run.Sampling = {"35.61", "35.55", 35.546240123456};
    return run;
}

// Two rules meet here. A field that begins with =, +, - or @ gets an apostrophe in front, and one
// with a comma, a quote or a line break is put in quotes with its own quotes doubled. The
// HYPERLINK case needs both, with the apostrophe inside the quotes. "a=b" stays as it is, since
// the sign is not at its start.
TEST(TeacherData, CsvFieldsAreQuotedAndNeverRunAsFormulas) {
    const struct {
        const char* Text;
        const char* Field;
    } cases[] = {
        {"anna", "anna"},
        {"", ""},
        {"Smith, Anna", "\"Smith, Anna\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"a=b", "a=b"},
    };
    for (const auto& c : cases) EXPECT_EQ(serve::CsvField(c.Text), c.Field) << c.Text;
}

TEST(TeacherData, TheRunsTableAsCsvIsTheReportsFigures) {
    const std::string root = serve_client::Scratch();
    std::string error;
    const auto kept = store::OpenClassStore(root + "/class.sqlite", error);
    ASSERT_TRUE(kept) << error;
    store::ClassStore& store = *kept;
    const std::string t1(32, '1'), t2(32, '2');
    ASSERT_TRUE(store.AddTrainee({t1, "Smith, \"Anna\"", 1}));
    // A formula without a comma or a double quote: it gets the apostrophe but no quotes around it.
    ASSERT_TRUE(store.AddTrainee({t2, "=cmd|' /C calc'!A0", 1}));
    ASSERT_TRUE(store.AddSession({kAnna, t1, kAnna, 1767225600, std::nullopt, ""}));
    ASSERT_TRUE(store.AddSession({kBert, t2, kBert, 1767225660, std::nullopt, ""}));
    // Named variables, because AddRun takes a reference it may write through.
    store::RunRecord first = RunOf(kAnna, "40.00"), second = RunOf(kBert, "39.87");
    ASSERT_TRUE(store.AddRun(first)) << store.LastError();
    ASSERT_TRUE(store.AddRun(second)) << store.LastError();
    // A session still running, which the store does not know yet.
    const std::string newcomer(32, 'c');
    // The view joins the stored sessions with the live ones. Bert's is in both lists, Anna's is
    // stored alone and the newcomer's is live alone, so the three cases of the join are covered.
    const serve::ClassView view = serve::BuildClassView(
        &store, {{kBert, "active", 1767225660}, {newcomer, "gone", 1767225700}});

    // Three and not four: Bert's two entries become one row. Anna's stored session has no end
    // time, yet it counts as ended because the live list does not have it.
    ASSERT_EQ(view.Sessions.size(), 3u);
    EXPECT_EQ(view.Sessions[0].State, "ended");
    EXPECT_EQ(view.Sessions[0].Runs, 1);
    EXPECT_EQ(view.Sessions[1].State, "active");
    EXPECT_EQ(view.Sessions[2].Id, newcomer);
    // The name comes from the store, and the newcomer has no record there.
    EXPECT_EQ(view.Sessions[2].Name, "");

    const std::string csv = serve::ResultsCsv(view);
    std::vector<std::string> lines;
    // Cuts at CRLF, so a bare line feed inside a field would not split a line. The last line needs
    // its CRLF too: the loop ends when the position after one is the end of the text.
    for (size_t at = 0; at < csv.size();) {
        const size_t end = csv.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends in CRLF";
        lines.push_back(csv.substr(at, end - at));
        at = end + 2;
    }
    // The header and two runs. The newcomer has a row in the view but no run, and so no line here.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "name,session,started,lot_size,pmin,pmax,cycle,k1,k2,n,c,lots,seed,observed_sorting,"
              "observed_zero,observed_sampling,expected_sorting,expected_zero,expected_sampling,"
              "exact_sorting,exact_zero,exact_sampling");
    // The start 1767225600 is written as UTC time, and the scenario's 0.1 as 0.10. The exact costs
    // are written shorter: 40.0 becomes 40, and 35.546240123456 becomes 35.54624012, ten
    // significant digits. Within each group of costs the order is sorting, zero inspection,
    // sampling.
    EXPECT_EQ(lines[1],
              "\"Smith, \"\"Anna\"\"\"," + kAnna +
                  ",2026-01-01T00:00:00Z,20,0.10,0.40,25,2.00,8.00,5,1,500,7,40.00,31.20,35.61,"
                  "40.00,32.00,35.55,40,32,35.54624012");
    // The guarded name and its comma take 20 characters, and the first two of Bert's id make 22.
    EXPECT_EQ(lines[2].substr(0, 22), "'=cmd|' /C calc'!A0," + kBert.substr(0, 2));
    EXPECT_NE(lines[2].find(",39.87,"), std::string::npos);
    // The state the page polls carries the same figures.
    const std::string state = serve::StateJson(view, {"http://h:1/"}, "{}");
    EXPECT_NE(state.find("\"observed\": \"39.87\""), std::string::npos) << state;
    // JSON escapes the quote with a backslash where the CSV doubles it, so each format must start
    // from the plain stored name.
    EXPECT_NE(state.find("\"name\": \"Smith, \\\"Anna\\\"\""), std::string::npos) << state;
    std::filesystem::remove_all(root);
}

TEST(TeacherData, ExactCostsKeepSixSignificantDigitsAtLeast) {
    for (double value : {35.546240123456, 0.000123456789, 1234567.891, 2.0})
        EXPECT_NEAR(std::strtod(serve::ExactText(value).c_str(), nullptr), value,
                    std::abs(value) * 1e-6)
            << serve::ExactText(value);
}

TEST(TeacherData, FolderNamesCannotLeaveTheArchive) {
    // Ways out of a folder, hidden names, both kinds of slash, a control character, a drive
    // letter, bytes that are not UTF-8, and a name that is merely not ASCII.
    const char* names[] = {"../../etc/passwd", "..",    ".hidden",         "a/b\\c",
                           "tab\there",        "C:\\x", "bad\xff\xfe utf", "Zoë 学生"};
    for (const char* name : names) {
        const std::string folder = serve::ArchiveFolderName(name, 1767225600, kAnna);
        SCOPED_TRACE(name);
        EXPECT_EQ(folder.find('/'), std::string::npos) << folder;
        EXPECT_EQ(folder.find('\\'), std::string::npos) << folder;
        // No leading dot means that the folder is neither "." nor ".." nor hidden when unpacked.
        EXPECT_NE(folder[0], '.') << folder;
        // The unsigned type matters: as signed char the bytes of "ë" would be negative and fail
        // the comparison.
        for (unsigned char c : folder) EXPECT_GE(c, 0x20) << folder;
        // The first eight characters of the session's id close the name, which tells two trainees
        // of the same name apart.
        EXPECT_TRUE(folder.ends_with(" aaaaaaaa")) << folder;
    }
    EXPECT_TRUE(serve::ArchiveFolderName("Zoë 学生", 0, kAnna).starts_with("Zoë 学生 "));
    // The length 3 is given because a C string would end at the zero byte. That byte must turn
    // into an underscore, not cut the name short.
    EXPECT_TRUE(serve::ArchiveFolderName(std::string("a\0b", 3), 0, kAnna).starts_with("a_b "));
}

// Reads the archive from disk into a map from entry name to content. An archive that cannot be
// opened gives an empty map, and an entry that cannot be opened gives an empty body, so either
// shows as a difference in the checks. Of two entries with the same name the later would replace
// the earlier.
std::map<std::string, std::string> ZipEntries(const std::string& path) {
    std::map<std::string, std::string> entries;
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const std::string name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        std::string body;
        char buffer[4096];
        // zip_fread gives 0 at the end and -1 on failure; both end the loop.
        for (zip_int64_t n; file != nullptr && (n = zip_fread(file, buffer, sizeof buffer)) > 0;)
            body.append(buffer, static_cast<size_t>(n));
        if (file != nullptr) zip_fclose(file);
        entries[name] = body;
    }
    zip_close(archive);
    return entries;
}

TEST(TeacherArchive, HoldsEverySessionsListedFilesAndNothingElse) {
    const std::string root = serve_client::Scratch();
    const std::string data = root + "/data";
    mkdir(data.c_str(), 0700);
    for (const std::string& id : {kAnna, kBert}) mkdir((data + "/" + id).c_str(), 0700);
    std::ofstream(data + "/" + kAnna + "/KORVELAN.out") << "Anna's report\n";
    // Bytes that are no text and long enough to show a cut or a changed byte.
    std::ofstream(data + "/" + kAnna + "/korvelan-001.png") << std::string(3000, '\x89');
    std::ofstream(data + "/" + kAnna + "/.korvelan-002.png") << "being written";
    std::ofstream(root + "/secret") << "outside";
    // The link is named like a report, so its name does not give it away: it has to be left out
    // for being a link.
    ASSERT_EQ(symlink((root + "/secret").c_str(), (data + "/" + kAnna + "/planted.out").c_str()),
              0);
    std::ofstream(data + "/" + kBert + "/BERT.out") << "Bert's report\n";
    // WriteArchive gets the data directory as an open descriptor and the sessions as names, not as
    // full paths.
    const int dataFd = open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dataFd, 0);
    // Each entry pairs the name inside the archive with the session's directory under the data.
    // The last two must be passed over without making the whole archive fail.
    const std::vector<serve::ArchiveFolder> folders = {
        {serve::ArchiveFolderName("../../anna", 1767225600, kAnna), kAnna},
        {serve::ArchiveFolderName("bert", 1767225600, kBert), kBert},
        {"gone", std::string(32, 'd')},  // a directory no longer there
        {"up", ".."},                    // never a directory outside the data
    };
    std::string error;
    ASSERT_TRUE(serve::WriteArchive(dataFd, folders, root + "/reports.zip", error)) << error;
    const auto entries = ZipEntries(root + "/reports.zip");
    // Two files of Anna's and one of Bert's. The dot file, the link and the last two folders add
    // nothing.
    ASSERT_EQ(entries.size(), 3u);
    // A folder and a file: neither empty, ".", ".." nor with a backslash.
    for (const auto& [name, body] : entries) {
        // The cut is at the first slash and the second part may hold no other, so each entry lies
        // exactly one folder deep.
        const size_t slash = name.find('/');
        ASSERT_NE(slash, std::string::npos) << name;
        for (const std::string& part : {name.substr(0, slash), name.substr(slash + 1)}) {
            EXPECT_FALSE(part.empty() || part == "." || part == ".." ||
                         part.find_first_of("/\\") != std::string::npos)
                << name;
        }
    }
    EXPECT_EQ(entries.at(folders[0].Folder + "/KORVELAN.out"), "Anna's report\n");
    EXPECT_EQ(entries.at(folders[0].Folder + "/korvelan-001.png"), std::string(3000, '\x89'));
    EXPECT_EQ(entries.at(folders[1].Folder + "/BERT.out"), "Bert's report\n");

    // No session, no file: still an archive, of nothing.
    ASSERT_TRUE(serve::WriteArchive(dataFd, {}, root + "/empty.zip", error)) << error;
    int code = 0;
    zip_t* empty = zip_open((root + "/empty.zip").c_str(), ZIP_RDONLY, &code);
    // libzip by default leaves no file behind for an archive without entries, so an empty one that
    // opens is a case of its own.
    ASSERT_NE(empty, nullptr) << code;
    EXPECT_EQ(zip_get_num_entries(empty, 0), 0);
    zip_close(empty);
    close(dataFd);
    std::filesystem::remove_all(root);
}

// The assignment goes the whole way: from form text to values, to a file, through the batch
// program's own reader to a scenario, and back to values. The second half then tries forms that
// must be refused, each against a good assignment that must not change.
TEST(TeacherAssignment, TheFileIsAScenarioKorvelanBatchReads) {
    serve::Assignment assignment;
    std::string error;
    ASSERT_TRUE(serve::ReadAssignmentForm(
        "pmin=0.05&pmax=0.30&lots-per-cycle=&k1=1.5&lot-size=+50+&sample-size=8&accept=0&seed=42",
        assignment, error))
        << error;
    const std::string root = serve_client::Scratch();
    const std::string file = root + "/defaults";
    ASSERT_TRUE(serve::WriteAssignmentFile(file, assignment, error)) << error;
    batch::ScenarioSettings settings;
    ASSERT_TRUE(batch::ReadScenarioFile(file, settings, error)) << error;
    std::vector<std::string> notes;
    // The notes say what the program changed in the values it was given; none means that the
    // scenario is the one set.
    const engine::SamplingScenario s = batch::BuildScenario(settings, notes);
    EXPECT_DOUBLE_EQ(s.Pmin, 0.05);
    EXPECT_DOUBLE_EQ(s.Pmax, 0.30);
    EXPECT_DOUBLE_EQ(s.K1, 1.5);
    EXPECT_DOUBLE_EQ(s.K2, 8.0) << "a field left empty keeps the program's default";
    // In a form "+" stands for a space, so " 50 " was read with its blanks trimmed.
    EXPECT_EQ(s.LotSize, 50);
    EXPECT_EQ(s.SampleSize, 8);
    EXPECT_EQ(s.AcceptNumber, 0);
    // front() is evaluated only if the check fails, so it is not called on an empty list.
    EXPECT_TRUE(notes.empty()) << notes.front();
    serve::Assignment back;
    ASSERT_TRUE(serve::ReadAssignmentFile(file, back, error)) << error;
    // The field sent empty must come back the same way, which is why the file can leave it out.
    EXPECT_EQ(back.Values, assignment.Values);

    // What the scenario file would refuse, the form refuses, and the file
    // stays as it was.
    for (const char* form : {"pmin=0.1.2", "lot-size=-5", "k2=1e3", "seed=%0a", "accept=x"}) {
        // Starts as a copy of the good assignment, so a form refused halfway through would show as
        // a changed value. The "%0a" decodes to a line break, which could otherwise start a line
        // of its own in the file.
        serve::Assignment bad = assignment;
        EXPECT_FALSE(serve::ReadAssignmentForm(form, bad, error)) << form;
        EXPECT_EQ(bad.Values, assignment.Values) << form;
    }
    // Well-formed values the program would change as it starts (every
    // session then runs another scenario than the teacher set): refused
    // with what the program would make of them.
    for (const auto& [form, said] : std::vector<std::pair<const char*, const char*>>{
             {"pmin=0.5&pmax=0.2", "pmax 0.2 raised to 0.5 (pmin)"},
             {"lot-size=20&sample-size=30", "sample size 30 lowered to 19"},
             {"sample-size=5&accept=5", "accept number 5 lowered to 4"},
             {"lot-size=5", "lot size 5 raised to 10"},
             {"replications=0", "replications 0 raised to 50"},
             {"replications=100000000", "read as"},
             {"seed=40000", "seed 40000 read as"},
             {"pmin=0.9", "pmin 0.9 lowered to 0.5"}}) {
        serve::Assignment bad = assignment;
        // Text left from the form before could otherwise satisfy the search below.
        error.clear();
        EXPECT_FALSE(serve::ReadAssignmentForm(form, bad, error)) << form;
        // The message names the corrected value. A sample must be smaller than its lot, so 30 from
        // a lot of 20 becomes 19; an accept number must be smaller than the sample, so 5 of 5
        // becomes 4.
        EXPECT_NE(error.find(said), std::string::npos) << form << ": " << error;
        EXPECT_EQ(bad.Values, assignment.Values) << form;
    }
    // An empty assignment removes the file: the program's own defaults.
    ASSERT_TRUE(serve::WriteAssignmentFile(file, serve::Assignment{}, error)) << error;
    EXPECT_FALSE(serve_client::Exists(file));
    std::filesystem::remove_all(root);
}

TEST(TeacherAccess, KeysCookiesAndTries) {
    using Answer = serve::TeacherAccess::KeyAnswer;
    // Three wrong keys are allowed to each address within a minute.
    serve::TeacherAccess access("a-key-of-the-teacher", 3);
    // The time is handed in with each try, so the test can move a minute on without sleeping.
    const auto now = std::chrono::steady_clock::now();
    std::string cookie;
    // The key is right, but the request comes from a browser that is a trainee's, and that is
    // answered before the key counts.
    EXPECT_EQ(access.TryKey("a-key-of-the-teacher", "10.0.0.1", true, now, cookie),
              Answer::FromTrainee);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(access.TryKey("guess", "10.0.0.2", false, now, cookie), Answer::Wrong);
    // The right key is held back too once the three tries are used up, so the answer does not tell
    // a guesser when a guess was good.
    EXPECT_EQ(access.TryKey("a-key-of-the-teacher", "10.0.0.2", false, now, cookie),
              Answer::TooMany);
    // Another address has its own count and is let in at the same moment.
    ASSERT_EQ(access.TryKey("a-key-of-the-teacher", "10.0.0.3", false, now, cookie),
              Answer::Accepted);
    EXPECT_EQ(cookie.size(), 32u);
    EXPECT_NE(cookie, "a-key-of-the-teacher");
    EXPECT_TRUE(access.IsTeacherCookie(cookie));
    EXPECT_FALSE(access.IsTeacherCookie("a-key-of-the-teacher"));
    // A request without a cookie must not match anything.
    EXPECT_FALSE(access.IsTeacherCookie(""));
    EXPECT_EQ(access.TryKey("a-key-of-the-teacher", "10.0.0.2", false,
                            now + std::chrono::minutes(1), cookie),
              Answer::Accepted)
        << "the wait ends with the minute";
    // A made key is 32 hex digits, new each time.
    EXPECT_NE(serve::TeacherAccess("", 3).KeyInUrl(), serve::TeacherAccess("", 3).KeyInUrl());
    // An empty key asks for a made one, as long as the session ids.
    EXPECT_EQ(serve::TeacherAccess("", 3).KeyInUrl().size(), 32u);
}

}  // namespace
