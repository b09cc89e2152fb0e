// A classroom on the loopback address: N sessions at once, each typing the
// dialogue, running 500 lots, paging through the results and the charts and
// exiting, all in step: the same keys from the same start, each as soon as
// its program waits for it, so that the sessions reach their charts within
// the same tenth of a second.  In lockstep (lockstep=1) every session gets
// its next key at the very same moment, as when a teacher says which key to
// press: every chart is then drawn at once.  Reports: every report complete
// (all the same but the time stamp, as every session uses seed 7), the
// server's and the sessions' peak memory, their processor time and the
// client's own (which must stay out of what it measures), the bytes
// each page was sent (and how many of them were chart frames), and for
// each key (p50, p99) the time to the first change of the picture it
// brings (key_*: what the trainee sees react) and the time to the settled
// screen, until the program waits again on the screen it drew: for the
// keys that bring a chart (chart_*, drawing it included) and for the
// others (text_*) side by side, with the ratio of their p99.  Bounded: each
// read gives up after 20 s, each session types a fixed script, and the
// server is stopped at the end.
//
// The store's cost per key: BM_StoreWritesPerKey types the same script in
// one session and counts the writes to the class store's files (inotify
// on the data directory: one event at least for any write) while each key
// is taken: every key but the run's and the exit should write nothing,
// the run's one record, the exit the session's end.  A write's own time is
// store_bench's.
#include <benchmark/benchmark.h>
#include <sys/inotify.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "serve/serve_client.h"
#include "serve_design.h"

namespace {

using namespace serve_client;

// kB of a "VmHWM:" (peak resident) line of /proc/PID/status.
long PeakKb(pid_t pid) {
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

// Processor seconds (user + system) a process has used.
double CpuSeconds(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    unsigned long user = 0, system = 0;
    std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                &user, &system);
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Processor seconds this process (every thread of the client) has used.
double OwnCpuSeconds() {
    rusage own{};
    getrusage(RUSAGE_SELF, &own);
    return static_cast<double>(own.ru_utime.tv_sec + own.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(own.ru_utime.tv_usec + own.ru_stime.tv_usec);
}

struct SessionResult {
    bool Done = false;
    // For each key but the run's: to the first change of the picture (or to
    // the next wait, for a key that changes nothing), and to the next wait,
    // for the keys that bring a chart and for the others.
    std::vector<double> KeyMs, ChartMs, TextMs;
    size_t Bytes = 0, FrameBytes = 0;
    long PeakKb = 0;
    double CpuSeconds = 0;
    std::string Id;
};

// The session processes' peak memory and processor time, looked up once
// for the whole class: a look is a walk through /proc (every process of
// the machine), which 200 trainees each making their own would do while
// the others still type, putting the client's own work into their times.
void MeasureSessions(const Server& server, std::vector<SessionResult>& results) {
    const std::map<std::string, pid_t> byId = server.SessionProcesses();
    for (SessionResult& r : results) {
        const auto found = byId.find(r.Id);
        if (r.Id.empty() || found == byId.end()) continue;
        r.PeakKb = PeakKb(found->second);
        r.CpuSeconds = CpuSeconds(found->second);
    }
}

// Runs MeasureSessions once every trainee has typed its keys.
struct Measure {
    std::function<void()>* Run;
    void operator()() noexcept { (*Run)(); }
};
using TypedBarrier = std::barrier<Measure>;

// One trainee: with `ready`, its first key once every trainee's program
// waits for one (starting 200 sessions takes the server a second or more,
// which would spread the class over it); the keys, each when the program
// waits for it and, with `lockstep`, when every other trainee has come
// that far too (a trainee that fails leaves them).  With `typed`, it waits
// there after its keys for the whole class to be measured before it exits;
// without, it measures its own session.
void Trainee(const Server& server, std::barrier<>* ready, std::barrier<>* lockstep,
             TypedBarrier* typed, SessionResult& result) {
    struct Leave {
        std::barrier<>* Ready;
        std::barrier<>* Step;
        TypedBarrier* Typed;
        ~Leave() {
            if (Ready != nullptr) Ready->arrive_and_drop();
            if (Step != nullptr) Step->arrive_and_drop();
            if (Typed != nullptr) Typed->arrive_and_drop();
        }
    } leave{ready, lockstep, typed};
    const Answer answer = StartSession(server.Port);
    if (answer.Status != 303) return;
    const std::string cookie = CookieOf(answer);
    result.Id = IdOf(cookie);
    Page page(server.Port, cookie);
    if (!page.Open() || !page.ReadUntil([](const PageState& s) { return s.Waits >= 1; })) return;
    if (ready != nullptr) {
        ready->arrive_and_wait();
        leave.Ready = nullptr;
    }
    const std::string keys = Dialogue() + "s500\r" + "kkkkkkkkk";
    const size_t runKey = Dialogue().size() + 4;  // the Enter that starts the run
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    };
    for (size_t i = 0; i < keys.size(); ++i) {
        if (lockstep != nullptr) lockstep->arrive_and_wait();
        const PageState before = page.State();
        const uint16_t word = keys[i] == '\r' ? 0x1C0D : host::KeyWordForChar(keys[i]);
        const auto start = Clock::now();
        if (!page.SendWords({word})) return;
        double first = -1;
        if (!page.ReadUntil([&](const PageState& s) {
                if (first < 0 && s.Displays > before.Displays) first = since(start);
                return s.Waits > before.Waits || !s.Ended.empty();
            }))
            return;
        const double settled = since(start);
        if (i == runKey) continue;
        result.KeyMs.push_back(first < 0 ? settled : first);
        (page.State().Graphics ? result.ChartMs : result.TextMs).push_back(settled);
    }
    result.Bytes = page.State().Bytes;
    result.FrameBytes = page.State().FrameBytes;
    if (typed != nullptr) {
        // The lock-step barrier is no longer needed: dropped now, or the
        // others' keys would wait for this trainee's exit.
        if (lockstep != nullptr) lockstep->arrive_and_drop();
        leave.Step = nullptr;
        typed->arrive_and_wait();
        leave.Typed = nullptr;
    } else if (const pid_t process = server.SessionProcess(result.Id); process > 0) {
        result.PeakKb = PeakKb(process);
        result.CpuSeconds = CpuSeconds(process);
    }
    if (!page.Type("x")) return;
    result.Done = page.State().Ended.find("The program has ended.") != std::string::npos;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * values.size()));
    return values[at];
}

void BM_Classroom(benchmark::State& state) {
    const int sessions = static_cast<int>(state.range(0));
    const bool lockstep = state.range(1) != 0;
    for (auto _ : state) {
        Server server({"--max-sessions", std::to_string(sessions)});
        if (server.Port == 0) {
            state.SkipWithError("korvelan-serve did not start");
            return;
        }
        std::vector<SessionResult> results(static_cast<size_t>(sessions));
        std::vector<std::thread> threads;
        std::barrier<> ready(sessions), step(sessions);
        std::function<void()> measure = [&] { MeasureSessions(server, results); };
        TypedBarrier typed(sessions, Measure{&measure});
        const double clientBefore = OwnCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (auto& result : results)
            threads.emplace_back(Trainee, std::cref(server), &ready, lockstep ? &step : nullptr,
                                 &typed, std::ref(result));
        for (auto& thread : threads) thread.join();
        // The client's own processor time (its threads, not the server's):
        // it must stay well below what it measures.
        const double clientCpu = OwnCpuSeconds() - clientBefore;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long serverPeakKb = PeakKb(server.Pid);

        // Every report whole and the same, the time stamp aside.
        const std::regex stamp("Date/Time Stamp : [^\n]*");
        std::string first;
        int complete = 0, done = 0;
        std::vector<double> keyMs, chartMs, textMs;
        long sessionPeakKb = 0;
        double cpu = 0, bytes = 0, frameBytes = 0;
        for (const auto& r : results) {
            done += r.Done;
            keyMs.insert(keyMs.end(), r.KeyMs.begin(), r.KeyMs.end());
            chartMs.insert(chartMs.end(), r.ChartMs.begin(), r.ChartMs.end());
            textMs.insert(textMs.end(), r.TextMs.begin(), r.TextMs.end());
            bytes += static_cast<double>(r.Bytes);
            frameBytes += static_cast<double>(r.FrameBytes);
            sessionPeakKb = std::max(sessionPeakKb, r.PeakKb);
            cpu += r.CpuSeconds;
            const std::string report =
                std::regex_replace(ReadFile(server.Data + "/" + r.Id + "/KORVELAN.out"), stamp, "");
            if (first.empty()) first = report;
            complete +=
                !report.empty() && report == first && report.find("SampCost") != std::string::npos;
        }
        const double serverCpu = CpuSeconds(server.Pid);
        server.Stop(SIGTERM);
        state.counters["sessions_done"] = done;
        state.counters["reports_complete"] = complete;
        state.counters["key_p50_ms"] = Percentile(keyMs, 0.50);
        state.counters["key_p99_ms"] = Percentile(keyMs, 0.99);
        const double chartP99 = Percentile(chartMs, 0.99), textP99 = Percentile(textMs, 0.99);
        state.counters["chart_p50_ms"] = Percentile(chartMs, 0.50);
        state.counters["chart_p99_ms"] = chartP99;
        state.counters["text_p50_ms"] = Percentile(textMs, 0.50);
        state.counters["text_p99_ms"] = textP99;
        state.counters["chart_to_text_p99"] = textP99 > 0 ? chartP99 / textP99 : 0;
        state.counters["page_KB"] = sessions > 0 ? bytes / sessions / 1000 : 0;
        state.counters["frame_KB"] = sessions > 0 ? frameBytes / sessions / 1000 : 0;
        state.counters["server_cpu_s"] = serverCpu;
        state.counters["client_cpu_s"] = clientCpu;
        state.counters["server_peak_MB"] = static_cast<double>(serverPeakKb) / 1024;
        state.counters["session_peak_MB"] = static_cast<double>(sessionPeakKb) / 1024;
        state.counters["session_cpu_s"] = sessions > 0 ? cpu / sessions : 0;
        state.counters["wall_s"] = seconds;
        if (complete != sessions) state.SkipWithError("not every report is complete");
    }
}
// Writes to the class store's files (class.sqlite and its log) seen on
// the data directory since the last call.
class StoreWrites {
  public:
    explicit StoreWrites(const std::string& data)
        : Fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          Watch(Fd < 0 ? -1 : inotify_add_watch(Fd, data.c_str(), IN_MODIFY)) {}
    ~StoreWrites() {
        if (Fd >= 0) close(Fd);
    }
    StoreWrites(const StoreWrites&) = delete;
    StoreWrites& operator=(const StoreWrites&) = delete;

    bool Ok() const { return Watch >= 0; }
    int Take() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t got;
        while ((got = read(Fd, buffer, sizeof buffer)) > 0)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string(event->name).starts_with("class.sqlite")) ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return count;
    }

  private:
    int Fd, Watch;
};

void BM_StoreWritesPerKey(benchmark::State& state) {
    for (auto _ : state) {
        Server server;
        if (server.Port == 0) {
            state.SkipWithError("korvelan-serve did not start");
            return;
        }
        StoreWrites writes(server.Data);
        if (!writes.Ok()) {
            state.SkipWithError("inotify cannot watch the data directory");
            return;
        }
        writes.Take();
        const Answer answer = StartSession(server.Port, "name=Trainee%20%3Cone%3E");
        if (answer.Status != 303) {
            state.SkipWithError("no session");
            return;
        }
        Page page(server.Port, CookieOf(answer));
        if (!page.Open() || !page.ReadUntil([](const PageState& s) { return s.Waits >= 1; })) {
            state.SkipWithError("the session's page did not open");
            return;
        }
        const int atStart = writes.Take();
        const std::string keys = Dialogue() + "s500\r" + "kkkkkkkkk";
        const size_t runKey = Dialogue().size() + 4;
        int perKey = 0, atRun = 0, keyed = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (!page.Type(keys.substr(i, 1))) {
                state.SkipWithError("the session stopped taking keys");
                return;
            }
            if (i == runKey) {
                // The run's record may reach the server a moment after the
                // results screen.
                Eventually([&] {
                    atRun += writes.Take();
                    return atRun > 0;
                });
                continue;
            }
            perKey += writes.Take();
            ++keyed;
        }
        if (!page.Type("x")) {
            state.SkipWithError("the session did not end");
            return;
        }
        // The end is written once the server has seen the program end.
        int atExit = 0;
        Eventually([&] {
            atExit += writes.Take();
            return atExit > 0;
        });
        server.Stop(SIGTERM);
        state.counters["keys"] = keyed;
        state.counters["store_writes_per_key"] =
            keyed > 0 ? static_cast<double>(perKey) / keyed : 0;
        state.counters["store_writes_start"] = atStart;
        state.counters["store_writes_run_key"] = atRun;
        state.counters["store_writes_exit"] = atExit;
        if (perKey != 0) state.SkipWithError("a key that is not the run's wrote to the store");
    }
}
BENCHMARK(BM_StoreWritesPerKey)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK(BM_Classroom)
    ->ArgNames({"sessions", "lockstep"})
    ->Args({20, 0})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The trainees' key latency while clients move the plan designer's sliders
// (range 1 of them, each from its own address, without pause): the
// designer's children must not slow the sessions.  Also the sliders' own
// round trip under that load, and how many were refused as busy.
void BM_ClassroomWithSliders(benchmark::State& state) {
    const int sessions = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Server server({"--max-sessions", std::to_string(sessions)});
        if (server.Port == 0) {
            state.SkipWithError("korvelan-serve did not start");
            return;
        }
        serve_design::SliderClients sliders(server.Port, static_cast<int>(state.range(1)));
        std::vector<SessionResult> results(static_cast<size_t>(sessions));
        std::vector<std::thread> threads;
        for (auto& result : results)
            threads.emplace_back(Trainee, std::cref(server), nullptr, nullptr, nullptr,
                                 std::ref(result));
        for (auto& thread : threads) thread.join();
        sliders.Stop();
        const double serverCpu = CpuSeconds(server.Pid);
        server.Stop(SIGTERM);
        std::vector<double> keyMs;
        int done = 0;
        for (const auto& r : results) {
            done += r.Done;
            keyMs.insert(keyMs.end(), r.KeyMs.begin(), r.KeyMs.end());
        }
        const std::vector<double> slider = sliders.RoundTripsMs();
        state.counters["sessions_done"] = done;
        state.counters["key_p50_ms"] = Percentile(keyMs, 0.50);
        state.counters["key_p99_ms"] = Percentile(keyMs, 0.99);
        state.counters["slider_answers"] = sliders.Answered();
        state.counters["slider_refused"] = sliders.Refused();
        state.counters["slider_p50_ms"] = Percentile(slider, 0.50);
        state.counters["slider_p99_ms"] = Percentile(slider, 0.99);
        state.counters["server_cpu_s"] = serverCpu;
        if (done != sessions) state.SkipWithError("not every session ended");
    }
}
BENCHMARK(BM_ClassroomWithSliders)
    ->Args({20, 0})
    ->Args({20, 50})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
