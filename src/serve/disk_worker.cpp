#include "serve/disk_worker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <chrono>

#include "serve/session_files.h"

namespace serve {
namespace {

constexpr int kMaxDepth = 16;
// How often the whole data directory is measured.
constexpr auto kDataInterval = std::chrono::seconds(5);
// Past this many entries the data directory counts as full whatever its
// bytes: every walk of it would cost too much.
constexpr int kMaxDataEntries = 2000000;

// Adds what `fd` (a directory, taken over) holds to `use`.
void Walk(int fd, int depth, bool top, int maxEntries, TreeUse& use) {
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (++use.Entries > maxEntries) {
            use.TooMany = true;
            break;
        }
        struct stat info {};
        if (fstatat(dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        use.Bytes += static_cast<uint64_t>(info.st_blocks) * 512;
        if (top && S_ISREG(info.st_mode) && IsListedName(name)) use.Files.push_back(name);
        if (!S_ISDIR(info.st_mode)) continue;
        if (depth + 1 >= kMaxDepth) {
            use.TooDeep = true;
            continue;
        }
        const int sub =
            openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) Walk(sub, depth + 1, false, maxEntries, use);
        if (use.Entries > maxEntries) break;
    }
    closedir(dir);
}

}  // namespace

bool MeasureTree(int dirFd, int maxEntries, TreeUse& use) {
    use = TreeUse{};
    const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    Walk(fd, 0, true, maxEntries, use);
    std::sort(use.Files.begin(), use.Files.end());
    return true;
}

DiskWorker::DiskWorker(boost::asio::io_context& io, int dataFd, uint64_t limit)
    : Io(io), Data(fcntl(dataFd, F_DUPFD_CLOEXEC, 3)), LimitBytes(limit) {
    Worker = std::thread([this] { Loop(); });
}

DiskWorker::~DiskWorker() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Stopping = true;
    }
    Wake.notify_all();
    Worker.join();
    if (Data >= 0) close(Data);
}

void DiskWorker::Run(std::function<void()> work, std::function<void()> done) {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Jobs.emplace_back(std::move(work), std::move(done));
    }
    Wake.notify_one();
}

void DiskWorker::MeasureDataNow() {
    std::unique_lock<std::mutex> guard(Lock);
    const uint64_t before = Measured;
    MeasureRequested = true;
    Wake.notify_one();
    MeasuredChanged.wait(guard, [&] { return Measured != before || Stopping; });
}

void DiskWorker::MeasureData() {
    // Everything below the data directory, whatever it is: a session that
    // made folders, the PDFs being made, sessions of earlier runs.
    TreeUse use;
    const bool read = MeasureTree(Data, kMaxDataEntries, use);
    Bytes = use.Bytes;
    // (A tree too deep to walk is a session's own fault, which stops it;
    // it does not hold up the others.)
    Full = !read || use.TooMany || use.Bytes >= LimitBytes;
}

void DiskWorker::Loop() {
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> guard(Lock);
    for (;;) {
        Wake.wait_until(guard, next, [&] { return Stopping || !Jobs.empty() || MeasureRequested; });
        if (Stopping) return;
        if (MeasureRequested || std::chrono::steady_clock::now() >= next) {
            MeasureRequested = false;
            guard.unlock();
            MeasureData();
            guard.lock();
            ++Measured;
            MeasuredChanged.notify_all();
            next = std::chrono::steady_clock::now() + kDataInterval;
            continue;
        }
        if (Jobs.empty()) continue;
        auto job = std::move(Jobs.front());
        Jobs.pop_front();
        guard.unlock();
        if (job.first) job.first();
        if (job.second) boost::asio::post(Io, std::move(job.second));
        guard.lock();
    }
}

}  // namespace serve
