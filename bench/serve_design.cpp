// The plan designer's slider round trip on an idle server: a page's request
// of the OC curves of the next n to the whole answer, p50 and p99 over a
// sweep of the slider (the page draws the curves in a few milliseconds
// more; bench/design_slider.py measures that in Chromium).
#include "serve_design.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "serve/serve_client.h"

namespace serve_design {

int Get(int port, const std::string& source, const std::string& target, double& ms) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    // The 20 s bound each blocking send or recv call on its own, not the request as a whole.
    timeval limit{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(static_cast<uint16_t>(port));
    int status = 0;
    // The port in from is zero, so the kernel picks a free one and only the source address is
    // fixed.
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        // Connection: close has the server end the stream after its answer, which is what ends the
        // recv loop below; on a connection kept open the loop would wait for the time limit.
        const std::string request = "GET " + target +
                                    " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nConnection: close\r\n\r\n";
        std::string answer;
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buffer[16384];
            for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
                answer.append(buffer, static_cast<size_t>(n));
        }
        // The prefix is 9 characters long, so for "HTTP/1.1 200 OK" the number is read from "200
        // OK".
        if (answer.rfind("HTTP/1.1 ", 0) == 0) status = std::atoi(answer.c_str() + 9);
    }
    close(fd);
    ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return status;
}

// The sample size runs from 20 to 219 and starts over: step 199 gives 219, step 200 gives 20
// again.
std::string SliderTarget(int step) {
    return "/api/oc?sample-size=" + std::to_string(20 + step % 200) +
           "&accept=2&lot-size=1000&distribution=binomial&to=0.2&step=0.002";
}

SliderClients::SliderClients(int port, int clients) : Port(port) {
    for (int k = 0; k < clients; ++k) Threads.emplace_back([this, k] { Run(k); });
}

SliderClients::~SliderClients() {
    Stop();
}

// A client looks at the flag only between requests, so the join waits for the one in flight. The
// joinable check lets the destructor call this again after an explicit stop.
void SliderClients::Stop() {
    Stopping = true;
    for (auto& thread : Threads)
        if (thread.joinable()) thread.join();
}

void SliderClients::Run(int client) {
    const std::string source = "127.0.0." + std::to_string(2 + client % 250);
    for (int step = 0; !Stopping; ++step) {
        double ms = 0;
        if (Get(Port, source, SliderTarget(step), ms) == 200) {
            ++Ok;
            std::lock_guard<std::mutex> hold(Lock);
            Times.push_back(ms);
        } else {
            ++NotOk;
            // Refused (busy): a page would show it and go on with the next
            // move; a moment first, as a hand moves.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

// Copies under the lock, since running clients may still be appending.
std::vector<double> SliderClients::RoundTripsMs() {
    std::lock_guard<std::mutex> hold(Lock);
    return Times;
}

namespace {

// Takes a copy because it sorts. With 400 values, p = 0.50 picks index 200; the min keeps p = 1
// inside the vector.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

void BM_DesignSliderRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        serve_client::Server server;
        if (server.Port == 0) {
            state.SkipWithError("korvelan-serve did not start");
            return;
        }
        std::vector<double> times;
        int failed = 0;
        // 400 steps take the slider through its 200 positions twice.
        for (int step = 0; step < 400; ++step) {
            double ms = 0;
            if (Get(server.Port, "127.0.0.1", SliderTarget(step), ms) == 200)
                times.push_back(ms);
            else
                ++failed;
        }
        server.Stop(SIGTERM);
        state.counters["answers"] = static_cast<double>(times.size());
        state.counters["failed"] = failed;
        state.counters["round_trip_p50_ms"] = Percentile(times, 0.50);
        state.counters["round_trip_p99_ms"] = Percentile(times, 0.99);
        if (failed != 0) state.SkipWithError("a request of the slider was not answered");
    }
}
// One iteration already holds the whole sweep, and another would overwrite the counters.
BENCHMARK(BM_DesignSliderRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace serve_design
