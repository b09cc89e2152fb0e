// A session as the server runs it, with a stand-in child that speaks the
// pipe as a hostile one would (tests/serve/standin): what it may hold, what
// it may cost, and the server's own words for how it ended.
#include "serve/session.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>

#include "batch/mini_json.h"
#include "host/keys.h"
#include "host/web/web_wire.h"
#include "serve_client.h"

namespace {

using serve::Session;

int OpenDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    closedir(dir);
    return count;
}

class StandIn : public ::testing::Test {
  protected:
    void SetUp() override {
        Data = serve_client::Scratch();
        DataFd = open(Data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(DataFd, 0);
        ASSERT_EQ(mkdirat(DataFd, ".print", 0700), 0);
        Settings.Korvelan = KORVELAN_STANDIN_BINARY;
#ifdef KORVELAN_PRINT_BINARY
        Settings.KorvelanPrint = KORVELAN_PRINT_BINARY;
#endif
        Settings.PrintWorkDir = Data + "/.print";
        Settings.Limits.AddressSpace = 0;
        Settings.Disk = std::make_shared<serve::DiskWorker>(Io, DataFd, 1ull << 40);
        Reap();
    }
    void TearDown() override {
        for (auto& session : Sessions) session->Stop("The test ended.");
        RunUntil([&] { return Reaper.Watched() == 0; }, 10);
        Sessions.clear();
        Settings.Disk.reset();
        close(DataFd);
        std::filesystem::remove_all(Data);
    }

    void Reap() {
        Children.async_wait([this](boost::system::error_code ec, int) {
            if (ec) return;
            Reaper.ReapAll();
            Reap();
        });
    }

    // A session of the stand-in doing `mode`, with `files` put in its
    // directory first.
    std::shared_ptr<Session> Start(
        const std::string& mode,
        const std::vector<std::pair<std::string, std::string>>& files = {}) {
        const std::string id = mode + "-" + std::to_string(Sessions.size());
        EXPECT_EQ(mkdirat(DataFd, id.c_str(), 0700), 0);
        std::ofstream(Data + "/" + id + "/standin.txt") << mode << "\n";
        for (const auto& [name, content] : files)
            std::ofstream(Data + "/" + id + "/" + name, std::ios::binary) << content;
        const int dirFd = openat(DataFd, id.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        auto session = std::make_shared<Session>(Io, Reaper, Settings, id, dirFd);
        std::string error;
        EXPECT_TRUE(session->Start(error)) << error;
        Sessions.push_back(session);
        return session;
    }

    // Runs the server's loop until `done` or `seconds` have passed.
    bool RunUntil(const std::function<bool()>& done, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            Io.restart();
            Io.run_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    void RunFor(int milliseconds) {
        Io.restart();
        Io.run_for(std::chrono::milliseconds(milliseconds));
    }

    boost::asio::io_context Io;
    boost::asio::signal_set Children{Io, SIGCHLD};
    serve::ChildReaper Reaper;
    serve::SessionSettings Settings;
    std::string Data;
    int DataFd = -1;
    std::vector<std::shared_ptr<Session>> Sessions;
};

TEST_F(StandIn, ASessionHoldsNoTerminalNoOutsideDescriptorAndLetsGoOfItsOwnAtTheEnd) {
    // The disk worker holds a descriptor while it walks the data directory:
    // count with its walk done.
    Settings.Disk->MeasureDataNow();
    const int before = OpenDescriptors();
    // The server's log (its standard error) into a file for a moment.
    const std::string logPath = Data + "/server.log";
    const int saved = dup(2);
    const int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(logFd, 0);
    dup2(logFd, 2);
    close(logFd);
    auto session = Start("probe");
    const bool ended = RunUntil([&] { return session->Ended(); }, 10);
    // The log lets go of the child's output once it has read its last
    // words: on a busy machine that can come well after the end.  (One
    // more is the saved standard error.)
    const bool letGo = RunUntil([&] { return OpenDescriptors() == before + 1; }, 10);
    dup2(saved, 2);
    close(saved);
    ASSERT_TRUE(ended);
    // Its own session (so no controlling terminal), and descriptors 0 to 3
    // alone: input and output are pipes of the server's, 3 the connection.
    EXPECT_NE(session->Model().Ended.find("own-session no-tty fds: 0=pipe 1=pipe 2=pipe 3=socket"),
              std::string::npos)
        << session->Model().Ended;
    const std::string log = serve_client::ReadFile(logPath);
    EXPECT_NE(log.find("probe says"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << "control bytes reach the terminal";
    EXPECT_EQ(log.find('\x07'), std::string::npos);
    // Ended, the session keeps nothing open, yet its files can be fetched.
    EXPECT_TRUE(letGo);
    Settings.Disk->MeasureDataNow();
    EXPECT_EQ(OpenDescriptors(), before);
    const int fd = session->OpenFile("standin.txt");
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
}

TEST_F(StandIn, KeysBeyondTheBacklogAreDroppedAndTheRestArrive) {
    auto session = Start("keys");
    RunFor(50);
    // 600 keys in one message: the backlog's 512 go, the rest are lost.
    session->TypeKeys(std::string(1200, 'k'));
    ASSERT_TRUE(RunUntil([&] { return session->Model().Waits == 1024; }, 10))
        << session->Model().Waits;
    session->TypeKeys("ab");
    EXPECT_TRUE(RunUntil([&] { return session->Model().Waits == 1026; }, 10))
        << session->Model().Waits;
    session->TypeKeys("odd");  // not whole key words: none taken
    RunFor(100);
    EXPECT_EQ(session->Model().Waits, 1026u);
}

TEST_F(StandIn, TwoHundredPrintJobsPrintOneAtATimeAndTheQueueIsBounded) {
    if (Settings.KorvelanPrint.empty()) GTEST_SKIP() << "korvelan-print is not built";
    auto session =
        Start("print", {{"lpt1.prn", serve_client::ReadFile(std::string(KORVELAN_TEST_DATA) +
                                                            "/print/seed-pcl.prn")}});
    size_t most = 0;
    const std::string dir = Data + "/" + session->Id();
    const bool printed = RunUntil(
        [&] {
            most = std::max(most, Reaper.Watched());
            return serve_client::Exists(dir + "/chart1-laser-9.pdf");
        },
        30);
    ASSERT_TRUE(printed);
    RunFor(500);
    // The session and one korvelan-print at most; the first job and the
    // eight that waited, the others dropped.
    EXPECT_LE(most, 2u);
    EXPECT_FALSE(serve_client::Exists(dir + "/chart1-laser-10.pdf"));
    EXPECT_TRUE(serve_client::Exists(dir + "/chart1-laser.pdf"));
    EXPECT_TRUE(std::filesystem::is_empty(Data + "/.print")) << "a job's directory was left";
    EXPECT_TRUE(session->Running());
}

TEST_F(StandIn, RunsFasterThanAPersonMakesThemAreDroppedAndTheServerStaysQuick) {
    auto session = Start("runs");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunUntil([&] { return session->Model().Waits == 1; }, 15));
    // The records are read at once; their exact costs (the largest lots)
    // are formed off the network thread.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    RunFor(1500);
    EXPECT_GE(session->RunCount(), 5u);
    EXPECT_LE(session->RunCount(), 8u);
    EXPECT_TRUE(session->Running());
}

TEST_F(StandIn, TwentyThousandFileNoticesAreTakenQuickly) {
    auto session = Start("files");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunUntil([&] { return session->Model().Waits == 1; }, 15));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(session->Running());
    EXPECT_NE(
        std::find(session->Model().Files.begin(), session->Model().Files.end(), "standin.txt"),
        session->Model().Files.end());
}

TEST_F(StandIn, TheServerWordsHowASessionEnded) {
    Settings.Limits.QuotaBytes = 1 << 20;
    const struct {
        const char* Mode;
        std::string Words;
    } cases[] = {
        {"subdirectory", "The session filled its space (1 MB or 400 files) and was stopped."},
        {"malformed", "The session sent something it should not and was stopped."},
        {"frame-bomb", "The session sent something it should not and was stopped."},
        {"bad-run", "The session sent something it should not and was stopped."},
        {"cannot-start",
         host::wire::DescribeStartFailure(host::wire::StartError::Confinement, EPERM)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        auto session = Start(c.Mode);
        ASSERT_TRUE(RunUntil([&] { return session->Ended(); }, 15));
        EXPECT_EQ(session->Model().Ended.substr(0, session->Model().Ended.find('\n')), c.Words);
    }
}

// The words after "label = " on each line of `report` that has them, in
// order, without the blanks in front.
std::vector<std::string> ReportValues(const std::string& report, const std::string& label) {
    std::vector<std::string> values;
    const std::string marker = "\n" + label + " = ";
    for (size_t at = report.find(marker); at != std::string::npos;
         at = report.find(marker, at + 1)) {
        const size_t start = report.find_first_not_of(' ', at + marker.size());
        values.push_back(report.substr(start, report.find('\n', start) - start));
    }
    return values;
}

// korvelan itself behind a session, and its keys typed one at a time,
// each when the program waits for it, as a person types them.
class RealProgram : public StandIn {
  protected:
    std::shared_ptr<Session> StartProgram() {
        Settings.Korvelan = KORVELAN_BINARY;
        auto session = Start("korvelan");
        EXPECT_TRUE(RunUntil([&] { return session->Model().Waits == 1; }, 20));
        return session;
    }
    bool Type(Session& session, const std::string& keys) {
        for (char c : keys) {
            const uint16_t word = c == '\r' ? 0x1C0D : host::KeyWordForChar(c);
            if (!TypeWords(session, {word})) return false;
        }
        return true;
    }
    // The words in one message, as a page sends keys typed quickly.
    bool TypeWords(Session& session, std::initializer_list<uint16_t> words) {
        const uint32_t before = session.Model().Waits;
        std::string bytes;
        for (uint16_t word : words)
            bytes += {static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
        session.TypeKeys(bytes);
        return RunUntil([&] { return session.Model().Waits > before || session.Ended(); }, 20);
    }
};

// A cycling scenario of its own and seed 77, then S and 60 lots.
constexpr const char* kScenarioAndRun = " \r.05\r.3\r10\r1.5\r20\r40\r8\r1\r77\r s60\r";

TEST_F(RealProgram, AFinishedRunIsKeptAsTheReportStatesItWithTheExactCostsOfThePlanCommand) {
    auto session = StartProgram();
    std::vector<store::RunRecord> heard;
    session->OnRun([&](const store::RunRecord& run) { heard.push_back(run); });
    ASSERT_TRUE(Type(*session, kScenarioAndRun));
    ASSERT_TRUE(RunUntil([&] { return session->RunCount() == 1; }, 10));
    ASSERT_EQ(heard.size(), 1u);
    const store::RunRecord& run = session->Runs()[0];
    EXPECT_EQ(run.SessionId, session->Id());
    EXPECT_EQ(run.Scenario.Pmin, 0.05);
    EXPECT_EQ(run.Scenario.Pmax, 0.3);
    EXPECT_EQ(run.Scenario.Cycle, 11);
    EXPECT_EQ(run.Scenario.K1, 1.5);
    EXPECT_EQ(run.Scenario.K2, 20.0);
    EXPECT_EQ(run.Scenario.LotSize, 40);
    EXPECT_EQ(run.Scenario.SampleSize, 8);
    EXPECT_EQ(run.Scenario.AcceptNumber, 1);
    EXPECT_EQ(run.Scenario.Lots, 60);
    EXPECT_EQ(run.Scenario.Seed, -77);

    // Byte for byte the report's figures, in its order: sorting, sampling,
    // zero inspection.
    const std::string report = serve_client::ReadFile(Data + "/" + session->Id() + "/KORVELAN.out");
    const std::vector<std::string> observed = ReportValues(report, "Average Observed Cost");
    const std::vector<std::string> expected = ReportValues(report, "Average Expected Cost");
    ASSERT_EQ(observed.size(), 3u) << report;
    ASSERT_EQ(expected.size(), 3u);
    const store::StrategyCosts* costs[] = {&run.Sorting, &run.Sampling, &run.Zero};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(costs[i]->Observed, observed[i]) << i;
        EXPECT_EQ(costs[i]->Expected, expected[i]) << i;
    }
    EXPECT_EQ(ReportValues(report, "Equivalent Start-Up Seed"), std::vector<std::string>{"-77."});

    // The plan command's own figures for the same scenario: its extremes,
    // and its cost of the run's plan (n = 8, c = 1) among all 780 plans.
    const std::string out = Data + "/plan.json";
    const std::string command = std::string(KORVELAN_BATCH_BINARY) +
                                " plan --json --top 1000 --pmin .05 --pmax .3 --lots-per-cycle 11"
                                " --k1 1.5 --k2 20 --lot-size 40 > " +
                                out;
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::optional<batch_test::Json> plan =
        batch_test::JsonReader(serve_client::ReadFile(out)).Read();
    ASSERT_TRUE(plan);
    EXPECT_EQ(run.Sorting.Exact, (*plan)["sort_cost"].Number);
    EXPECT_EQ(run.Zero.Exact, (*plan)["zero_cost"].Number);
    double planCost = -1.0;
    for (const batch_test::Json& p : (*plan)["plans"].Items)
        if (p["n"].Number == 8 && p["c"].Number == 1) planCost = p["expected_cost"].Number;
    ASSERT_GT(planCost, 0.0);
    EXPECT_NEAR(run.Sampling.Exact, planCost, 1e-12 * planCost);
    // The run's own expected averages are near them (60 lots: five periods
    // and a half of 22).
    EXPECT_NEAR(std::stod(run.Sorting.Expected), run.Sorting.Exact, 0.05 * run.Sorting.Exact);
}

TEST_F(RealProgram, APrintJobIsNamedByTheChartAndPrinterItWasMadeFor) {
    if (Settings.KorvelanPrint.empty()) GTEST_SKIP() << "korvelan-print is not built";
    auto session = StartProgram();
    // To the first chart: histograms, their three captions, graphics.
    ASSERT_TRUE(Type(*session, std::string(kScenarioAndRun) + "kkkkk"));
    // L and at once G: the dump is the laser's, the G dropped by the chart.
    ASSERT_TRUE(TypeWords(*session, {0x264C, 0x2247}));
    ASSERT_TRUE(TypeWords(*session, {0x1245}));  // E on the second chart
    ASSERT_TRUE(TypeWords(*session, {0x1245}));  // and on the third
    const std::string dir = Data + "/" + session->Id() + "/";
    ASSERT_TRUE(RunUntil(
        [&] {
            return serve_client::Exists(dir + "chart1-laser.pdf") &&
                   serve_client::Exists(dir + "chart2-epson.pdf") &&
                   serve_client::Exists(dir + "chart3-epson.pdf");
        },
        30));
    EXPECT_FALSE(serve_client::Exists(dir + "chart1-ibm.pdf"));
    EXPECT_NE(serve_client::ReadFile(dir + "chart2-epson.pdf").find("/Title (chart2-epson)"),
              std::string::npos);
}

TEST(DiskWorker, APictureBeingWrittenIsListedOnceAndCounted) {
    // A screenshot on its way: its number claimed by an empty file, its
    // bytes in a hidden one beside it until the rename.
    const std::string dir = serve_client::Scratch();
    std::ofstream(dir + "/korvelan-001.png") << std::string(5000, 'p');
    std::ofstream(dir + "/korvelan-002.png");
    std::ofstream(dir + "/.korvelan-002.png.4242.2.tmp") << std::string(200000, 'p');
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    serve::TreeUse use;
    ASSERT_TRUE(serve::MeasureTree(fd, 100, use));
    close(fd);
    EXPECT_EQ(use.Files, (std::vector<std::string>{"korvelan-001.png", "korvelan-002.png"}));
    // The hidden file still counts against the session's space.
    EXPECT_EQ(use.Entries, 3);
    EXPECT_GE(use.Bytes, 200000u);
    std::filesystem::remove_all(dir);
}

TEST(DiskWorker, TheTreeIsMeasuredWholeWithoutFollowingLinks) {
    const std::string dir = serve_client::Scratch();
    mkdir((dir + "/sub").c_str(), 0700);
    mkdir((dir + "/sub/deeper").c_str(), 0700);
    std::ofstream(dir + "/top.txt") << std::string(10000, 't');
    std::ofstream(dir + "/sub/deeper/inner.bin") << std::string(300000, 'i');
    // A link to something large outside counts as the link alone.
    ASSERT_EQ(symlink("/usr/bin", (dir + "/link").c_str()), 0);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    serve::TreeUse use;
    ASSERT_TRUE(serve::MeasureTree(fd, 100, use));
    EXPECT_EQ(use.Entries, 5);
    EXPECT_GE(use.Bytes, 310000u);
    EXPECT_LT(use.Bytes, 1000000u);
    EXPECT_TRUE(use.Complete());
    EXPECT_EQ(use.Files, std::vector<std::string>{"top.txt"});
    ASSERT_TRUE(serve::MeasureTree(fd, 3, use));
    EXPECT_TRUE(use.TooMany) << "past the entries it may hold the walk stops";

    const std::string deepDir = serve_client::Scratch();
    std::string deep = deepDir;
    for (int i = 0; i < 17; ++i) ASSERT_EQ(mkdir((deep += "/d").c_str(), 0700), 0);
    const int deepFd = open(deepDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_TRUE(serve::MeasureTree(deepFd, 100, use));
    EXPECT_TRUE(use.TooDeep);
    EXPECT_FALSE(use.TooMany);
    close(deepFd);
    std::filesystem::remove_all(deepDir);

    boost::asio::io_context io;
    serve::DiskWorker small(io, fd, 100000);
    small.MeasureDataNow();
    EXPECT_TRUE(small.DataFull());
    serve::DiskWorker large(io, fd, 1ull << 40);
    large.MeasureDataNow();
    EXPECT_FALSE(large.DataFull());
    EXPECT_GE(large.DataBytes(), 310000u);
    close(fd);
    std::filesystem::remove_all(dir);
}

}  // namespace
