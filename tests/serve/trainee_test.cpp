// The class's trainees as korvelan-serve knows them: a name typed once, a
// cookie that keeps the browser theirs, every session's files kept (across
// new sessions and restarts, never another trainee's), leaving for the
// next person, places held by connected pages only, and a class store
// that cannot be opened stopping the start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/ip/address.hpp>
#include <string>
#include <vector>

#include "host/presenter.h"
#include "serve/web_server.h"
#include "serve_client.h"
#include "store/class_store.h"

namespace {

using namespace serve_client;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Form(const std::string& name) {
    std::string body = "name=";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        body += '%';
        body += kHex[byte >> 4];
        body += kHex[byte & 15];
    }
    return body;
}

// The trainee's cookie line among an answer's Set-Cookies.
std::string TraineeSetCookie(const Answer& answer) {
    for (const std::string& set : answer.SetCookies)
        if (set.rfind("korvelan-trainee=", 0) == 0) return set;
    return "";
}

// A page of the session that saves a screenshot (F12) and waits until it
// is listed: the session has a file.
void MakeAFile(int port, const std::string& cookie) {
    Page page(port, cookie);
    ASSERT_TRUE(page.Open()) << page.Error();
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    ASSERT_TRUE(page.SendWords({host::kScreenshotKey}));
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return !s.Files.empty(); }));
}

std::string FilesJson(int port, const std::string& cookie) {
    const Answer answer = Get(port, "/files.json", cookie);
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Header("content-type"), "application/json");
    return answer.Body;
}

// The first listed file of session `id` in a /files.json answer.
std::string FirstFileOf(const std::string& json, const std::string& id) {
    const size_t at = json.find("\"id\":\"" + id + "\"");
    const size_t files = json.find("\"files\":[\"", at);
    if (at == std::string::npos || files == std::string::npos) return "";
    const size_t from = files + 10;
    return json.substr(from, json.find('"', from) - from);
}

TEST(ServeTrainee, TheCookieIsTheTraineesForKeepHours) {
    const struct {
        std::vector<std::string> Options;
        std::string MaxAge;
    } cases[] = {
        {{}, "Max-Age=43200"},
        {{"--keep-hours", "2"}, "Max-Age=7200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.MaxAge);
        Server server(c.Options);
        const Answer answer = StartSession(server.Port, "name=Anna");
        ASSERT_EQ(answer.Status, 303);
        const std::string set = TraineeSetCookie(answer);
        for (const char* part : {"HttpOnly", "SameSite=Strict", "Path=/"})
            EXPECT_TRUE(Contains(set, part)) << set;
        EXPECT_TRUE(Contains(set, c.MaxAge)) << set;
        const std::string id = IdOf(CookieOf(answer), "korvelan-trainee");
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_NE(id, IdOf(CookieOf(answer))) << "the trainee is not the session";
    }
}

TEST(ServeTrainee, NamesAreCheckedAndShownEscaped) {
    Server server;
    const struct {
        const char* Label;
        std::string Name;
        bool Taken;
        const char* Said;  // on the start page shown again
    } cases[] = {
        {"a plain name", "Anna", true, ""},
        {"markup", "<script>alert(1)</script>", true, ""},
        {"quotes", "Jo \"the\" O'Neil", true, ""},
        {"spaces kept as typed", "  Ana Lu  ", true, ""},
        {"forty characters", std::string(40, 'x'), true, ""},
        {"forty characters of two bytes",
         [] {
             std::string s;
             for (int i = 0; i < 40; ++i) s += "\xc3\xa9";
             return s;
         }(),
         true, ""},
        {"empty", "", false, "Please type your name."},
        {"only spaces", "   ", false, "Please type your name."},
        {"forty-one characters", std::string(41, 'x'), false, "at most 40 characters"},
        {"ten kilobytes", std::string(10240, 'A'), false, "at most 40 characters"},
        {"a control byte", "Anna\x01<b>", false, "printable characters only"},
        {"a line break", "Anna\nroot", false, "printable characters only"},
        {"an escape sequence", "Anna\x1b[2J", false, "printable characters only"},
        {"a C1 control", "Anna\xc2\x85", false, "printable characters only"},
        {"a right-to-left override",
         "Anna\xe2\x80\xae"
         "fdp.exe",
         false, "printable characters only"},
        {"bytes that are no text", "Anna\xff", false, "did not arrive as text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        const Answer answer = StartSession(server.Port, Form(c.Name));
        if (!c.Taken) {
            EXPECT_EQ(answer.Status, 400);
            EXPECT_TRUE(Contains(answer.Body, c.Said)) << answer.Body;
            EXPECT_TRUE(answer.SetCookies.empty()) << "no trainee, no session";
            EXPECT_FALSE(Contains(answer.Body, "<b>")) << "what was typed comes back escaped";
            EXPECT_FALSE(Contains(answer.Body, "\x1b")) << answer.Body;
            continue;
        }
        ASSERT_EQ(answer.Status, 303) << answer.Body;
        const std::string cookie = CookieOf(answer);
        // Kept as typed, written as JSON text; in the log between quotes.
        std::string json;
        for (const char ch : c.Name) json += ch == '"' ? std::string("\\\"") : std::string(1, ch);
        EXPECT_TRUE(Contains(FilesJson(server.Port, cookie), "{\"name\":\"" + json + "\""));
        EXPECT_TRUE(Eventually([&] {
            return Contains(server.Log(), "(\"" + json + "\") started");
        })) << server.Log();
        // Leave: the place is free for the next case.
        Request(server.Port, http::verb::post, "/leave",
                {{"Origin", OriginOf(server.Port)}, {"Cookie", cookie}});
    }
}

// A trainee's files stay listed and can be fetched across a new session
// and a restart of the server on the same data; no other trainee's.
TEST(ServeTrainee, FilesOfEverySessionStayTheTrainees) {
    Server first;
    const Answer one = StartSession(first.Port, Form("<i>Anna</i>"));
    ASSERT_EQ(one.Status, 303);
    const std::string cookie = CookieOf(one);
    const std::string sessionA = IdOf(cookie);
    MakeAFile(first.Port, cookie);
    // "Start a new session" from the page: the same trainee, a new session.
    const Answer two = StartSession(first.Port, "", cookie);
    ASSERT_EQ(two.Status, 303);
    const std::string cookie2 = CookieOf(two);
    const std::string sessionB = IdOf(cookie2);
    EXPECT_EQ(IdOf(cookie2, "korvelan-trainee"), IdOf(cookie, "korvelan-trainee"));
    ASSERT_NE(sessionA, sessionB);
    MakeAFile(first.Port, cookie2);
    const std::string other = CookieOf(StartSession(first.Port, "name=Bo"));

    auto check = [&](int port, const char* when) {
        SCOPED_TRACE(when);
        const std::string json = FilesJson(port, cookie2);
        const size_t a = json.find(sessionA), b = json.find(sessionB);
        ASSERT_NE(a, std::string::npos) << json;
        ASSERT_NE(b, std::string::npos) << json;
        EXPECT_LT(b, a) << "newest first";
        for (const std::string& id : {sessionA, sessionB}) {
            const std::string name = FirstFileOf(json, id);
            ASSERT_TRUE(name.ends_with(".png")) << json;
            const Answer file = Get(port, "/files/" + id + "/" + name, cookie2);
            EXPECT_EQ(file.Status, 200);
            EXPECT_EQ(file.Body, ReadFile(first.Data + "/" + id + "/" + name));
            EXPECT_EQ(Get(port, "/files/" + id + "/" + name, other).Status, 404)
                << "another trainee never gets them";
            EXPECT_EQ(Get(port, "/files/" + id + "/" + name).Status, 404);
        }
        EXPECT_FALSE(Contains(FilesJson(port, other), sessionA));
    };
    check(first.Port, "after a new session");
    first.Stop(SIGKILL);
    Server second({}, 0, first.Data);
    ASSERT_GT(second.Port, 0) << second.Log();
    check(second.Port, "after the server was killed and started again");
    // A link of the page as it was before the restart: the browser's
    // session by its cookie.
    const std::string name = FirstFileOf(FilesJson(second.Port, cookie2), sessionB);
    EXPECT_EQ(Get(second.Port, "/files/" + name, cookie2).Status, 200);
    EXPECT_EQ(Get(second.Port, "/files/" + name, other).Status, 404);
    // The page of a trainee whose session is gone: their name, escaped,
    // and their files; a new session without name or token.
    const Answer page = Get(second.Port, "/", cookie2);
    EXPECT_EQ(page.Status, 200);
    EXPECT_TRUE(Contains(page.Body, "&lt;i&gt;Anna&lt;/i&gt;")) << page.Body;
    EXPECT_FALSE(Contains(page.Body, "<i>Anna")) << page.Body;
    EXPECT_TRUE(Contains(page.Body, "id=\"files\""));
    EXPECT_TRUE(Contains(page.Body, "id=\"leave\""));
    EXPECT_EQ(StartSession(second.Port, "", cookie2).Status, 303);
}

TEST(ServeTrainee, LeavingEndsTheSessionAndForgetsTheBrowser) {
    Server server;
    const std::string cookie = CookieOf(StartSession(server.Port, "name=Anna"));
    Page page(server.Port, cookie);
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    const Answer left = Request(server.Port, http::verb::post, "/leave",
                                {{"Origin", OriginOf(server.Port)}, {"Cookie", cookie}});
    EXPECT_EQ(left.Status, 303);
    EXPECT_EQ(left.Header("location"), "/");
    ASSERT_EQ(left.SetCookies.size(), 2u);
    for (const std::string& set : left.SetCookies) EXPECT_TRUE(Contains(set, "Max-Age=0")) << set;
    EXPECT_EQ(CookieOf(left), "") << "both cookies cleared";
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return !s.Ended.empty(); }));
    EXPECT_TRUE(Contains(page.State().Ended, "finished and left")) << page.State().Ended;
    EXPECT_TRUE(Eventually([&] {
        return Contains(server.Log(), "session " + IdOf(cookie).substr(0, 8) +
                                          " (\"Anna\") ended: You have finished and left");
    })) << server.Log();
    // The next person at the browser gets the start page.
    const Answer next = Get(server.Port, "/");
    EXPECT_TRUE(Contains(next.Body, "name=\"name\"")) << next.Body;
}

TEST(ServeTrainee, EveryNewPostNeedsTheServersOwnOrigin) {
    Server server;
    const std::string cookie = CookieOf(StartSession(server.Port, "name=Anna"));
    Page page(server.Port, cookie);
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    const struct {
        const char* Label;
        std::vector<std::pair<std::string, std::string>> Fields;
    } origins[] = {
        {"no Origin", {}},
        {"another site", {{"Origin", "http://evil.example"}}},
        {"an opaque origin", {{"Origin", "null"}}},
        {"a look-alike port", {{"Origin", "http://127.0.0.1:1"}}},
    };
    for (const char* target : {"/new", "/leave"})
        for (const auto& o : origins) {
            SCOPED_TRACE(std::string(target) + ", " + o.Label);
            auto fields = o.Fields;
            fields.push_back({"Cookie", cookie});
            const Answer answer =
                Request(server.Port, http::verb::post, target, fields, "name=Eve");
            EXPECT_EQ(answer.Status, 403);
            EXPECT_TRUE(answer.SetCookies.empty());
        }
    EXPECT_EQ(server.Children().size(), 1u) << "nothing started";
    EXPECT_EQ(page.State().Ended, "") << "nothing ended";
}

// A closed tab holds no place: the class's places are for connected
// pages (and sessions just started).  A gone session is taken up again by
// a reload until its process is needed for a newcomer.
TEST(ServeTrainee, ClosedTabsHoldNoPlace) {
    Server server({"--max-sessions", "2", "--unclaimed-seconds", "60"});
    const std::string anna = CookieOf(StartSession(server.Port, "name=Anna"));
    {
        Page page(server.Port, anna);
        ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    }
    const std::string bo = CookieOf(StartSession(server.Port, "name=Bo"));
    ASSERT_FALSE(bo.empty()) << "Anna's closed tab holds no place";
    Page back(server.Port, anna);
    ASSERT_TRUE(
        back.ReadUntil([](const PageState& s) { return s.Waits >= 1 || !s.Ended.empty(); }));
    EXPECT_EQ(back.State().Ended, "") << "a reload takes the session up again";
    EXPECT_EQ(StartSession(server.Port, "name=Cy").Status, 503)
        << "Anna's page and Bo's new session hold both places";
    beast::error_code ignored;
    back.Socket().close(websocket::close_code::normal, ignored);
    ASSERT_TRUE(Eventually([&] { return StartSession(server.Port, "name=Cy").Status == 303; }));
    // Two processes at most: Anna's, gone longest, made room.
    Page last(server.Port, anna);
    ASSERT_TRUE(last.ReadUntil([](const PageState& s) { return !s.Ended.empty(); }));
    EXPECT_TRUE(Contains(last.State().Ended, "its place was needed")) << last.State().Ended;
}

// The store in --data cannot be opened: the server says why and does not
// start; the file stays as it was.
// Makes the files it is given immutable (the file system refuses every
// write, also through descriptors open already) until it goes.
class Immutable {
  public:
    explicit Immutable(std::vector<std::string> paths) {
        for (const std::string& path : paths) {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                if (ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) Set.push_back(path);
            }
            if (fd >= 0) close(fd);
        }
        Ok = Set.size() == paths.size();
    }
    ~Immutable() {
        for (const std::string& path : Set) {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) close(fd);
        }
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool Ok = false;

  private:
    std::vector<std::string> Set;
};

// A session the class store cannot record would be lost to the trainee
// (their cookie names no one the store knows) and to the teacher: it does
// not start, and the page says why.  A known trainee's new session alike.
TEST(ServeTrainee, ASessionTheStoreCannotRecordDoesNotStart) {
    Server server;
    ASSERT_GT(server.Port, 0);
    const Answer first = StartSession(server.Port, Form("Anna"));
    ASSERT_EQ(first.Status, 303);
    const std::string cookie = CookieOf(first);
    const std::string wal = server.Data + "/class.sqlite-wal";
    ASSERT_TRUE(Exists(wal));
    Immutable frozen({server.Data + "/class.sqlite", wal});
    if (!frozen.Ok)
        GTEST_SKIP() << "files cannot be made immutable here (needs CAP_LINUX_IMMUTABLE)";
    const size_t before = server.Children().size();
    for (const auto& [label, cookieSent, form] :
         std::vector<std::tuple<const char*, std::string, std::string>>{
             {"a new trainee", "", Form("Ben")}, {"a known trainee", cookie, ""}}) {
        SCOPED_TRACE(label);
        const Answer answer = StartSession(server.Port, form, cookieSent);
        EXPECT_EQ(answer.Status, 500);
        EXPECT_TRUE(Contains(answer.Body, "cannot be written")) << answer.Body;
        EXPECT_TRUE(TraineeSetCookie(answer).empty()) << "no cookie for a trainee not kept";
    }
    EXPECT_LE(server.Children().size(), before) << "no session process started";
    EXPECT_TRUE(Contains(server.Log(), "the class store")) << server.Log();
}

TEST(ServeTrainee, AClassStoreThatCannotBeOpenedStopsTheStart) {
    const std::string root = Scratch();
    // A sound store with some records, to damage.
    std::string good;
    {
        std::string error;
        auto db = store::OpenClassStore(root + "/good.sqlite", error);
        ASSERT_TRUE(db) << error;
        ASSERT_TRUE(db->AddTrainee({std::string(32, 'a'), "Anna", 1}));
        for (int i = 0; i < 100; ++i) {
            store::SessionRecord s;
            s.Id = s.Directory = std::to_string(i);
            s.TraineeId = std::string(32, 'a');
            ASSERT_TRUE(db->AddSession(s));
        }
    }
    good = ReadFile(root + "/good.sqlite");
    ASSERT_GT(good.size(), 8192u);
    std::string newer = good;
    newer[60] = newer[61] = newer[62] = 0;
    newer[63] = 99;  // the header's user_version, big-endian
    const struct {
        const char* Label;
        std::string Bytes;  // of class.sqlite; empty: a directory in its place
        const char* Said;
    } cases[] = {
        {"a directory", "", "directory"},
        {"cut short", good.substr(0, good.size() / 2), "malformed"},
        {"not a database", std::string(4096, 'x'), "not a database"},
        {"a newer schema", newer, "newer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        const std::string data = Scratch();
        const std::string path = data + "/class.sqlite";
        if (c.Bytes.empty()) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        } else {
            std::ofstream(path, std::ios::binary) << c.Bytes;
        }
        Server server({}, 0, data);
        EXPECT_EQ(server.Port, 0);
        ASSERT_TRUE(WIFEXITED(server.ExitStatus)) << server.ExitStatus;
        EXPECT_EQ(WEXITSTATUS(server.ExitStatus), 1);
        const std::string log = server.Log();
        EXPECT_TRUE(Contains(log, "class store '" + path + "' cannot be opened")) << log;
        EXPECT_TRUE(Contains(log, c.Said)) << log;
        if (!c.Bytes.empty()) {
            EXPECT_EQ(ReadFile(path), c.Bytes) << "left as it was";
        }
    }
}

TEST(ServeListen, EveryInterfaceAddressIsPrintedForAnUnspecifiedOne) {
    namespace ip = boost::asio::ip;
    const std::vector<ip::address> interfaces = {
        ip::make_address("127.0.0.1"), ip::make_address("192.168.1.20"), ip::make_address("::1"),
        ip::make_address("2001:db8::5"), ip::make_address("10.0.0.7")};
    const struct {
        const char* Listen;
        std::vector<ip::address> Interfaces;
        std::vector<std::string> Urls;
    } cases[] = {
        {"0.0.0.0",
         interfaces,
         {"http://192.168.1.20:8080/", "http://10.0.0.7:8080/", "http://127.0.0.1:8080/"}},
        {"::",
         interfaces,
         {"http://192.168.1.20:8080/", "http://[2001:db8::5]:8080/", "http://10.0.0.7:8080/",
          "http://127.0.0.1:8080/", "http://[::1]:8080/"}},
        {"0.0.0.0", {}, {"http://127.0.0.1:8080/"}},
        {"192.168.1.20", interfaces, {"http://192.168.1.20:8080/"}},
        {"::1", interfaces, {"http://[::1]:8080/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Listen);
        const auto urls = serve::ListenUrls(ip::make_address(c.Listen), 8080, c.Interfaces);
        EXPECT_EQ(urls, c.Urls);
        for (const std::string& url : urls) {
            EXPECT_FALSE(Contains(url, "0.0.0.0"));
            EXPECT_FALSE(Contains(url, "[::]"));
        }
    }
}

}  // namespace
