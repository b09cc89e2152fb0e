// korvelan-serve as a trainee's browser and a hostile one see it: sessions
// that run the program and end alone, confinement to the session
// directory, the limits, the headers, and the ways the server ends.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "host/presenter.h"
#include "serve_client.h"

namespace {

using namespace serve_client;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A new session: its cookie, with the program's title screen waiting.
std::string NewSession(const Server& server) {
    const Answer answer = Get(server.Port, "/");
    EXPECT_EQ(answer.Status, 200);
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
        {"no other file of the page", http::verb::get, "/index.html", 404},
        {"no listing of the files", http::verb::get, "/files/", 404},
        {"no listing of the page's directory", http::verb::get, "/web/", 404},
        {"no way up", http::verb::get, "/files/../../etc/passwd", 404},
        {"no way up, escaped", http::verb::get, "/files/%2e%2e%2fserve.log", 404},
        {"no hidden files", http::verb::get, "/files/.print", 404},
        {"no other session's files", http::verb::get, "/files/KORVELAN.out", 404},
        {"a new session only from our own page", http::verb::post, "/new", 403},
        {"nothing else", http::verb::delete_, "/", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Answer answer = Request(server.Port, c.Verb, c.Target, {{"Cookie", cookie}});
        EXPECT_EQ(answer.Status, c.Status);
        EXPECT_EQ(answer.Header("x-content-type-options"), "nosniff");
        EXPECT_TRUE(Contains(answer.Header("content-security-policy"), "default-src 'none'"));
        EXPECT_TRUE(Contains(answer.Header("content-security-policy"), "script-src 'self'"));
    }
    const Answer fresh = Get(server.Port, "/");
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

// F12 changes no screen and the program goes on waiting: the screenshot
// must still reach the page's file list at once, not with the next screen.
TEST(ServeSession, AScreenshotIsListedWhileTheProgramStillWaits) {
    Server server;
    const std::string cookie = NewSession(server);
    Page page(server.Port, cookie);
    ASSERT_TRUE(page.Open()) << page.Error();
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    const uint32_t waits = page.State().Waits;
    ASSERT_TRUE(page.SendWords({host::kScreenshotKey}));
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) {
        for (const std::string& name : s.Files)
            if (name.size() > 4 && name.substr(name.size() - 4) == ".png") return true;
        return false;
    })) << page.Error();
    EXPECT_EQ(page.State().Waits, waits) << "the program still waits on the same screen";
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
        _exit(127);
    }
    const int status = WaitFor(pid, 20);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_TRUE(Contains(ReadFile(directory + "/err.txt"), "--lpt1 as a file only"));
}

TEST(ServeLimits, MoreSessionsThanPlacesGetTheClassIsFull) {
    Server server({"--max-sessions", "2"});
    const std::string first = NewSession(server);
    NewSession(server);
    const Answer full = Get(server.Port, "/");
    EXPECT_EQ(full.Status, 503);
    EXPECT_TRUE(Contains(full.Body, "the class is full"));
    EXPECT_EQ(Get(server.Port, "/korvelan.css").Status, 200) << "the page's files still come";
    // A session that ends frees its place.
    Page page(server.Port, first);
    ASSERT_TRUE(page.Open());
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    ASSERT_TRUE(page.Type(Dialogue() + "x"));
    EXPECT_EQ(Get(server.Port, "/").Status, 200);
}

// A request that starts a session and never opens its page (a link
// preview, a scanner) holds the place only until the unclaimed limit.
TEST(ServeLimits, ASessionNoPageConnectsToGivesItsPlaceBack) {
    Server server({"--max-sessions", "1"});
    EXPECT_EQ(Get(server.Port, "/").Status, 200);
    EXPECT_EQ(Get(server.Port, "/").Status, 503);
    // 30 s and one idle check of 10 s at the most.
    int status = 503;
    for (int i = 0; i < 50 && status == 503; ++i) {
        sleep(1);
        status = Get(server.Port, "/").Status;
    }
    EXPECT_EQ(status, 200) << "the unclaimed session still holds the only place";
}

TEST(ServeLimits, TheTokenFileGuardsNewSessions) {
    const std::string tokenFile = Scratch() + "/token";
    std::ofstream(tokenFile) << "class-of-2026\n";
    Server server({"--token-file", tokenFile});
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.Port);
    const Answer form = Get(server.Port, "/");
    EXPECT_EQ(form.Status, 200);
    EXPECT_TRUE(Contains(form.Body, "name=\"token\""));
    EXPECT_EQ(form.Header("set-cookie"), "");
    const struct {
        const char* Name;
        std::string Body;
        int Status;
    } cases[] = {
        {"no token", "", 403},
        {"a wrong token", "token=class-of-2025", 403},
        {"a token one longer", "token=class-of-20266", 403},
        {"the token", "token=class-of-2026", 303},
        {"the token, escaped", "token=class%2Dof%2D2026", 303},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Answer answer = Request(
            server.Port, http::verb::post, "/new",
            {{"Origin", origin}, {"Content-Type", "application/x-www-form-urlencoded"}}, c.Body);
        EXPECT_EQ(answer.Status, c.Status);
        EXPECT_EQ(!CookieOf(answer).empty(), c.Status == 303);
        if (c.Status == 303) {
            Page page(server.Port, CookieOf(answer));
            EXPECT_TRUE(page.Open()) << page.Error();
        }
    }
}

TEST(ServeHostile, PagesOfOtherOriginsOrWithoutASessionAreRefused) {
    Server server;
    const std::string cookie = NewSession(server);
    const struct {
        const char* Name;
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
        Page page(server.Port, c.Cookie, c.Origin);
        EXPECT_FALSE(page.Open());
    }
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
}

TEST(ServeHostile, AThousandConnectionsPastTheLimitCostTheOthersNothing) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_max < 1200) GTEST_SKIP() << "the descriptor limit is below 1200";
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
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            continue;
        }
        if (i % 2 == 0) (void)!write(fd, "GET / HTTP/1.1\r\nHost: x\r\n", 25);
        sockets.push_back(fd);
    }
    EXPECT_GT(sockets.size(), 900u);
    // The trainee types on; a new request is answered.
    ASSERT_TRUE(page.Type(Dialogue()));
    EXPECT_TRUE(Contains(page.State().ScreenText, "choice -->"));
    for (int fd : sockets) close(fd);
    EXPECT_TRUE(Eventually([&] { return Get(server.Port, "/korvelan.css").Status == 200; }));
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
    Server server;
    const std::string a = NewSession(server), b = NewSession(server);
    Page page(server.Port, a), other(server.Port, b);
    ASSERT_TRUE(page.Open());
    ASSERT_TRUE(other.Open());
    ASSERT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    // F12 saves a screenshot each time: past 400 files the session stops.
    for (int batch = 0; batch < 20 && page.State().Ended.empty(); ++batch) {
        const size_t before = page.State().Files.size();
        ASSERT_TRUE(page.SendWords(std::vector<uint16_t>(50, 0x8600)));
        ASSERT_TRUE(page.ReadUntil(
            [&](const PageState& s) { return s.Files.size() >= before + 50 || !s.Ended.empty(); }));
    }
    EXPECT_TRUE(Contains(page.State().Ended, "filled its space")) << page.State().Ended;
    // At most the batch on its way when the limit was reached.
    EXPECT_LE(page.State().Files.size(), 450u);
    ASSERT_TRUE(other.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
    ASSERT_TRUE(other.Type(Dialogue()));
    EXPECT_TRUE(Contains(other.State().ScreenText, "choice -->"));
}

// Two sessions in the middle of a run's results, each with a report open.
struct BusyClass {
    Server Host;
    std::vector<std::string> Cookies;
    std::vector<pid_t> Processes;
    BusyClass() {
        for (int i = 0; i < 2; ++i) {
            Cookies.push_back(NewSession(Host));
            Page page(Host.Port, Cookies.back());
            EXPECT_TRUE(page.ReadUntil([](const PageState& s) { return s.Waits >= 1; }));
            EXPECT_TRUE(page.Type(Dialogue() + "s50\r"));
            Processes.push_back(Host.SessionProcess(IdOf(Cookies.back())));
        }
    }
    std::string Report(int i) const {
        return ReadFile(Host.Data + "/" + IdOf(Cookies[i]) + "/KORVELAN.out");
    }
};

TEST(ServeSignals, SigtermEndsEverySessionAsSigtermEndsKorvelan) {
    BusyClass busy;
    const int status = busy.Host.Stop(SIGTERM);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(Eventually([&] { return ProcessGone(busy.Processes[i]); }));
        // The run's lots were written out whole before the session ended.
        EXPECT_TRUE(Contains(busy.Report(i), "Sampling Strategy Simulator"));
        EXPECT_TRUE(Contains(busy.Report(i), "SampCost"));
    }
}

TEST(ServeSignals, AServerKilledOutrightTakesItsSessionsWithIt) {
    BusyClass busy;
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
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data", "serve.log"}));
}

}  // namespace
