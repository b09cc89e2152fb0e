// The teacher's pages of korvelan-serve as the teacher, a trainee and a
// hostile client see them: the key and its cookie, the 403s, the limit on
// wrong keys, the Origin of every change, the live state, the watchers
// that type nothing, and the class's files as one archive.
#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/presenter.h"
#include "serve/teacher_assignment.h"
#include "serve_client.h"

namespace {

using namespace serve_client;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The key in the teacher's address the server printed.
std::string KeyOf(const Server& server) {
    const std::string log = server.Log();
    const size_t at = log.find("/teacher?key=");
    if (at == std::string::npos) return "";
    // The 13 is the length of "/teacher?key=". The key runs to the next blank or line end; if
    // neither follows, the rest of the log is taken.
    const size_t from = at + 13;
    return log.substr(from, log.find_first_of(" \n", from) - from);
}

Answer OpenKey(const Server& server, const std::string& key, const std::string& cookie = "",
               const std::string& from = "127.0.0.1") {
    std::vector<std::pair<std::string, std::string>> fields;
    if (!cookie.empty()) fields.push_back({"Cookie", cookie});
    return Request(server.Port, http::verb::get, "/teacher?key=" + key, fields, "", from);
}

// "korvelan-teacher=..." for the printed key.
std::string TeacherCookie(const Server& server) {
    return CookieOf(OpenKey(server, KeyOf(server)));
}

// EXPECT and not ASSERT, since gtest's fatal checks return without a value and cannot stand in a
// function that gives one back.
std::string NewSession(const Server& server) {
    const Answer answer = StartSession(server.Port);
    EXPECT_EQ(answer.Status, 303);
    return CookieOf(answer);
}

// Each teacher page is asked for with each kind of wrong cookie and then with the right one, after
// which the key itself is tried in places where it must not work.
TEST(ServeTeacher, OnlyTheTeachersCookieOpensTheTeachersPages) {
    Server server;
    const std::string key = KeyOf(server);
    ASSERT_EQ(key.size(), 32u);
    const std::string trainee = NewSession(server);
    const std::string id = IdOf(trainee);

    // The key gives a cookie of its own and leaves the address.
    const Answer opened = OpenKey(server, key);
    ASSERT_EQ(opened.Status, 303);
    EXPECT_EQ(opened.Header("location"), "/teacher");
    const std::string setCookie = opened.Header("set-cookie");
    EXPECT_TRUE(Contains(setCookie, "korvelan-teacher=")) << setCookie;
    EXPECT_TRUE(Contains(setCookie, "HttpOnly")) << setCookie;
    EXPECT_TRUE(Contains(setCookie, "SameSite=Strict")) << setCookie;
    EXPECT_FALSE(Contains(setCookie, key)) << "the cookie is not the key";
    const std::string teacher = CookieOf(opened);

    // Several of these hold a true value in the wrong place: a real session id or the real key
    // under the teacher's cookie name. The cookie must be the one the server gave out for the key.
    const struct {
        const char* Name;
        std::string Cookie;
    } strangers[] = {
        {"no cookie", ""},
        {"a trainee's cookie", trainee},
        {"a trainee's id as the teacher's cookie", "korvelan-teacher=" + id},
        {"the key as the teacher's cookie", "korvelan-teacher=" + key},
        {"a cookie of another start", "korvelan-teacher=" + std::string(32, '0')},
    };
    // The page that does not exist belongs in the list: a stranger gets 403 there too and so
    // cannot learn which pages there are, while the teacher gets 404.
    const std::string pages[] = {"/teacher",
                                 "/teacher/",
                                 "/teacher/state.json",
                                 "/teacher/teacher.js",
                                 "/teacher/join.svg",
                                 "/teacher/results.csv",
                                 "/teacher/reports.zip",
                                 "/teacher/watch/" + id,
                                 "/teacher/no-such-page"};
    for (const std::string& page : pages) {
        for (const auto& s : strangers) {
            SCOPED_TRACE(page + " with " + s.Name);
            EXPECT_EQ(Get(server.Port, page, s.Cookie).Status, 403);
        }
        const Answer answer = Get(server.Port, page, teacher);
        // The condition takes in both comparisons, as ?: binds more loosely than ||. The address
        // with a trailing slash is therefore a 404 as well.
        EXPECT_EQ(answer.Status, page == "/teacher/no-such-page" || page == "/teacher/" ? 404 : 200)
            << page;
        // Checked on the 404 answers as well as on the pages.
        EXPECT_TRUE(Contains(answer.Header("content-security-policy"), "default-src 'none'"));
    }

    // The key where it does not belong gives nothing.
    const struct {
        const char* Name;
        std::string Target, Cookie;
        int Status;
    } keys[] = {
        {"a wrong key", "/teacher?key=" + std::string(32, 'f'), "", 403},
        {"an empty key", "/teacher?key=", "", 403},
        {"the key from a trainee's browser", "/teacher?key=" + key, trainee, 403},
        {"the key on the trainee's page", "/?key=" + key, "", 404},
        {"the key on another teacher page", "/teacher/state.json?key=" + key, "", 403},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.Name);
        const Answer answer = Get(server.Port, k.Target, k.Cookie);
        EXPECT_EQ(answer.Status, k.Status);
        // A missing header reads as empty, so this says that no cookie was set.
        EXPECT_EQ(answer.Header("set-cookie"), "");
    }
    // The refused keys did not disturb the teacher who is already in.
    EXPECT_EQ(Get(server.Port, "/teacher/state.json", teacher).Status, 200);
    // The key is in the log once: the address printed at start.
    const std::string log = server.Log();
    // The first and the last place are the same, so the key occurs once. It was read from this
    // log, so it cannot be missing altogether.
    EXPECT_EQ(log.find(key), log.rfind(key)) << log;
}

// A page that changes something must be asked for with the teacher's cookie and the server's own
// Origin together. Each refused case lacks one of the two, and the accepted posts afterwards show
// that the same targets do work.
TEST(ServeTeacher, EveryChangeComesOnlyFromTheServersOwnPage) {
    Server server;
    const std::string trainee = NewSession(server);
    // A live session is needed, or the posts that end sessions would have nothing to end.
    Page page(server.Port, trainee);
    ASSERT_TRUE(page.Open()) << page.Error();
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    const std::string teacher = TeacherCookie(server);
    const std::string id = IdOf(trainee);
    const std::string posts[] = {"/teacher/end/" + id, "/teacher/end-all", "/teacher/assignment"};
    const std::string own = OriginOf(server.Port);
    // A different port on the same host is a different origin, and "null" is what browsers send
    // for an opaque one. The last row has the right Origin but a trainee's cookie.
    const struct {
        const char* Name;
        std::string Cookie, Origin;
    } refused[] = {
        {"no Origin", teacher, ""},
        {"another site's Origin", teacher, "http://evil.example"},
        {"an opaque Origin", teacher, "null"},
        {"our Origin on another port", teacher, "http://127.0.0.1:1"},
        {"our Origin without the teacher's cookie", trainee, own},
    };
    for (const std::string& post : posts)
        for (const auto& r : refused) {
            SCOPED_TRACE(post + " with " + r.Name);
            std::vector<std::pair<std::string, std::string>> fields = {{"Cookie", r.Cookie}};
            // An empty Origin here means that the field is left out, not sent empty.
            if (!r.Origin.empty()) fields.push_back({"Origin", r.Origin});
            // The body is a valid assignment, so the 403 cannot come from the form's own checks.
            EXPECT_EQ(Request(server.Port, http::verb::post, post, fields, "pmin=0.05").Status,
                      403);
        }
    EXPECT_TRUE(page.State().Ended.empty()) << "no refused change ended the session";
    const auto ownPost = [&](const std::string& target, const std::string& body) {
        return Request(server.Port, http::verb::post, target,
                       {{"Cookie", teacher}, {"Origin", own}}, body);
    };
    EXPECT_EQ(ownPost("/teacher/assignment", "pmin=0.1.2").Status, 400);
    EXPECT_EQ(ownPost("/teacher/assignment", "pmin=0.05&lot-size=50").Status, 204);
    // The whole text is compared: the two fields that were set and no others, with nothing left
    // from the form refused just before.
    EXPECT_EQ(ReadFile(server.Data + "/.teacher/defaults"),
              "# The scenario new sessions start with, set on the teacher's page.\n"
              "pmin = 0.05\nlot-size = 50\n");
    EXPECT_TRUE(
        Contains(Get(server.Port, "/teacher/state.json", teacher).Body, "\"lot-size\": \"50\""));
    // A well-formed id that no session has gives 404, so the 204 below stands for a session really
    // found.
    EXPECT_EQ(ownPost("/teacher/end/" + std::string(32, 'e'), "").Status, 404);
    EXPECT_EQ(ownPost("/teacher/end/" + id, "").Status, 204);
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return !s.Ended.empty(); }));
    EXPECT_TRUE(Contains(page.State().Ended, "The instructor ended the session"))
        << page.State().Ended;
    // Asked again until it holds, as the session's state may change a moment after the page has
    // got its message.
    EXPECT_TRUE(Eventually([&] {
        return Contains(Get(server.Port, "/teacher/state.json", teacher).Body,
                        "\"state\": \"ended\"");
    }));
}

TEST(ServeTeacher, AThousandWrongKeysLockOutNeitherTheClassNorTheTeacher) {
    // Ten tries are allowed, so of a thousand wrong keys from one address 10 are judged and get
    // 403, and the other 990 are held with 429. These exact counts need the flood to fit within
    // one period of the limit.
    Server server({"--token-tries", "10"});
    const std::string key = KeyOf(server);
    // Counted on the flood's thread and read on this one after the join. The conditional below
    // picks which counter goes up; the third takes any other status and must stay at 0.
    std::atomic<int> wrong{0}, held{0}, other{0};
    std::thread flood([&] {
        for (int i = 0; i < 1000; ++i) {
            const int status = OpenKey(server, "guess" + std::to_string(i), "", "127.0.0.2").Status;
            (status == 403 ? wrong : status == 429 ? held : other)++;
        }
    });
    // Meanwhile the class goes on: pages, new sessions.
    int served = 0;
    for (int i = 0; i < 20; ++i) served += Get(server.Port, "/").Status == 200;
    const std::string trainee = NewSession(server);
    // The join comes before the counters are read and makes sure that the guesser's tries are used
    // up for the checks that follow.
    flood.join();
    EXPECT_EQ(served, 20);
    EXPECT_FALSE(trainee.empty());
    EXPECT_EQ(wrong.load(), 10);
    EXPECT_EQ(held.load(), 990);
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(OpenKey(server, key, "", "127.0.0.2").Status, 429) << "the guesser waits";
    EXPECT_EQ(OpenKey(server, key, "", "127.0.0.3").Status, 303) << "the teacher does not";
    // The class's tokens are counted apart from the teacher's keys.
    EXPECT_EQ(Request(server.Port, http::verb::post, "/new", {{"Origin", OriginOf(server.Port)}},
                      "name=Guesser", "127.0.0.2")
                  .Status,
              303);
}

TEST(ServeTeacher, TheKeyFileGivesTheKeyAndAShortOneIsRefused) {
    const std::string dir = Scratch();
    // The key is the first line without the blanks around it; the second line must not become part
    // of it.
    std::ofstream(dir + "/key") << "  the-teachers-own-key-2027 \nsecond line\n";
    std::ofstream(dir + "/short") << "short\n";
    {
        Server server({"--teacher-key-file", dir + "/key"});
        EXPECT_EQ(KeyOf(server), "the-teachers-own-key-2027");
        EXPECT_EQ(OpenKey(server, "the-teachers-own-key-2027").Status, 303);
    }
    // The server is expected to give up at its start, so what matters is how it ended and what it
    // logged.
    Server refused({"--teacher-key-file", dir + "/short"});
    // An ExitStatus of -1 would mean that no exit was seen, and WEXITSTATUS could not be read from
    // it.
    ASSERT_NE(refused.ExitStatus, -1);
    EXPECT_EQ(WEXITSTATUS(refused.ExitStatus), 2);
    EXPECT_TRUE(Contains(refused.Log(), "shorter than 16 characters")) << refused.Log();
    // The line end is part of the search because the message itself contains "short", in
    // "shorter". The key with its line end would be found, the message is not.
    EXPECT_FALSE(Contains(refused.Log(), "short\n")) << "never the key in a message";
}

// A zip archive in memory, read back entry by entry.
std::map<std::string, std::string> Unzip(const std::string& bytes) {
    std::map<std::string, std::string> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads the bytes in place, so they must outlive
    // the archive, as the caller's string does.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
        // The archive owns the source once it is open; if opening failed, the source is still ours
        // to free. On the good path zip_close releases it.
        if (source) zip_source_free(source);
        zip_error_fini(&error);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        std::string body;
        char buffer[4096];
        // Ends on 0, the end of the entry, and on -1, a failed read, which leaves a body too short
        // to pass the comparison.
        for (zip_int64_t n; file != nullptr && (n = zip_fread(file, buffer, sizeof buffer)) > 0;)
            body.append(buffer, static_cast<size_t>(n));
        if (file != nullptr) zip_fclose(file);
        entries[zip_get_name(archive, static_cast<zip_uint64_t>(i), 0)] = body;
    }
    zip_close(archive);
    zip_error_fini(&error);
    return entries;
}

// One session is followed from "gone" to "active" and back to "gone" while a watcher looks on. In
// between, a screenshot gives the session its one file, which the archive must then hold.
TEST(ServeTeacher, TheStateIsLiveAWatcherTypesNothingAndTheArchiveHoldsTheFiles) {
    Server server;
    const std::string teacher = TeacherCookie(server);
    const std::string trainee = NewSession(server);
    const std::string id = IdOf(trainee);
    // Asks the server anew at each call, so that one line can compare the state before and after
    // an event.
    const auto state = [&] { return Get(server.Port, "/teacher/state.json", teacher).Body; };
    // The start of the session's row up to its state; the checks add the state they expect. It
    // depends on the order and the spacing of the fields in the JSON.
    const std::string row = "\"id\": \"" + id + "\", \"name\": \"Trainee\", \"state\": ";
    EXPECT_TRUE(Contains(state(), row + "\"gone\"")) << "no page yet: " << state();

    // Held by a pointer so that the page can be closed in the middle of the test, while the
    // watcher stays connected.
    auto page = std::make_unique<Page>(server.Port, trainee);
    ASSERT_TRUE(page->Open()) << page->Error();
    ASSERT_TRUE(page->ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    EXPECT_TRUE(Contains(state(), row + "\"active\"")) << state();

    // The watcher shows the same screen and whatever it sends is dropped.
    Page watcher(server.Port, teacher, "", "/teacher/ws/" + id);
    ASSERT_TRUE(watcher.Open()) << watcher.Error();
    ASSERT_TRUE(watcher.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    // Sent before the trainee's key. Had the server typed these words, the program would have
    // moved on further than the one wait the trainee's key accounts for.
    ASSERT_TRUE(watcher.SendWords({0x3920, 0x3920, 0x3920, 0x1C0D}));
    ASSERT_TRUE(page->Type(" "));
    EXPECT_EQ(page->State().Waits, 2u) << "only the trainee's key was typed";
    // The two connections get their screens independently, so the watcher must catch up to the
    // second wait before the texts can be compared.
    ASSERT_TRUE(watcher.ReadUntil([](const PageState& s) { return s.Waits >= 2; }));
    EXPECT_EQ(watcher.State().ScreenText, page->State().ScreenText);
    // A watcher from another site, or without the cookie, is refused.
    EXPECT_FALSE(Page(server.Port, teacher, "http://evil.example", "/teacher/ws/" + id).Open());
    // A trainee's cookie does not let its owner watch, even for the trainee's own session.
    EXPECT_FALSE(Page(server.Port, trainee, "", "/teacher/ws/" + id).Open());

    // A screenshot into the session's files, then the class's archive.
    ASSERT_TRUE(page->SendWords({host::kScreenshotKey}));
    // Waits until the page has been told of the file; asked for earlier, the archive might not
    // hold it yet.
    ASSERT_TRUE(page->ReadUntil([](const PageState& s) { return !s.Files.empty(); }));
    const Answer archive = Get(server.Port, "/teacher/reports.zip", teacher);
    ASSERT_EQ(archive.Status, 200);
    EXPECT_EQ(archive.Header("content-type"), "application/zip");
    const auto entries = Unzip(archive.Body);
    // The program has not finished, so the screenshot is the one file there is.
    ASSERT_EQ(entries.size(), 1u) << archive.Body.size();
    const auto& [name, body] = *entries.begin();
    // The folder ends in the first eight characters of the session's id, followed by the file's
    // name as the page was told it.
    EXPECT_TRUE(name.ends_with(id.substr(0, 8) + "/" + page->State().Files.front())) << name;
    EXPECT_EQ(body, ReadFile(server.Data + "/" + id + "/" + page->State().Files.front()));
    // Checked after the answer has been read in full. No assignment was set in this test, so the
    // directory has no other file to hold.
    EXPECT_TRUE(std::filesystem::is_empty(server.Data + "/.teacher")) << "no archive is left";

    // The page leaves; the watcher holds no place for it.
    page.reset();
    // The watcher is still connected here, so its connection must not count as the trainee's page.
    // The state is asked for repeatedly because the server learns of the closing a little later.
    EXPECT_TRUE(Eventually([&] { return Contains(state(), row + "\"gone\""); })) << state();
}

}  // namespace

namespace {

// The report's figures after "label = ", in the report's order.
std::vector<std::string> ReportFigures(const std::string& report, const std::string& label) {
    std::vector<std::string> figures;
    // Finds each place where the label stands and takes the text after it, without leading blanks,
    // up to the end of the line. The places come in the order of the report, which the checks
    // below rely on.
    for (size_t at = report.find(label); at != std::string::npos; at = report.find(label, at + 1)) {
        size_t from = report.find_first_not_of(' ', at + label.size());
        figures.push_back(report.substr(from, report.find_first_of("\r\n", from) - from));
    }
    return figures;
}

// Splits at each comma and knows nothing of quotes, which is enough for a run whose name is
// "Trainee". The last field keeps its line end, so it is not one to compare as it stands.
std::vector<std::string> CsvLine(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
}

TEST(ServeTeacher, AFinishedRunIsInTheRunsTableAsTheReportSaysIt) {
    Server server;
    const std::string teacher = TeacherCookie(server);
    const std::string trainee = NewSession(server);
    Page page(server.Port, trainee);
    ASSERT_TRUE(page.Open()) << page.Error();
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    ASSERT_TRUE(page.Type(Dialogue()));
    // The 50 typed here is the number of lots that field 11 of the CSV must show.
    ASSERT_TRUE(page.Type("s50\rkkkkkkkkkx"));
    ASSERT_TRUE(Contains(page.State().Ended, "The program has ended.")) << page.State().Ended;
    std::string csv;
    ASSERT_TRUE(Eventually([&] {
        // Two line ends are the header and one run. The run is stored without the page waiting for
        // it, so the table may lag behind the message that the program has ended.
        csv = Get(server.Port, "/teacher/results.csv", teacher).Body;
        return std::count(csv.begin(), csv.end(), '\n') == 2;
    })) << csv;
    const std::vector<std::string> run = CsvLine(csv.substr(csv.find('\n') + 1));
    ASSERT_EQ(run.size(), 22u) << csv;
    // Read after the program has ended, when the report is complete.
    const std::string report = ReadFile(server.Data + "/" + IdOf(trainee) + "/KORVELAN.out");
    // The report: sorting, sampling, zero inspection; the CSV: sorting,
    // zero inspection, sampling.
    const auto observed = ReportFigures(report, "Average Observed Cost =");
    const auto expected = ReportFigures(report, "Average Expected Cost =");
    // One cost for each of the three plans; fewer would make the indexes below run past the end.
    ASSERT_EQ(observed.size(), 3u) << report;
    EXPECT_EQ(run[0], "Trainee");
    EXPECT_EQ(run[1], IdOf(trainee));
    EXPECT_EQ(run[3], "20");  // N, the dialogue's default
    EXPECT_EQ(run[11], "50");
    // The report's equivalent seed, with the ' a spreadsheet needs before a
    // leading minus.
    const std::string seed = ReportFigures(report, "Equivalent Start-Up Seed =").at(0);
    // The report's figure is cut at its decimal point and guarded if negative: "-1234." would
    // become "'-1234" in the CSV.
    EXPECT_EQ(run[12], (seed[0] == '-' ? "'" : "") + seed.substr(0, seed.find('.')));
    // The report has sorting at 0, sampling at 1 and zero inspection at 2, while fields 13 to 15
    // are sorting, zero inspection, sampling: hence 0, 2, 1. The expected costs in fields 16 to 18
    // follow the same pattern.
    EXPECT_EQ((std::vector<std::string>{run[13], run[14], run[15]}),
              (std::vector<std::string>{observed[0], observed[2], observed[1]}));
    EXPECT_EQ((std::vector<std::string>{run[16], run[17], run[18]}),
              (std::vector<std::string>{expected[0], expected[2], expected[1]}));
    EXPECT_TRUE(Contains(Get(server.Port, "/teacher/state.json", teacher).Body,
                         "\"runs\": 1, \"watch\": true"));

    // Killed outright and started again on the same data: a new key, and
    // the class as it was.
    server.Stop(SIGKILL);
    Server again({"--data", server.Data});
    // A port above 0 means that the second server came up on the data left behind.
    ASSERT_GT(again.Port, 0) << again.Log();
    const std::string newTeacher = TeacherCookie(again);
    // The teacher's cookie belongs to one start of the server and does not outlive it, unlike the
    // class's data.
    EXPECT_EQ(Get(again.Port, "/teacher/state.json", teacher).Status, 403) << "the old cookie";
    // Compared whole, so no figure may change between the text stored and the text given back.
    EXPECT_EQ(Get(again.Port, "/teacher/results.csv", newTeacher).Body, csv);
    EXPECT_TRUE(Contains(Get(again.Port, "/teacher/state.json", newTeacher).Body,
                         "\"state\": \"ended\", \"started\""));
    const auto archive = Unzip(Get(again.Port, "/teacher/reports.zip", newTeacher).Body);
    // The report alone: no screenshot was taken in this session.
    ASSERT_EQ(archive.size(), 1u);
    EXPECT_EQ(archive.begin()->second, report);
    // The folder begins with the trainee's name, which the new server can know only from the data
    // directory.
    EXPECT_TRUE(archive.begin()->first.starts_with("Trainee ")) << archive.begin()->first;
}

}  // namespace

namespace {

// Follows a value from the teacher's form to the prompt a trainee sees. The assignment is posted
// before the session is made, since it is what new sessions start with.
TEST(ServeTeacher, ANewSessionStartsWithTheAssignment) {
    Server server;
    const std::string teacher = TeacherCookie(server);
    ASSERT_EQ(Request(server.Port, http::verb::post, "/teacher/assignment",
                      {{"Cookie", teacher}, {"Origin", OriginOf(server.Port)}}, "pmin=0.05")
                  .Status,
              204);
    const std::string trainee = NewSession(server);
    Page page(server.Port, trainee);
    ASSERT_TRUE(page.Open()) << page.Error();
    // The program must be waiting for input before keys are typed.
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    ASSERT_TRUE(page.Type(" \r"));  // the title, the report's name: then Pmin
    // The brackets hold the prompt's default, so the assigned 0.05 is what the trainee gets by
    // accepting it.
    EXPECT_TRUE(Contains(page.State().ScreenText, "[0.05]")) << page.State().ScreenText;
}

}  // namespace
