// Clients of the plan designer for the load benchmarks: each moves a plan's
// n slider as a page does, one request at a time and the next as soon as
// the answer is in, from a loopback address of its own (127.0.0.2 and on:
// the server caps requests per address).  Bounded: every request has a
// socket time limit, and the clients stop when told or destroyed.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace serve_design {

// One GET of `target`; its status (0 when no answer came) and the time
// from connecting to the answer's end.
int Get(int port, const std::string& source, const std::string& target, double& ms);

// The query of the n slider's position `step` (n from 20 up by one).
std::string SliderTarget(int step);

class SliderClients {
  public:
    SliderClients(int port, int clients);
    ~SliderClients();
    void Stop();

    // Every answered request's round trip, and the counts of answers by kind.
    std::vector<double> RoundTripsMs();
    int Answered() const { return Ok; }
    int Refused() const { return NotOk; }

  private:
    void Run(int client);

    int Port;
    std::atomic<bool> Stopping{false};
    std::atomic<int> Ok{0}, NotOk{0};
    std::mutex Lock;
    std::vector<double> Times;
    std::vector<std::thread> Threads;
};

}  // namespace serve_design
