// A stand-in for korvelan behind korvelan-serve: it speaks the session pipe
// on descriptor 3 as a child that lies would, doing what the first word of
// ./standin.txt (in its session directory) says.  Every mode ends by itself.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "host/web/web_wire.h"

namespace wire = host::wire;

namespace {

constexpr int kPipe = 3;

bool Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(kPipe, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

template <class Record>
bool SendRecord(const Record& record) {
    std::string out;
    wire::Append(out, record);
    return Send(out);
}

// Waits for the server to close the pipe (or stop us).
void WaitForEnd() {
    char buffer[256];
    while (read(kPipe, buffer, sizeof buffer) > 0) {
    }
}

// What the process holds: its descriptors and whether it has a terminal.
std::string Probe() {
    std::string report;
    report += getsid(0) == getpid() ? "own-session " : "shared-session ";
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    report += tty < 0 ? "no-tty " : "tty ";
    if (tty >= 0) close(tty);
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return report + "no-proc";
    const int own = dirfd(dir);
    report += "fds:";
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd == own) continue;
        struct stat info {};
        fstat(fd, &info);
        report += " " + std::to_string(fd) +
                  (S_ISFIFO(info.st_mode)   ? "=pipe"
                   : S_ISSOCK(info.st_mode) ? "=socket"
                                            : "=other");
    }
    closedir(dir);
    return report;
}

}  // namespace

int main() {
    std::ifstream in("standin.txt");
    std::string mode;
    in >> mode;
    if (mode == "probe") {
        std::fprintf(stderr, "probe says\x1b[2J\x07 hello\n");
        std::fflush(stderr);
        SendRecord(wire::EndedRecord{Probe()});
        return 0;
    }
    if (mode == "keys") {
        // Counts the key bytes that come, and says so after each read.
        uint32_t total = 0;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(kPipe, buffer, sizeof buffer);
            if (n <= 0) return 0;
            total += static_cast<uint32_t>(n);
            if (!SendRecord(wire::WaitingRecord{total})) return 0;
        }
    }
    if (mode == "print") {
        // 200 jobs of the whole printer file at once.
        struct stat info {};
        if (stat("lpt1.prn", &info) != 0) return 1;
        std::string jobs;
        for (int i = 0; i < 200; ++i)
            wire::Append(jobs, wire::PrintJobRecord{wire::Family::Pcl, 1, 0,
                                                    static_cast<uint64_t>(info.st_size)});
        Send(jobs);
        WaitForEnd();
        return 0;
    }
    if (mode == "files") {
        // 20,000 notices that the files changed, then a wait.
        std::string notices;
        for (int i = 0; i < 20000; ++i) wire::Append(notices, wire::FilesRecord{});
        Send(notices);
        SendRecord(wire::WaitingRecord{1});
        WaitForEnd();
        return 0;
    }
    if (mode == "subdirectory") {
        // Its space filled in a folder of its own making.
        // Two files each below the file size limit, together above the
        // directory's quota.
        mkdir("esc", 0700);
        mkdir("esc/deeper", 0700);
        const std::string block(1 << 16, 'x');
        for (const char* name : {"esc/a", "esc/deeper/b"}) {
            std::ofstream big(name, std::ios::binary);
            for (int i = 0; i < 10; ++i) big << block;
        }
        SendRecord(wire::FilesRecord{});
        WaitForEnd();
        return 0;
    }
    if (mode == "runs" || mode == "bad-run") {
        // Finished runs far faster than anyone makes them, each of another
        // scenario (the exact costs cannot be taken from the last one), or
        // one of 0 lots.
        std::string runs;
        for (int i = 0; i < (mode == "runs" ? 2000 : 1); ++i) {
            wire::RunFinishedRecord run;
            run.Pmin = 0.01;
            run.Pmax = 0.5;
            run.LotsPerCycle = 49;
            run.K1 = 2.0;
            run.K2 = 8.0;
            run.LotSize = static_cast<int16_t>(5000 - i);
            run.SampleSize = static_cast<int16_t>(run.LotSize - 1);
            run.AcceptNumber = static_cast<int16_t>(run.LotSize - 2);
            run.Seed = -1;
            run.Lots = mode == "runs" ? 500 : 0;
            run.Sorting = run.Zero = run.Sampling = {"1.00", "2.00"};
            wire::Append(runs, run);
        }
        Send(runs);
        SendRecord(wire::WaitingRecord{1});
        WaitForEnd();
        return 0;
    }
    if (mode == "malformed") {
        std::string out;
        wire::PutU32(out, 3);
        out += static_cast<char>(wire::Kind::Waiting);
        out += "ab";
        Send(out);
        WaitForEnd();
        return 0;
    }
    if (mode == "frame-bomb") {
        // A frame whose runs would inflate to sixteen million pixels.
        wire::GraphicsRecord frame;
        frame.Width = 640;
        frame.Height = 480;
        frame.Palette.assign(48, '\0');
        wire::DeflateRuns(std::string(16u << 20, '\x20'), frame.Runs);
        SendRecord(frame);
        WaitForEnd();
        return 0;
    }
    if (mode == "cannot-start") {
        SendRecord(wire::StartFailedRecord{wire::StartError::Confinement, EPERM});
        return 1;
    }
    return 2;
}
