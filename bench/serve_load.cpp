// A classroom on the loopback address: N sessions at once, each typing the
// dialogue, running 500 lots, paging through the results and the charts and
// exiting.  Reports: every report complete (all the same but the time
// stamp, as every session uses seed 7), the server's and the sessions' peak
// memory, their processor time, and the time from a key to the screen it
// brings (p50, p99).  Bounded: each read gives up after 20 s, each session
// types a fixed script, and the server is stopped at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "serve/serve_client.h"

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

struct SessionResult {
    bool done = false;
    std::vector<double> keyMs;  // key to screen, for each key but the run's
    long peakKb = 0;
    double cpuSeconds = 0;
    std::string id;
};

// One trainee: the keys, each when the program waits for it.
void Trainee(const Server& server, SessionResult& result) {
    const Answer answer = Get(server.port, "/");
    if (answer.status != 200) return;
    const std::string cookie = CookieOf(answer);
    result.id = IdOf(cookie);
    Page page(server.port, cookie);
    if (!page.Open() || !page.ReadUntil([](const PageState& s) { return s.Waits >= 1; })) return;
    const std::string keys = Dialogue() + "s500\r" + "kkkkkkkkk";
    const size_t runKey = Dialogue().size() + 4;  // the Enter that starts the run
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!page.Type(keys.substr(i, 1))) return;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (i != runKey) result.keyMs.push_back(ms);
    }
    const pid_t process = server.SessionProcess(result.id);
    if (process > 0) {
        result.peakKb = PeakKb(process);
        result.cpuSeconds = CpuSeconds(process);
    }
    if (!page.Type("x")) return;
    result.done = page.State().Ended.find("The program has ended.") != std::string::npos;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * values.size()));
    return values[at];
}

void BM_Classroom(benchmark::State& state) {
    const int sessions = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Server server({"--max-sessions", std::to_string(sessions)});
        if (server.port == 0) {
            state.SkipWithError("korvelan-serve did not start");
            return;
        }
        std::vector<SessionResult> results(static_cast<size_t>(sessions));
        std::vector<std::thread> threads;
        const auto start = std::chrono::steady_clock::now();
        for (auto& result : results) threads.emplace_back(Trainee, std::cref(server), std::ref(result));
        for (auto& thread : threads) thread.join();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long serverPeakKb = PeakKb(server.pid);

        // Every report whole and the same, the time stamp aside.
        const std::regex stamp("Date/Time Stamp : [^\n]*");
        std::string first;
        int complete = 0, done = 0;
        std::vector<double> keyMs;
        long sessionPeakKb = 0;
        double cpu = 0;
        for (const auto& r : results) {
            done += r.done;
            keyMs.insert(keyMs.end(), r.keyMs.begin(), r.keyMs.end());
            sessionPeakKb = std::max(sessionPeakKb, r.peakKb);
            cpu += r.cpuSeconds;
            const std::string report = std::regex_replace(
                ReadFile(server.data + "/" + r.id + "/KORVELAN.out"), stamp, "");
            if (first.empty()) first = report;
            complete += !report.empty() && report == first && report.find("SampCost") != std::string::npos;
        }
        server.Stop(SIGTERM);
        state.counters["sessions_done"] = done;
        state.counters["reports_complete"] = complete;
        state.counters["key_p50_ms"] = Percentile(keyMs, 0.50);
        state.counters["key_p99_ms"] = Percentile(keyMs, 0.99);
        state.counters["server_peak_MB"] = static_cast<double>(serverPeakKb) / 1024;
        state.counters["session_peak_MB"] = static_cast<double>(sessionPeakKb) / 1024;
        state.counters["session_cpu_s"] = sessions > 0 ? cpu / sessions : 0;
        state.counters["wall_s"] = seconds;
        if (complete != sessions) state.SkipWithError("not every report is complete");
    }
}
BENCHMARK(BM_Classroom)->Arg(20)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
