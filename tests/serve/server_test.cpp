// korvelan-serve as a trainee's browser and a hostile one see it: sessions
// that run the program and end alone, confinement to the session
// directory, the limits, the headers, and the ways the server ends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/picture_io.h"
#include "host/presenter.h"
#include "serve_client.h"

namespace {

using namespace serve_client;

// Starts real server processes on a free loopback port and checks them from outside: by HTTP
// answers, by the messages a WebSocket page reads, by the files under the data directory and by
// the process table. A typical test takes a cookie from NewSession, opens a Page with it, reads
// until the program waits for a key, and then types. That first read matters, because Type takes a
// rise in the count of waits as the answer to a key. The Server object stops its process and
// removes its directory when the test ends, so files must be looked at before then.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A new session, started as the page starts one: its cookie.
std::string NewSession(const Server& server) {
    const Answer answer = StartSession(server.Port);
    EXPECT_EQ(answer.Status, 303);
    return CookieOf(answer);
}

TEST(ServeHttp, EveryAnswerIsGuardedAndNothingIsListed) {
    Server server;
    ASSERT_GT(server.Port, 0);
    const std::string cookie = NewSession(server);
    const struct {
        const char* Name;
        http::verb Verb;
        std::string Target;
        int Status;
    } cases[] = {
        {"the page", http::verb::get, "/", 200},
        {"the script", http::verb::get, "/korvelan.js", 200},
        {"the style", http::verb::get, "/korvelan.css", 200},
        {"the script's wire module", http::verb::get, "/wire.js", 200},
        {"the script's screen module", http::verb::get, "/screen.js", 200},
        {"the script's key module", http::verb::get, "/keys.js", 200},
        {"the script's files module", http::verb::get, "/files.js", 200},
        {"the trainee's files", http::verb::get, "/files.json", 200},
        {"no module it does not import", http::verb::get, "/package.json", 404},
        {"no other file of the page", http::verb::get, "/index.html", 404},
        {"no listing of the files", http::verb::get, "/files/", 404},
        {"no listing of the page's directory", http::verb::get, "/web/", 404},
        {"no way up", http::verb::get, "/files/../../etc/passwd", 404},
        {"no way up, escaped", http::verb::get, "/files/%2e%2e%2fserve.log", 404},
        {"no hidden files", http::verb::get, "/files/.print", 404},
        {"no other session's files", http::verb::get, "/files/KORVELAN.out", 404},
        {"a new session only from our own page", http::verb::post, "/new", 403},
        {"leaving only from our own page", http::verb::post, "/leave", 403},
        {"nothing else", http::verb::delete_, "/", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Answer answer = Request(server.Port, c.Verb, c.Target, {{"Cookie", cookie}});
        EXPECT_EQ(answer.Status, c.Status);
        EXPECT_EQ(answer.Header("x-content-type-options"), "nosniff");
        // Under nosniff a browser runs a module only as exactly this type.
        if (c.Status == 200 && c.Target.ends_with(".js")) {
            EXPECT_EQ(answer.Header("content-type"), "text/javascript; charset=utf-8");
        }
        EXPECT_TRUE(Contains(answer.Header("content-security-policy"), "default-src 'none'"));
        EXPECT_TRUE(Contains(answer.Header("content-security-policy"), "script-src 'self'"));
    }
    const Answer fresh = StartSession(server.Port);
    const std::string setCookie = fresh.Header("set-cookie");
    EXPECT_TRUE(Contains(setCookie, "HttpOnly")) << setCookie;
    EXPECT_TRUE(Contains(setCookie, "SameSite=Strict")) << setCookie;
    EXPECT_EQ(IdOf(CookieOf(fresh)).size(), 32u);
    EXPECT_NE(CookieOf(fresh), cookie);
}

TEST(ServeSession, AWholeSessionRunsAsKorvelanRunsIt) {
    Server server;
    const std::string cookie = NewSession(server);
    Page page(server.Port, cookie);
    ASSERT_TRUE(page.Open()) << page.Error();
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    EXPECT_TRUE(Contains(page.State().ScreenText, "KorVelan Simulator"));
    ASSERT_TRUE(page.Type(Dialogue()));
    EXPECT_TRUE(Contains(page.State().ScreenText, "choice -->"));
    ASSERT_TRUE(page.Type("s50\r"));
    ASSERT_TRUE(page.Type("kkkkk"));  // results, histograms, into graphics
    EXPECT_TRUE(page.State().Graphics);
    EXPECT_TRUE(Contains(page.State().ScreenText, "Chart of Sample and True Nonconformance Rates"));
    ASSERT_TRUE(page.Type("kkkkx"));
    EXPECT_TRUE(Contains(page.State().Ended, "The program has ended.")) << page.State().Ended;
    EXPECT_TRUE(Contains(page.State().Ended, "KORVELAN.out")) << "the exit reminder";
    EXPECT_EQ(page.State().Malformed, 0u);
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return !s.Files.empty(); }));
    EXPECT_EQ(page.State().Files, std::vector<std::string>{"KORVELAN.out"});
    const Answer report = Get(server.Port, "/files/KORVELAN.out", cookie);
    EXPECT_EQ(report.Status, 200);
    EXPECT_TRUE(Contains(report.Body, "Sampling Strategy Simulator"));
    EXPECT_EQ(report.Body, ReadFile(server.Data + "/" + IdOf(cookie) + "/KORVELAN.out"));
    // The files stay after the end; the page offers a new session.
    EXPECT_EQ(Get(server.Port, "/", cookie).Status, 200);
    EXPECT_EQ(
        Request(server.Port, http::verb::post, "/new",
                {{"Cookie", cookie}, {"Origin", "http://127.0.0.1:" + std::to_string(server.Port)}})
            .Status,
        303);
}

// Each chart as the page gets it, inflated and unpacked, is the picture the
// program's own screenshot of that screen holds, pixel for pixel.
TEST(ServeSession, ChartsReachThePageAsTheProgramShowsThem) {
    Server server;
    const std::string cookie = NewSession(server);
    Page page(server.Port, cookie);
    ASSERT_TRUE(page.Open()) << page.Error();
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    ASSERT_TRUE(page.Type(Dialogue() + "s50\r"));
    const std::string dir = server.Data + "/" + IdOf(cookie) + "/";
    int charts = 0;
    for (int key = 0; key < 9 && page.State().Ended.empty(); ++key) {
        ASSERT_TRUE(page.Type("k"));
        if (!page.State().Graphics) continue;
        SCOPED_TRACE(page.State().ScreenText);
        ++charts;
        char name[32];
        std::snprintf(name, sizeof name, "korvelan-%03d.png", charts);
        ASSERT_TRUE(page.SendWords({host::kScreenshotKey}));
        ASSERT_TRUE(page.ReadUntil([&](const PageState& s) {
            return std::find(s.Files.begin(), s.Files.end(), name) != s.Files.end();
        })) << page.Error();
        FramePicture frame;
        ASSERT_TRUE(DecodeFrame(page.State().Frame, frame));
        picture_io::RgbImage shot;
        ASSERT_TRUE(picture_io::ReadPng(dir + name, shot));
        ASSERT_EQ(frame.Width, shot.width);
        ASSERT_EQ(frame.Height, shot.height);
        std::string rgb;
        for (uint8_t pixel : frame.Pixels) rgb += frame.Palette.substr(pixel * 3u, 3);
        EXPECT_TRUE(rgb == std::string(shot.rgb.begin(), shot.rgb.end()));
    }
    EXPECT_EQ(charts, 3);
    EXPECT_EQ(page.State().Malformed, 0u);
}

// F12 changes no screen and the program goes on waiting: the screenshot
// must still reach the page's file list at once, not with the next screen.
TEST(ServeSession, AScreenshotIsListedWhileTheProgramStillWaits) {
    Server server;
    const std::string cookie = NewSession(server);
    Page page(server.Port, cookie);
    ASSERT_TRUE(page.Open()) << page.Error();
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    const uint32_t waits = page.State().Waits;
    // SendWords and not Type: Type would wait for the count of waits to rise, and this key does
    // not raise it.
    ASSERT_TRUE(page.SendWords({host::kScreenshotKey}));
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) {
        // The length test comes first because substr(size - 4) would wrap round for a shorter name
        // and throw.
        for (const std::string& name : s.Files)
            if (name.size() > 4 && name.substr(name.size() - 4) == ".png") return true;
        return false;
    })) << page.Error();
    EXPECT_EQ(page.State().Waits, waits) << "the program still waits on the same screen";
}

// Every regular file of the session is listed and fetched, whatever its
// name: the page writes it percent-encoded in the URL, as text on screen.
TEST(ServeSession, FilesOfAnyNameAreListedAndServed) {
    Server server;
    const std::string cookie = NewSession(server);
    const std::string directory = server.Data + "/" + IdOf(cookie);
    const struct {
        std::string Name, Url;
    } files[] = {
        {"\"><b>x.out", "%22%3E%3Cb%3Ex.out"},
        {"run#1.out", "run%231.out"},
        {"a b?.out", "a%20b%3F.out"},
        {"caf\xC3\xA9.out", "caf%C3%A9.out"},
    };
    for (const auto& f : files) std::ofstream(directory + "/" + f.Name) << "report " << f.Name;
    Page page(server.Port, cookie);
    ASSERT_TRUE(page.Open()) << page.Error();
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    ASSERT_TRUE(page.SendWords({host::kScreenshotKey}));  // the list is made again
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Files.size() >= 5; }))
        << page.Error();
    for (const auto& f : files) {
        SCOPED_TRACE(f.Url);
        EXPECT_NE(std::find(page.State().Files.begin(), page.State().Files.end(), f.Name),
                  page.State().Files.end());
        const Answer answer = Get(server.Port, "/files/" + f.Url, cookie);
        EXPECT_EQ(answer.Status, 200);
        EXPECT_EQ(answer.Body, "report " + f.Name);
        EXPECT_TRUE(Contains(answer.Header("content-disposition"), "filename*=UTF-8''" + f.Url))
            << answer.Header("content-disposition");
    }
}

TEST(ServeSafety, ReportNamesAndPlantedLinksStayInTheSessionDirectory) {
    Server server;
    // Nothing of this may appear outside the session's directory.
    const std::string outside = server.Root + "/target.out";
    for (const char* path : {"/.out", "/kvz.out", "/etc/kv.out"})
        ASSERT_FALSE(Exists(path)) << path << " is there already";
    // The program makes a name of at most 8 characters up to the first
    // dot, plus ".out"; what is left of a path must still stay inside.
    const struct {
        const char* Name;
        std::string Typed;     // the report name (at most 9 characters)
        bool PlantLink;        // typed name + ".out" is a link to `outside`
        std::string Inside;    // where the report lands in the directory
        std::string NotThere;  // must not exist afterwards
    } cases[] = {
        {"slash dot dot", "/../y.out", false, ".out", "/.out"},
        {"dot dot twice", "../../x", false, "KORVELAN.out", server.Root + "/x.out"},
        {"absolute", "/kvz", false, "kvz.out", "/kvz.out"},
        {"absolute into a system directory", "/etc/kv", false, "korvelan.out", "/etc/kv.out"},
        {"a link planted in the directory", "p", true, "korvelan.out", outside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string cookie = NewSession(server);
        const std::string directory = server.Data + "/" + IdOf(cookie);
        if (c.PlantLink) {
            ASSERT_EQ(symlink(outside.c_str(), (directory + "/" + c.Typed + ".out").c_str()), 0);
        }
        Page page(server.Port, cookie);
        ASSERT_TRUE(page.Open()) << page.Error();
        ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
        ASSERT_TRUE(page.Type(Dialogue(c.Typed) + "x"));
        EXPECT_TRUE(Contains(page.State().Ended, "The program has ended."));
        EXPECT_TRUE(Exists(directory + "/" + c.Inside));
        EXPECT_FALSE(Exists(c.NotThere));
    }
    EXPECT_FALSE(Exists(outside));
}

TEST(ServeSafety, TheProgramInABrowserNeverPrintsToACommand) {
    const std::string directory = Scratch();
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open((directory + "/err.txt").c_str(), O_WRONLY | O_CREAT, 0644);
        dup2(err, 2);
        execl(KORVELAN_BINARY, "korvelan", "--web-fd", "3", "--lpt1", "|touch printed", nullptr);
        // 127 marks a failed exec, so it cannot be mistaken for the 2 with which the program
        // refuses its arguments.
        _exit(127);
    }
    const int status = WaitFor(pid, 20);
    // WaitFor gives -1 when the child did not end in time. WIFEXITED is false for that value, so a
    // hang fails here and the exit status is not read from it.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_TRUE(Contains(ReadFile(directory + "/err.txt"), "--lpt1 as a file only"));
}

TEST(ServeLimits, MoreSessionsThanPlacesGetTheClassIsFull) {
    Server server({"--max-sessions", "2"});
    const std::string first = NewSession(server);
    NewSession(server);
    const Answer full = StartSession(server.Port);
    EXPECT_EQ(full.Status, 503);
    EXPECT_TRUE(Contains(full.Body, "the class is full"));
    EXPECT_EQ(Get(server.Port, "/").Status, 503) << "the start page says so at once";
    EXPECT_EQ(Get(server.Port, "/korvelan.css").Status, 200) << "the page's files still come";
    // A session that ends frees its place.
    Page page(server.Port, first);
    ASSERT_TRUE(page.Open());
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    ASSERT_TRUE(page.Type(Dialogue() + "x"));
    EXPECT_TRUE(Eventually([&] { return StartSession(server.Port).Status == 303; }));
}

// A session started whose page never connects (a script that posts and
// leaves) holds the place only until the unclaimed limit.
TEST(ServeLimits, ASessionNoPageConnectsToGivesItsPlaceBack) {
    Server server({"--max-sessions", "1", "--unclaimed-seconds", "2", "--check-seconds", "1"});
    EXPECT_EQ(StartSession(server.Port).Status, 303);
    EXPECT_EQ(StartSession(server.Port).Status, 503);
    // 2 s and one check of 1 s at the most, and the process's end.
    EXPECT_TRUE(Eventually([&] { return StartSession(server.Port).Status == 303; }, 8))
        << "the unclaimed session still holds the only place";
}

// Fetching "/" starts nothing: a prefetch, a link preview or a scanner
// costs no place, whatever the method.
TEST(ServeLimits, RequestsForThePageStartNoSession) {
    Server server({"--max-sessions", "1"});
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Request(server.Port, http::verb::head, "/").Status, 200);
        const Answer page = Get(server.Port, "/");
        EXPECT_EQ(page.Status, 200);
        EXPECT_EQ(page.Header("set-cookie"), "");
        EXPECT_TRUE(Contains(page.Body, "action=\"/new\"")) << page.Body;
    }
    EXPECT_EQ(server.Children().size(), 0u);
    EXPECT_EQ(StartSession(server.Port).Status, 303) << "the only place is still free";
}

// A page that leaves holds its session only for --gone-minutes; a reload
// within that time takes the same session up again.
TEST(ServeLimits, ASessionWhosePageIsGoneEnds) {
    // Both at once, a server each, so that the checks are waited for once.
    struct Class {
        bool Quick;
        std::unique_ptr<Server> Host;
        std::string Cookie;
    };
    std::vector<Class> classes;
    for (const bool quick : {false, true}) {
        classes.push_back({quick,
                           std::make_unique<Server>(std::vector<std::string>{
                               "--gone-minutes", quick ? "0" : "5", "--check-seconds", "1"}),
                           ""});
        classes.back().Cookie = NewSession(*classes.back().Host);
    }
    for (const Class& c : classes) {
        Page page(c.Host->Port, c.Cookie);
        ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    }
    sleep(3);  // the pages have gone; two checks have passed
    for (const Class& c : classes) {
        SCOPED_TRACE(c.Quick ? "gone at once" : "gone for five minutes");
        Page reload(c.Host->Port, c.Cookie);
        ASSERT_TRUE(reload.Open()) << reload.Error();
        ASSERT_TRUE(
            reload.ReadUntil([](const PageState& s) { return s.Waits >= 1 || !s.Ended.empty(); }));
        if (c.Quick) {
            ASSERT_TRUE(reload.ReadUntil([](const PageState& s) { return !s.Ended.empty(); }));
            EXPECT_TRUE(Contains(reload.State().Ended, "page was gone")) << reload.State().Ended;
            EXPECT_TRUE(Exists(c.Host->Data + "/" + IdOf(c.Cookie))) << "its files stay";
        } else {
            EXPECT_EQ(reload.State().Ended, "");
            ASSERT_TRUE(reload.Type(Dialogue()));
            EXPECT_TRUE(Contains(reload.State().ScreenText, "choice -->"));
        }
    }
}

// Past ten classes' worth of ended sessions the server forgets the ones
// that started first, whatever their ids.
TEST(ServeLimits, EndedSessionsAreForgottenOldestFirst) {
    Server server({"--max-sessions", "2"});
    std::vector<std::string> cookies;
    for (int i = 0; i < 24; ++i) {
        // Each new one ends the one before, as a browser's new session does.
        const Answer next = StartSession(server.Port, "", cookies.empty() ? "" : cookies.back());
        ASSERT_EQ(next.Status, 303) << i;
        if (!cookies.empty()) {
            Page old(server.Port, cookies.back());
            ASSERT_TRUE(old.ReadUntil([](const PageState& s) { return !s.Ended.empty(); })) << i;
        }
        cookies.push_back(CookieOf(next));
    }
    // Ten classes of two: the twenty newest, and the one started last.  A
    // page whose session is remembered shows its end; one whose session
    // has been forgotten shows the trainee's newest, which still runs.
    const size_t kept = 21;
    auto known = [&](const std::string& cookie) {
        Page page(server.Port, cookie);
        return page.ReadUntil([](const PageState& s) {
            return s.Waits >= 1 || !s.Ended.empty();
        }) && !page.State().Ended.empty();
    };
    for (size_t i = 0; i + 1 < cookies.size(); ++i)
        EXPECT_EQ(known(cookies[i]), i >= cookies.size() - kept) << "session " << i;
}

TEST(ServeLimits, TheTokenFileGuardsNewSessions) {
    const std::string tokenFile = Scratch() + "/token";
    std::ofstream(tokenFile) << "class-of-2026\n";
    Server server({"--token-file", tokenFile});
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.Port);
    const Answer form = Get(server.Port, "/");
    EXPECT_EQ(form.Status, 200);
    EXPECT_TRUE(Contains(form.Body, "name=\"token\""));
    EXPECT_TRUE(Contains(form.Body, "name=\"name\""));
    EXPECT_FALSE(Contains(form.Body, "not the class token")) << "nothing was tried yet";
    EXPECT_EQ(form.Header("set-cookie"), "");
    const struct {
        const char* Name;
        std::string Body;
        int Status;
        bool Wrong;  // the page says the token is wrong
    } cases[] = {
        {"no token", "name=Anna", 403, false},
        {"an empty token", "name=Anna&token=", 403, false},
        {"a wrong token", "name=Anna&token=class-of-2025", 403, true},
        {"a token one longer", "name=Anna&token=class-of-20266", 403, true},
        {"the token", "name=Anna&token=class-of-2026", 303, false},
        {"the token, escaped", "name=Anna&token=class%2Dof%2D2026", 303, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Answer answer = Request(
            server.Port, http::verb::post, "/new",
            {{"Origin", origin}, {"Content-Type", "application/x-www-form-urlencoded"}}, c.Body);
        EXPECT_EQ(answer.Status, c.Status);
        EXPECT_EQ(Contains(answer.Body, "That is not the class token."), c.Wrong) << answer.Body;
        EXPECT_EQ(!CookieOf(answer).empty(), c.Status == 303);
        if (c.Status == 303) {
            Page page(server.Port, CookieOf(answer));
            EXPECT_TRUE(page.Open()) << page.Error();
            // "Start a new session" from the ended page sends no token: the
            // trainee has shown it once.
            const Answer again = StartSession(server.Port, "", CookieOf(answer));
            EXPECT_EQ(again.Status, 303) << again.Body;
        }
    }
}

TEST(ServeHostile, PagesOfOtherOriginsOrWithoutASessionAreRefused) {
    Server server;
    const std::string cookie = NewSession(server);
    const struct {
        const char* Name;
        // An empty Origin stands for the page's own and "-" for none, as Page reads them. The last
        // two rows therefore send a correct origin and must fail on the cookie.
        std::string Cookie, Origin;
    } cases[] = {
        {"another site", cookie, "http://evil.example"},
        {"a look-alike port", cookie, "http://127.0.0.1:1"},
        {"no origin at all", cookie, "-"},
        {"no session", "", ""},
        {"a made-up session", "korvelan-session=0123456789abcdef0123456789abcdef", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A refused handshake throws inside the constructor, which catches it and leaves the page
        // closed, so Open can be asked afterwards.
        Page page(server.Port, c.Cookie, c.Origin);
        EXPECT_FALSE(page.Open());
    }
    // The same cookie with the right origin still opens, which shows that the refusals above were
    // not due to a dead session and did not use it up.
    Page own(server.Port, cookie);
    EXPECT_TRUE(own.Open()) << own.Error();
}

TEST(ServeHostile, MalformedAndHugeFramesCloseOnlyTheirOwnPage) {
    Server server;
    const std::string a = NewSession(server), b = NewSession(server);
    Page pageA(server.Port, a);
    ASSERT_TRUE(pageA.Open());
    ASSERT_TRUE(pageA.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));

    const struct {
        const char* Name;
        std::function<void(websocket::stream<tcp::socket>&)> Attack;
    } attacks[] = {
        {"bytes that are no frame",
         [](websocket::stream<tcp::socket>& ws) {
             const std::string junk(4096, '\xFF');
             asio::write(ws.next_layer(), asio::buffer(junk));
         }},
        {"a 10 MB frame",
         [](websocket::stream<tcp::socket>& ws) {
             const std::string huge(10 << 20, 'k');
             ws.write(asio::buffer(huge));
         }},
        {"a text frame",
         [](websocket::stream<tcp::socket>& ws) {
             ws.text(true);
             ws.write(asio::buffer(std::string("hello")));
         }},
        {"half a key word",
         [](websocket::stream<tcp::socket>& ws) { ws.write(asio::buffer(std::string("k"))); }},
    };
    for (const auto& attack : attacks) {
        SCOPED_TRACE(attack.Name);
        Page hostile(server.Port, b);
        ASSERT_TRUE(hostile.Open()) << hostile.Error();
        try {
            attack.Attack(hostile.Socket());
        } catch (const std::exception&) {
            // The server may close before the whole frame is sent.
        }
        // The server closes that page ...
        EXPECT_FALSE(hostile.ReadUntil([](const PageState&) { return false; }));
        // ... and the other session goes on.
        ASSERT_TRUE(pageA.Type(" "));
        pageA.Type(std::string(1, '\x08'));
    }
    EXPECT_EQ(Get(server.Port, "/korvelan.js").Status, 200);
    // Each hostile page's fault is in the log, once.
    const std::string log = server.Log();
    size_t said = 0;
    for (size_t at = log.find("(session " + IdOf(b).substr(0, 8) + ")"); at != std::string::npos;
         at = log.find("(session " + IdOf(b).substr(0, 8) + ")", at + 1))
        ++said;
    EXPECT_EQ(said, 4u) << log;
}

TEST(ServeHttp, HeadAnswersCarryNoBody) {
    Server server;
    const std::string cookie = NewSession(server);
    const std::string report = server.Data + "/" + IdOf(cookie) + "/run#1.out";
    std::ofstream(report) << "a report";
    for (const std::string target : {"/korvelan.css", "/", "/nothing", "/files/run%231.out"}) {
        SCOPED_TRACE(target);
        // Raw bytes: a client that reads a body after HEAD would hide one.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(server.Port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const std::string request = "HEAD " + target +
                                    " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port) +
                                    "\r\nCookie: " + cookie + "\r\nConnection: close\r\n\r\n";
        ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
        timeval limit{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string answer;
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            answer.append(buffer, static_cast<size_t>(n));
        close(fd);
        const size_t end = answer.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos) << answer;
        EXPECT_EQ(answer.size(), end + 4) << "bytes after the head: " << answer.substr(end + 4);
        EXPECT_TRUE(Contains(answer, "Content-Length: ")) << answer;
    }
    EXPECT_TRUE(
        Contains(Request(server.Port, http::verb::head, "/files/run%231.out", {{"Cookie", cookie}})
                     .Header("content-length"),
                 "8"));
}

// A page of another site whose name points at the server (DNS rebinding)
// names that site in Host and Origin alike: only our own names are served.
TEST(ServeHostile, OnlyTheServersOwnHostNamesAreAnswered) {
    Server server({"--host", "class.example"});
    const std::string cookie = NewSession(server);
    const std::string port = std::to_string(server.Port);
    const struct {
        const char* Name;
        std::string Host;
        int Status;
    } cases[] = {
        {"its address", "127.0.0.1:" + port, 200},
        {"localhost for a loopback address", "localhost:" + port, 200},
        {"in capitals", "LOCALHOST:" + port, 200},
        {"a --host name through a proxy", "class.example", 200},
        {"a --host name with the proxy's port", "class.example:443", 200},
        {"another site", "evil.example:" + port, 421},
        {"its address, another port", "127.0.0.1:1", 421},
        {"a look-alike", "class.example.evil.example", 421},
        {"garbage", "127.0.0.1:" + port + "/x", 421},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Request(server.Port, http::verb::get, "/", {{"Host", c.Host}, {"Cookie", cookie}})
                      .Status,
                  c.Status);
    }
    // The WebSocket with a valid cookie, Host and Origin of the other site.
    asio::io_context io;
    websocket::stream<tcp::socket> ws(io);
    ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                          static_cast<unsigned short>(server.Port)));
    LimitSocket(ws.next_layer());
    ws.set_option(websocket::stream_base::decorator([&](websocket::request_type& r) {
        r.set(http::field::cookie, cookie);
        r.set(http::field::origin, "http://evil.example:" + port);
    }));
    beast::error_code ec;
    websocket::response_type answer;
    ws.handshake(answer, "evil.example:" + port, "/ws", ec);
    EXPECT_TRUE(ec);
    EXPECT_EQ(answer.result_int(), 421u);
}

// Wrong tokens are limited per address, so the token cannot be guessed
// at speed; another address is not held back.
TEST(ServeHostile, TokenGuessesAreLimitedPerAddress) {
    const std::string tokenFile = Scratch() + "/token";
    std::ofstream(tokenFile) << "class-of-2026\n";
    Server server({"--token-file", tokenFile, "--token-tries", "3"});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(StartSession(server.Port, "token=guess-" + std::to_string(i)).Status, 403);
    const Answer held = StartSession(server.Port, "token=class-of-2026");
    EXPECT_EQ(held.Status, 429) << "even the right token waits now";
    EXPECT_EQ(CookieOf(held), "");
    EXPECT_TRUE(Contains(held.Body, "Wait a minute"));
    const Answer other =
        Request(server.Port, http::verb::post, "/new", {{"Origin", OriginOf(server.Port)}},
                "token=class-of-2026&name=Anna", "127.0.0.2");
    EXPECT_EQ(other.Status, 303);
}

// Connections that send half a request: each client holds at most its
// share, briefly, and a newcomer still gets in.
TEST(ServeHostile, HalfRequestsFromAFewClientsLockNoOneOut) {
    Server server({"--max-sessions", "1"});  // 68 places, 8 of them kept for newcomers
    std::vector<int> sockets;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
        for (int i = 0; i < 40; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_GE(fd, 0);
            sockaddr_in source{};
            source.sin_family = AF_INET;
            inet_pton(AF_INET, from, &source.sin_addr);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(server.Port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
                connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                close(fd);
                continue;
            }
            const std::string half = "GET / HTTP/1.1\r\nHo";
            (void)!write(fd, half.data(), half.size());
            sockets.push_back(fd);
        }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Get(server.Port, "/korvelan.css").Status, 200);
    EXPECT_EQ(StartSession(server.Port).Status, 303);
    // A head that does not come whole ends within its short deadline.
    pollfd first{sockets.front(), POLLIN, 0};
    ASSERT_EQ(poll(&first, 1, 10000), 1);
    char byte;
    EXPECT_LE(read(sockets.front(), &byte, 1), 0) << "closed, not answered";
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GT(waited, std::chrono::seconds(3)) << "half a head is no fault by itself";
    EXPECT_LT(waited, std::chrono::seconds(8));
    for (int fd : sockets) close(fd);
}

// At the descriptor limit a connection waits in the kernel's queue: the
// server tries again later instead of at once, for ever.
TEST(ServeHostile, AtTheDescriptorLimitAcceptBacksOff) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own checks need descriptors (a pipe to probe memory):
    // out of them they report faults that are not there.
    GTEST_SKIP() << "not under the sanitizers";
#endif
    Server server({}, 40);
    ASSERT_GT(server.Port, 0) << server.Log();
    std::vector<int> sockets;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.Port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 60; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            sockets.push_back(fd);
        else
            close(fd);
    }
    auto cpu = [&] {
        const std::string stat = ReadFile("/proc/" + std::to_string(server.Pid) + "/stat");
        unsigned long user = 0, system = 0;
        std::sscanf(stat.c_str() + stat.rfind(')') + 2,
                    "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system);
        return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    };
    sleep(1);  // the connections it could take have been taken
    const double before = cpu();
    sleep(2);
    EXPECT_LT(cpu() - before, 0.5) << "seconds of processor time in two seconds";
    EXPECT_TRUE(Contains(server.Log(), "cannot take a connection")) << server.Log();
    for (int fd : sockets) close(fd);
    EXPECT_TRUE(Eventually([&] { return Get(server.Port, "/korvelan.css").Status == 200; }))
        << server.Log();
    const std::string log = server.Log();
    EXPECT_EQ(log.find("cannot take a connection"), log.rfind("cannot take a connection"))
        << "said once for the run of failures: " << log;
}

TEST(ServeStart, PageFilesThatAreNoRegularFilesFailAtOnce) {
    const std::string web = Scratch();
    for (const char* name : {"korvelan.js", "korvelan.css"}) std::ofstream(web + "/" + name) << "x";
    ASSERT_EQ(mkfifo((web + "/index.html").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    Server server({"--web", web});
    EXPECT_TRUE(WIFEXITED(server.ExitStatus)) << "a FIFO nobody writes hung the start";
    EXPECT_EQ(WEXITSTATUS(server.ExitStatus), 1);
    EXPECT_TRUE(Contains(server.Log(), "not a regular file")) << server.Log();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ServeHostile, AThousandConnectionsPastTheLimitCostTheOthersNothing) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_max < 1200) GTEST_SKIP() << "the descriptor limit is below 1200";
    // Raises the soft limit to the hard one. This must come before the Server is made, as the
    // forked process inherits the limits in force at that moment.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    Server server({"--max-sessions", "1"});
    const std::string cookie = NewSession(server);
    Page page(server.Port, cookie);
    ASSERT_TRUE(page.Open());
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));

    // Half-open, slow and silent connections, far more than the limit:
    // each sends half a request line, or nothing.
    std::vector<int> sockets;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.Port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 1000; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        // A connection that fails is dropped and the loop goes on; the count after the loop makes
        // sure that enough of them were made.
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            continue;
        }
        // These 25 bytes are a request line and a Host field without the blank line that ends a
        // header, so the server is left waiting for the rest. Odd-numbered connections stay
        // silent.
        if (i % 2 == 0) (void)!write(fd, "GET / HTTP/1.1\r\nHost: x\r\n", 25);
        sockets.push_back(fd);
    }
    EXPECT_GT(sockets.size(), 900u);
    // The trainee types on; a new request is answered.
    ASSERT_TRUE(page.Type(Dialogue()));
    EXPECT_TRUE(Contains(page.State().ScreenText, "choice -->"));
    for (int fd : sockets) close(fd);
    // The server needs a moment to notice the closed sockets, so the request is repeated; one that
    // gets no answer has status 0 and counts as a further try.
    EXPECT_TRUE(Eventually([&] { return Get(server.Port, "/korvelan.css").Status == 200; }));
    // One child is the trainee's session: none of the thousand connections may have started
    // another.
    EXPECT_EQ(server.Children().size(), 1u);
}

TEST(ServeSessions, FortySessionsWithTheirPagesAllStart) {
    // The server then holds more descriptors than one session may open.
    Server server;
    std::vector<std::unique_ptr<Page>> pages;
    for (int i = 0; i < 40; ++i) {
        pages.push_back(std::make_unique<Page>(server.Port, NewSession(server)));
        ASSERT_TRUE(pages.back()->Open()) << i;
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        ASSERT_TRUE(pages[i]->ReadUntil(
            [](const PageState& s) { return s.Waits >= 1 || !s.Ended.empty(); }));
        EXPECT_EQ(pages[i]->State().Ended, "") << "session " << i;
    }
    EXPECT_EQ(server.Children().size(), 40u);
}

TEST(ServeSessions, ASessionKilledOutrightEndsAloneAndSaysSo) {
    Server server;
    const std::string a = NewSession(server), b = NewSession(server);
    Page pageA(server.Port, a), pageB(server.Port, b);
    ASSERT_TRUE(pageA.Open());
    ASSERT_TRUE(pageB.Open());
    for (Page* page : {&pageA, &pageB})
        ASSERT_TRUE(page->ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    const pid_t victim = server.SessionProcess(IdOf(a));
    ASSERT_GT(victim, 0);
    ASSERT_EQ(kill(victim, SIGKILL), 0);
    ASSERT_TRUE(pageA.ReadUntil([](const PageState& s) { return !s.Ended.empty(); }));
    EXPECT_TRUE(Contains(pageA.State().Ended, "ended unexpectedly (signal 9"))
        << pageA.State().Ended;
    ASSERT_TRUE(pageB.Type(Dialogue()));
    EXPECT_TRUE(Contains(pageB.State().ScreenText, "choice -->"));
    EXPECT_EQ(server.Children().size(), 1u);
    // Its page offers a new session, which starts.
    EXPECT_EQ(
        Request(server.Port, http::verb::post, "/new",
                {{"Cookie", a}, {"Origin", "http://127.0.0.1:" + std::to_string(server.Port)}})
            .Status,
        303);
}

TEST(ServeLimits, ASessionThatFillsItsDirectoryEndsAlone) {
    // 40 files in place of the 400 a session may have: the same bound.
    Server server({"--session-files", "40"});
    const std::string a = NewSession(server), b = NewSession(server);
    Page page(server.Port, a), other(server.Port, b);
    ASSERT_TRUE(page.Open());
    ASSERT_TRUE(other.Open());
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    // F12 saves a screenshot each time: past 40 files the session stops.
    for (int batch = 0; batch < 20 && page.State().Ended.empty(); ++batch) {
        const size_t before = page.State().Files.size();
        ASSERT_TRUE(page.SendWords(std::vector<uint16_t>(10, 0x8600)));
        ASSERT_TRUE(page.ReadUntil([&](const PageState& s) {
            return s.Files.size() >= before + 10 || !s.Ended.empty();
        })) << page.Error()
            << " with " << page.State().Files.size() << " files listed";
    }
    EXPECT_TRUE(Contains(page.State().Ended, "filled its space (64 MB or 40 files)"))
        << page.State().Ended;
    // At most the batch on its way when the limit was reached.
    EXPECT_LE(page.State().Files.size(), 50u);
    ASSERT_TRUE(other.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    ASSERT_TRUE(other.Type(Dialogue()));
    EXPECT_TRUE(Contains(other.State().ScreenText, "choice -->"));
}

// Two sessions in the middle of a run's results, each with a report open.
struct BusyClass {
    // Declared first, so the server is running before the constructor's body uses it and is
    // stopped after the other members are gone.
    Server Host;
    std::vector<std::string> Cookies;
    std::vector<pid_t> Processes;
    BusyClass() {
        for (int i = 0; i < 2; ++i) {
            Cookies.push_back(NewSession(Host));
            Page page(Host.Port, Cookies.back());
            // EXPECT because ASSERT cannot be used in a constructor. The page closes at the end of
            // each round, but its session must go on without it for the tests below.
            EXPECT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
            EXPECT_TRUE(page.Type(Dialogue() + "s50\r"));
            // Looked up while the server lives: SessionProcess searches the server's children, and
            // a process loses that parent when the server dies.
            Processes.push_back(Host.SessionProcess(IdOf(Cookies.back())));
        }
    }
    std::string Report(int i) const {
        // Read from disk and not over HTTP, so it still works once the server has been stopped.
        return ReadFile(Host.Data + "/" + IdOf(Cookies[i]) + "/KORVELAN.out");
    }
};

TEST(ServeSignals, SigtermEndsEverySessionAsSigtermEndsKorvelan) {
    BusyClass busy;
    const int status = busy.Host.Stop(SIGTERM);
    // The server must die of the signal itself and not exit with a code. If it had to be killed
    // after the wait, Stop gives -1, which fails here too.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    for (int i = 0; i < 2; ++i) {
        // The sessions are not children of the test, so it cannot wait for them and polls instead.
        // A process that has ended but is not yet reaped still counts as present, hence the
        // retries.
        EXPECT_TRUE(Eventually([&] { return ProcessGone(busy.Processes[i]); }));
        // The run's lots were written out whole before the session ended.
        EXPECT_TRUE(Contains(busy.Report(i), "Sampling Strategy Simulator"));
        EXPECT_TRUE(Contains(busy.Report(i), "SampCost"));
    }
}

TEST(ServeSignals, AServerKilledOutrightTakesItsSessionsWithIt) {
    BusyClass busy;
    // SIGKILL cannot be caught, so the server gets no chance to stop its sessions; they have to
    // end without its help.
    busy.Host.Stop(SIGKILL);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(Eventually([&] { return ProcessGone(busy.Processes[i]); }))
            << "session " << i << " outlived its server";
        EXPECT_TRUE(Contains(busy.Report(i), "SampCost"));
    }
    // Nothing was written outside the data directory.
    DIR* root = opendir(busy.Host.Root.c_str());
    ASSERT_NE(root, nullptr);
    std::vector<std::string> names;
    while (const dirent* entry = readdir(root))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(root);
    // readdir promises no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    // serve.log comes from the Server helper's redirect and data from its --data option; any other
    // visible name would have been written by the server or a session.
    EXPECT_EQ(names, (std::vector<std::string>{"data", "serve.log"}));
}

}  // namespace
