// The server's slow file work, off the network thread: measuring a
// session's directory for its quota, cutting a print job out of its printer
// file, and now and then the whole data directory for its overall limit;
// also the exact costs of a finished run, the server's only use of the
// engine's program-wide scenario.  One thread; what it finds is handed back
// on the io_context.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace serve {

struct TreeUse {
    uint64_t Bytes = 0;    // of every entry, as allocated
    int Entries = 0;       // below the top, every level
    bool TooMany = false;  // the walk stopped past the entries it may count
    bool TooDeep = false;  // folders past 16 levels were not walked
    bool Complete() const { return !TooMany && !TooDeep; }
    std::vector<std::string> Files;  // regular files at the top with plain names, sorted
};

// What the directory `dirFd` holds, every level below it, symlinks not
// followed.  The walk stops past `maxEntries` entries and does not go below
// 16 levels; false when the top cannot be read.
bool MeasureTree(int dirFd, int maxEntries, TreeUse& use);

class DiskWorker {
  public:
    // `dataFd`: the data directory (a copy is kept); `limit`: its bytes at
    // most, all sessions together.
    DiskWorker(boost::asio::io_context& io, int dataFd, uint64_t limit);
    ~DiskWorker();
    DiskWorker(const DiskWorker&) = delete;
    DiskWorker& operator=(const DiskWorker&) = delete;

    // Runs `work` on the worker, then `done` on the io_context.
    void Run(std::function<void()> work, std::function<void()> done);

    // The data directory has reached its limit, as last measured (every
    // few seconds): new sessions and print jobs are refused.
    bool DataFull() const { return Full.load(); }
    uint64_t DataBytes() const { return Bytes.load(); }
    uint64_t Limit() const { return LimitBytes; }
    // The data directory (for opening a session's directory again).
    int DataFd() const { return Data; }
    // Measures the data directory now and waits for it (tests).
    void MeasureDataNow();

  private:
    void Loop();
    void MeasureData();

    boost::asio::io_context& Io;
    int Data = -1;
    uint64_t LimitBytes;
    std::atomic<bool> Full{false};
    std::atomic<uint64_t> Bytes{0};
    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<std::pair<std::function<void()>, std::function<void()>>> Jobs;
    bool Stopping = false;
    bool MeasureRequested = true;
    uint64_t Measured = 0;
    std::condition_variable MeasuredChanged;
    std::thread Worker;
};

}  // namespace serve
