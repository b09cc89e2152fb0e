/*
 * Runs one korvelan process for a Session and turns the records it sends over a socket pair into
 * the state a page shows. Start spawns the child, then ReadRecords and TakeRecords alternate until
 * the pipe ends. Print jobs pass through the disk worker, a confined printer and a rename, while
 * typed keys go back over the same pipe. Tick has the directory measured against the quota. The
 * end needs two events, in either order: the process reaped and the pipe finished. MaybeEnded then
 * publishes the end once, and Release drops what is no longer needed.
 */
#include "serve/session.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/write.hpp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <type_traits>
#include <utility>

#include "host/web/web_wire.h"
#include "serve/finished_runs.h"
#include "serve/session_files.h"
#include "serve/teacher_assignment.h"
#include "serve/trainee_name.h"

namespace serve {
namespace {

namespace asio = boost::asio;
namespace wire = host::wire;

constexpr auto kKillGrace = std::chrono::seconds(5);
// One read's worth. The window is checked before a read, not after, so a window can pass
// kWindowBytes by less than this.
constexpr size_t kReadSize = 65536;
// The rate limit on what a child sends: past this many records or bytes
// in one window the pipe is not read until the next (the child waits in
// its write).  A real session sends a few hundred records a second at
// most, while a backlog of keys is typed.
constexpr auto kWindow = std::chrono::milliseconds(100);
// 1000 records in 100 ms allow 10,000 a second, and 4 MiB in 100 ms allow 40 MiB a second.
constexpr size_t kWindowRecords = 1000;
constexpr size_t kWindowBytes = 4u << 20;
// The directory is measured when the child says its files changed, but
// never more often than this, and otherwise every few seconds.
constexpr auto kMeasureGap = std::chrono::milliseconds(250);
constexpr auto kMeasureInterval = std::chrono::seconds(2);
// Print jobs wait their turn, one korvelan-print at a time per session;
// past this many waiting further ones are dropped.
constexpr size_t kMaxQueuedPrints = 8;
constexpr uint64_t kMaxPrintJob = 256ull << 20;
// A run takes a person a dozen keys at least (histograms, charts, the
// prompts): a few at once and one a second are more than anyone makes.
constexpr double kRunBurst = 5.0;
constexpr double kRunsPerSecond = 1.0;

// Takes the raw status of waitpid, not an exit code: a child that calls exit(3) yields "status 3"
// here. The text is never empty, which MaybeEnded relies on, since a filled Ended marks the
// session as over.
std::string EndReason(int status) {
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) return "The program has ended.";
        return "The program ended with status " + std::to_string(WEXITSTATUS(status)) + ".";
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        // The kernel sends SIGXCPU when a process passes its processor time limit, so this signal
        // gets its own sentence instead of counting as a crash.
        if (sig == SIGXCPU) return "The session used up its processor time and was stopped.";
        if (sig == SIGTERM || sig == SIGHUP) return "The session was stopped.";
        return "The session ended unexpectedly (signal " + std::to_string(sig) + ", " +
               strsignal(sig) + ").";
    }
    return "The session ended.";
}

// The end in a word, for the class store.
std::string EndWord(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "ended";
}

// What a trainee calls the printers: the chart keys' own words.
const char* PrinterWord(wire::Family family) {
    switch (family) {
        case wire::Family::Pcl:
            return "laser";
        case wire::Family::Ibm:
            return "ibm";
        case wire::Family::Epson:
            return "epson";
    }
    // Reached only by a value outside the named families; the title then still gets a usable word.
    return "printer";
}

}  // namespace

// The first copy has no number: chart 3 on Ibm gives "chart3-ibm", its second copy "chart3-ibm-2".
// StartPrint passes the result as the PDF's title, and PrintEnded builds the file name from it.
std::string PrintTitle(int chart, wire::Family printer, int copy) {
    std::string title = "chart" + std::to_string(chart) + "-" + PrinterWord(printer);
    if (copy > 1) title += "-" + std::to_string(copy);
    return title;
}

namespace {

// Setting the descriptor to -1 makes a second call harmless; otherwise it could close an unrelated
// file that had been given the same number.
void CloseIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Empties a directory made for one print job (its files only: the printer
// makes no folders) and removes it.
void RemoveJobDirectory(int parent, const std::string& name, int dirFd) {
    if (dirFd >= 0) {
        // A descriptor of its own for the listing: fdopendir takes it over and closedir closes it,
        // while dirFd stays open for unlinkat and still belongs to the PrintWork.
        const int scan = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (DIR* dir = scan >= 0 ? fdopendir(scan) : nullptr) {
            while (const dirent* entry = readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    unlinkat(dirFd, entry->d_name, 0);
            closedir(dir);
        } else if (scan >= 0) {
            // When fdopendir fails it has not taken the descriptor over, so it is closed here.
            close(scan);
        }
    }
    // Removes an empty directory only. A job that failed before .print was opened has parent -1,
    // and there is nothing to remove.
    if (parent >= 0) unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

// One print job on its way: cut out of the printer file on the disk
// worker, printed by a confined korvelan-print in a directory of its own,
// its PDF moved into the session's directory.  It holds its own
// descriptors, so that it ends well after the session has.
struct Session::PrintWork {
    wire::PrintJobRecord Job;
    // Counts the session's jobs from 1; with the session id it makes the directory name, and the
    // log names the job by it.
    int Number = 0;
    std::string Title;    // "chart1-laser", "chart1-laser-2": the PDF's name and title
    std::string Name;     // its directory below the print directory
    int Directory = -1;   // the session's directory
    int PrintDir = -1;    // the server's print directory
    int JobDir = -1;      // its own
    int Bytes = -1;       // the job's bytes, a memfd
    // Set on the disk worker and read by StartPrint afterwards; empty means that every step of the
    // preparation worked.
    std::string Problem;  // why it cannot print
    // Runs when the last holder lets go, be it a disk step or the reaper's callback, and closes
    // whichever descriptors the job got as far as opening.
    ~PrintWork() {
        CloseIfOpen(Directory);
        CloseIfOpen(PrintDir);
        CloseIfOpen(JobDir);
        CloseIfOpen(Bytes);
    }
};

// Must be called before the next ReapAll once the child exists: ReapAll collects any child, and
// the status of one not listed here is lost.
void ChildReaper::Watch(pid_t pid, std::function<void(int)> onExit) {
    Watching.emplace_back(pid, std::move(onExit));
}

void ChildReaper::ReapAll() {
    for (;;) {
        int status = 0;
        // One SIGCHLD can stand for several exits, so the loop asks until no exited child is left.
        // WNOHANG returns 0 while the remaining children still run, and -1 when there are none.
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0) return;
        for (size_t i = 0; i < Watching.size(); ++i)
            if (Watching[i].first == pid) {
                // Moved out and erased before the call, because the callback may itself call Watch
                // and so change the vector.
                auto onExit = std::move(Watching[i].second);
                Watching.erase(Watching.begin() + static_cast<std::ptrdiff_t>(i));
                if (onExit) onExit(status);
                break;
            }
    }
}

// Takes over dirFd: Release closes it when the session ends, or the destructor if that comes
// first. No process runs until Start.
Session::Session(asio::io_context& io, ChildReaper& reaper, const SessionSettings& settings,
                 std::string id, int dirFd)
    : Io(io),
      Reaper(reaper),
      Settings(settings),
      SessionId(std::move(id)),
      DirectoryFd(dirFd),
      Pipe(io),
      KillTimer(io),
      ReadTimer(io),
      MeasureTimer(io),
      LastKeyTime(std::chrono::steady_clock::now()) {}

Session::~Session() {
    // Pid is positive only until Exited has run, so this kills a child still unreaped, together
    // with its process group.
    if (Pid > 0 && Group > 0) kill(-Group, SIGKILL);
    if (Log) Log->Close();
    CloseIfOpen(DirectoryFd);
}

// The first 8 characters of the id, followed by the trainee's name in the log's quoting when a
// trainee is known.
std::string Session::LogName() const {
    std::string name = "session " + SessionId.substr(0, 8);
    if (!TraineeKey.empty()) name += " (" + LogQuoted(Name) + ")";
    return name;
}

// False means that no child runs and `error` says why. True means that a child was started, even
// if it is already being stopped; the outcome then arrives through MaybeEnded like any other end.
bool Session::Start(std::string& error) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        error = std::string("cannot make the session's connection: ") + std::strerror(errno);
        return false;
    }
    ChildSpec spec;
    spec.Program = Settings.Korvelan;
    // The child finds its channel at descriptor 3. It prints to lpt1.prn in its work directory,
    // the same name NextPrint opens to cut out a job, so the two must change together.
    spec.Args = {"korvelan", "--web-fd", "3", "--lpt1", "lpt1.prn"};
    for (std::string& arg : DefaultsArguments(Settings.DefaultsFile)) spec.Args.push_back(arg);
    spec.WorkDir = DirectoryFd;
    spec.Channel = fds[1];
    SpawnedChild child;
    const bool started = SpawnConfined(spec, Settings.Limits, child);
    // Saved before the close below, which may overwrite errno.
    const int saved = errno;
    // The parent must give up its copy of the child's end. While it stayed open, the pipe would
    // not report its end after the child's death, and the session could not finish.
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        error = std::string("cannot start the session: ") + std::strerror(saved);
        return false;
    }
    // The signals go to -Group, so this relies on the child leading a process group whose number
    // is its own pid.
    Pid = Group = child.Pid;
    Log = ChildLog::Start(Io, child.Output, LogName());
    // A weak pointer, so that an entry waiting in the reaper does not keep a dropped session
    // alive.
    std::weak_ptr<Session> self = weak_from_this();
    Reaper.Watch(Pid, [self](int status) {
        if (auto s = self.lock()) s->Exited(status);
    });
    boost::system::error_code ec;
    Pipe.assign(fds[0], ec);
    if (ec) {
        close(fds[0]);
        Stop("The session could not be watched and was stopped.", "no start");
        // No read will ever be started to notice the end of the pipe, so it is noted here; Exited
        // then completes the end.
        AtEof = true;
        return true;  // it ends as any session ends
    }
    ReadBuffer.reset(new char[kReadSize]);
    ReadRecords();
    Tick();
    return true;
}

int Session::OpenFile(const std::string& name) const {
    return OpenBeneathOnce(DirectoryCopy(), name);
}

// The caller gets a descriptor of its own to close. Before Release it is a duplicate, numbered 3
// or higher to keep clear of the standard streams; afterwards the directory is opened again by the
// session id, so files stay reachable once the session has ended. Returns -1 with errno set on
// failure.
int Session::DirectoryCopy() const {
    if (DirectoryFd >= 0) return fcntl(DirectoryFd, F_DUPFD_CLOEXEC, 3);
    if (!Settings.Disk) {
        errno = EBADF;
        return -1;
    }
    return openat(Settings.Disk->DataFd(), SessionId.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Keeps one step outstanding, either a read or a wait for the next window, and each step starts
// the next. The pending step holds a shared pointer, so the session lives until it completes.
void Session::ReadRecords() {
    if (!ReadBuffer || AtEof || !Pipe.is_open()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - WindowStart >= kWindow) {
        WindowStart = now;
        WindowRecords = WindowBytes = 0;
    }
    auto self = shared_from_this();
    // With 1000 records taken 40 ms into a window, the timer waits the remaining 60 ms. Meanwhile
    // the socket's buffer fills and the child blocks in its write.
    if (WindowRecords >= kWindowRecords || WindowBytes >= kWindowBytes) {
        ReadTimer.expires_at(WindowStart + kWindow);
        ReadTimer.async_wait([self](boost::system::error_code ec) {
            if (!ec) self->ReadRecords();
        });
        return;
    }
    Pipe.async_read_some(asio::buffer(ReadBuffer.get(), kReadSize),
                         [self](boost::system::error_code ec, size_t n) {
                             // Release closes the pipe and frees the buffer, but the handler of
                             // the aborted read still runs later and must not touch either.
                             if (!self->ReadBuffer) return;
                             if (ec) {
                                 self->AtEof = true;
                                 // The process may have been reaped already, in which case this
                                 // was the event the end was waiting for.
                                 self->MaybeEnded();
                                 return;
                             }
                             self->WindowBytes += n;
                             self->Inbox.append(self->ReadBuffer.get(), n);
                             self->TakeRecords();
                             self->ReadRecords();
                         });
}

// Handles every complete record in Inbox and leaves a partial one for the next read. The listener
// hears of the whole batch once, not once per record.
void Session::TakeRecords() {
    bool changed = false;
    // An offset instead of an erase per record: the rest of Inbox moves only once, after the loop.
    size_t at = 0;
    while (!AtEof) {
        const wire::Frame frame = wire::NextFrame(std::string_view(Inbox).substr(at));
        if (frame.State == wire::Frame::Status::Partial) break;
        if (frame.State == wire::Frame::Status::Malformed) {
            Malformed("a record of 1 byte to 1 MiB");
            // Malformed has emptied Inbox and set AtEof, so nothing is left to take here, and the
            // ReadRecords call that follows returns at once.
            return;
        }
        auto decoded = wire::Decode(frame.Type, frame.Payload);
        if (!decoded) {
            Malformed(decoded.Expected);
            return;
        }
        at += frame.Size;
        ++WindowRecords;
        std::visit(
            [&](auto&& record) {
                using Record = std::decay_t<decltype(record)>;
                if constexpr (std::is_same_v<Record, wire::FilesRecord>) {
                    MeasureWanted = true;
                } else if constexpr (std::is_same_v<Record, wire::PrintJobRecord>) {
                    Print(record);
                } else if constexpr (std::is_same_v<Record, wire::RunFinishedRecord>) {
                    TakeRun(record);
                } else if constexpr (std::is_same_v<Record, wire::EndedRecord>) {
                    // Kept apart until MaybeEnded adds it below the reason for the end.
                    LastConsoleText = std::move(record.Console);
                } else if constexpr (std::is_same_v<Record, wire::StartFailedRecord>) {
                    StartFailure = wire::DescribeStartFailure(record.Error, record.ErrorNumber);
                } else {
                    DisplayState.Apply(std::move(record));
                    changed = true;
                }
            },
            std::move(*decoded.Value));
    }
    Inbox.erase(0, at);
    // A files record that arrives sooner than 250 ms after the last scan only leaves MeasureWanted
    // set; Tick then does the measuring.
    if (MeasureWanted && !Measuring &&
        std::chrono::steady_clock::now() - LastMeasure >= kMeasureGap)
        Measure();
    if (changed) Changed();
}

// The stream cannot be trusted to line up again after a bad record, so reading stops for good.
// Closing the pipe brings no further end of file, hence AtEof is set by hand.
void Session::Malformed(const char* expected) {
    std::fprintf(stderr, "korvelan-serve: session %.8s sent a malformed record (expected %s)\n",
                 SessionId.c_str(), expected);
    Stop("The session sent something it should not and was stopped.", "malformed");
    Inbox.clear();
    AtEof = true;
    boost::system::error_code ignored;
    Pipe.close(ignored);
    MaybeEnded();
}

void Session::Changed() {
    if (Listener) Listener();
}

// Wakes every 250 ms and starts itself again until the session has ended. A scan starts 2 seconds
// after the last one, or at the first wake past 250 ms when the child has reported changed files.
void Session::Tick() {
    std::weak_ptr<Session> self = weak_from_this();
    MeasureTimer.expires_after(kMeasureGap);
    MeasureTimer.async_wait([self](boost::system::error_code ec) {
        auto s = self.lock();
        if (ec || !s || s->Ended()) return;
        const auto since = std::chrono::steady_clock::now() - s->LastMeasure;
        if (!s->Measuring &&
            (since >= kMeasureInterval || (s->MeasureWanted && since >= kMeasureGap)))
            s->Measure();
        s->Tick();
    });
}

// Starts a scan unless one is running. The flag and the time are set only once a directory is in
// hand, so after a failed open MeasureWanted stays set for another try.
void Session::Measure() {
    if (Measuring || !Settings.Disk) return;
    const int dir = DirectoryCopy();
    if (dir < 0) return;
    Measuring = true;
    MeasureWanted = false;
    LastMeasure = std::chrono::steady_clock::now();
    // The results are shared by both steps: the disk worker fills them in, and the completion
    // reads them even though this function has long returned.
    auto use = std::make_shared<TreeUse>();
    auto ok = std::make_shared<bool>(false);
    const int maxEntries = Settings.Limits.QuotaFiles;
    std::weak_ptr<Session> self = weak_from_this();
    Settings.Disk->Run(
        [dir, maxEntries, use, ok] {
            *ok = MeasureTree(dir, maxEntries, *use);
            close(dir);
        },
        [self, use, ok] {
            if (auto s = self.lock()) s->Measured(*use, *ok);
        });
}

// Takes the result of a scan. A failed scan changes nothing; one that could not be completed
// counts as over the quota, because its totals are only a lower bound.
void Session::Measured(const TreeUse& use, bool ok) {
    Measuring = false;
    if (!ok) return;
    const uint64_t before = DisplayState.FilesVersion;
    DisplayState.SetFiles(use.Files);
    if (Running() && (use.Bytes > Settings.Limits.QuotaBytes ||
                      use.Entries > Settings.Limits.QuotaFiles || !use.Complete()))
        Stop("The session filled its space (" + std::to_string(Settings.Limits.QuotaBytes >> 20) +
                 " MB or " + std::to_string(Settings.Limits.QuotaFiles) +
                 " files) and was stopped.",
             "full");
    // The page is told only when the list of files really differs, not after every scan.
    if (DisplayState.FilesVersion != before) Changed();
}

// ------------------------------------------------------------ runs

void Session::TakeRun(const wire::RunFinishedRecord& run) {
    const auto now = std::chrono::steady_clock::now();
    // The first run finds the allowance full.
    const double earned =
        RunAllowanceTime == std::chrono::steady_clock::time_point{}
            ? kRunBurst
            : std::chrono::duration<double>(now - RunAllowanceTime).count() * kRunsPerSecond;
    // Example: five runs at once bring the allowance from 5 to 0. One 0.4 s later finds 0.4 and is
    // dropped, but the 0.4 is kept; another 0.7 s after that finds 1.1, is taken and leaves 0.1.
    RunAllowance = std::min(kRunBurst, RunAllowance + earned);
    RunAllowanceTime = now;
    // Runs still being formed count as well, or a quick series could pass kMaxRuns before the
    // first of them is stored.
    if (RunAllowance < 1.0 || FinishedRuns.size() + RunsPending >= kMaxRuns) {
        if (!RunsDropped)
            std::fprintf(stderr, "korvelan-serve: session %.8s: finished runs dropped (%s)\n",
                         SessionId.c_str(),
                         FinishedRuns.size() + RunsPending >= kMaxRuns ? "more than 1000"
                                                                       : "too many at once");
        // Only the first dropped run of a session is logged, so a flood of them cannot fill the
        // log.
        RunsDropped = true;
        return;
    }
    RunAllowance -= 1.0;
    ++RunsPending;
    // The exact costs take up to a tenth of a second for the largest lots:
    // formed on the disk worker, off the network thread.
    auto record = std::make_shared<store::RunRecord>();
    auto form = [record, run, id = SessionId, finished = static_cast<int64_t>(std::time(nullptr))] {
        *record = MakeRunRecord(run, id, finished);
    };
    // The listener is copied into the step, so a run is still reported when the session is gone by
    // the time its record is formed.
    auto keep = [self = weak_from_this(), record, listener = RunListener] {
        if (auto s = self.lock()) {
            --s->RunsPending;
            s->FinishedRuns.push_back(*record);
        }
        if (listener) listener(*record);
    };
    if (Settings.Disk) {
        // Without a disk worker both steps run here, in the same order.
        Settings.Disk->Run(std::move(form), std::move(keep));
    } else {
        form();
        keep();
    }
}

// ------------------------------------------------------------ printing

void Session::Print(const wire::PrintJobRecord& job) {
    if (Settings.KorvelanPrint.empty() || !Settings.Disk) return;
    if (job.End - job.First > kMaxPrintJob || PrintQueue.size() >= kMaxQueuedPrints) {
        std::fprintf(
            stderr, "korvelan-serve: session %.8s: a print job was dropped (%s)\n",
            SessionId.c_str(),
            job.End - job.First > kMaxPrintJob ? "larger than 256 MiB" : "too many jobs waiting");
        return;
    }
    PrintQueue.push_back(job);
    NextPrint();
}

// Starts the oldest waiting job if none is under way. The job goes from the disk worker to
// StartPrint to PrintEnded, and the last two clear Printing and call this again.
void Session::NextPrint() {
    if (Printing || PrintQueue.empty()) return;
    if (Settings.Disk->DataFull()) {
        std::fprintf(stderr,
                     "korvelan-serve: session %.8s: %zu print job(s) dropped: the data "
                     "directory is full\n",
                     SessionId.c_str(), PrintQueue.size());
        PrintQueue.clear();
        return;
    }
    auto work = std::make_shared<PrintWork>();
    work->Job = PrintQueue.front();
    PrintQueue.pop_front();
    work->Number = ++PrintJobs;
    // PrintsOf counts copies per chart and printer in one array, three places to a chart: chart 2
    // with printer value 3 uses index 1*3 + 3 - 1 = 5. Charts and printer values must therefore
    // start at 1.
    work->Title =
        PrintTitle(work->Job.Chart, work->Job.Printer,
                   ++PrintsOf[(work->Job.Chart - 1) * 3 + static_cast<int>(work->Job.Printer) - 1]);
    // All sessions share the .print directory, so the session id keeps the names of different
    // sessions apart and the number those of one session.
    work->Name = SessionId + "-" + std::to_string(work->Number);
    // The job's own copy, since the session may end and close its directory while the job is still
    // printing.
    work->Directory = DirectoryCopy();
    if (work->Directory < 0) return;
    Printing = true;
    const int dataFd = Settings.Disk->DataFd();
    std::weak_ptr<Session> self = weak_from_this();
    Settings.Disk->Run(
        [work, dataFd] {
            // The job's bytes alone, copied by the kernel into a memfd that
            // becomes the printer's standard input.
            const int in = OpenBeneath(work->Directory, "lpt1.prn");
            // The job's whole range must already be in the file: a job ending at byte 5000 is
            // refused while the file holds 4096.
            struct stat info {};
            if (in < 0 || fstat(in, &info) != 0 ||
                static_cast<uint64_t>(info.st_size) < work->Job.End) {
                work->Problem = "its bytes are not in the printer file";
                if (in >= 0) close(in);
                return;
            }
            work->Bytes = memfd_create("print-job", MFD_CLOEXEC);
            off_t offset = static_cast<off_t>(work->Job.First);
            uint64_t left = work->Job.End - work->Job.First;
            while (work->Bytes >= 0 && left > 0) {
                // One call may copy less than asked, at most 16 MiB here. It moves `offset`
                // forward itself, so the loop only has to count what is left.
                const ssize_t n =
                    sendfile(work->Bytes, in, &offset, std::min<uint64_t>(left, 1 << 24));
                if (n <= 0) break;
                left -= static_cast<uint64_t>(n);
            }
            close(in);
            // The copying left the memfd's position at its end, and the printer inherits that
            // position; without the rewind it would read nothing.
            if (work->Bytes < 0 || left > 0 || lseek(work->Bytes, 0, SEEK_SET) != 0) {
                work->Problem = std::string("cannot copy its bytes: ") + std::strerror(errno);
                return;
            }
            work->PrintDir =
                openat(dataFd, ".print", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (work->PrintDir < 0 || mkdirat(work->PrintDir, work->Name.c_str(), 0700) != 0) {
                work->Problem = std::string("cannot make its directory: ") + std::strerror(errno);
                return;
            }
            work->JobDir = openat(work->PrintDir, work->Name.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (work->JobDir < 0)
                work->Problem = std::string("cannot open its directory: ") + std::strerror(errno);
        },
        [self, work] {
            auto s = self.lock();
            if (!s) {
                // The session went away during the copy, so nobody will print the job; its
                // directory goes, and the descriptors follow with `work`.
                RemoveJobDirectory(work->PrintDir, work->Name, work->JobDir);
                return;
            }
            s->StartPrint(work);
        });
}

// Starts the printer for a prepared job. When the preparation or the start failed, the job is
// logged and removed and the next one gets its turn, so one bad job does not hold up the queue.
void Session::StartPrint(const std::shared_ptr<PrintWork>& work) {
    if (work->Problem.empty()) {
        ChildSpec spec;
        spec.Program = Settings.KorvelanPrint;
        spec.Args = {"korvelan-print",
                     "--confine",
                     "--printer",
                     wire::FamilyName(work->Job.Printer),
                     "--title",
                     work->Title,
                     "--output",
                     "print.pdf",
                     "-"};
        spec.WorkDir = work->JobDir;
        spec.Input = work->Bytes;
        SpawnedChild child;
        if (SpawnConfined(spec, Settings.Limits, child)) {
            // The printer has its own copy by now; closing ours frees the bytes as soon as the
            // printer is done with them.
            CloseIfOpen(work->Bytes);
            ChildLog::Start(
                Io, child.Output,
                "session " + SessionId.substr(0, 8) + " print " + std::to_string(work->Number));
            std::weak_ptr<Session> self = weak_from_this();
            // The callback holds `work`, which keeps the job's directories open until the printer
            // has exited, even if the session has gone by then.
            Reaper.Watch(child.Pid, [self, work](int status) {
                if (auto s = self.lock())
                    s->PrintEnded(work, status);
                else
                    RemoveJobDirectory(work->PrintDir, work->Name, work->JobDir);
            });
            return;
        }
        work->Problem = std::string("cannot start korvelan-print: ") + std::strerror(errno);
    }
    std::fprintf(stderr, "korvelan-serve: session %.8s: print job %d not printed: %s\n",
                 SessionId.c_str(), work->Number, work->Problem.c_str());
    RemoveJobDirectory(work->PrintDir, work->Name, work->JobDir);
    Printing = false;
    NextPrint();
}

void Session::PrintEnded(const std::shared_ptr<PrintWork>& work, int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        // rename never follows a link planted under the new name, and with
        // RENAME_NOREPLACE it takes no file's place: a name in use (the
        // program made one of its own) gives way to the next free one.
        std::string to = work->Title + ".pdf";
        int error = 0;
        // Tries chart1-laser.pdf, then chart1-laser.2.pdf, chart1-laser.3.pdf and so on, 98 names
        // in all. Any error but EEXIST ends the search at once. If no name works, the error is
        // logged and the PDF goes with the job's directory.
        for (int extra = 2; extra < 100; ++extra) {
            error = renameat2(work->JobDir, "print.pdf", work->Directory, to.c_str(),
                              RENAME_NOREPLACE) == 0
                        ? 0
                        : errno;
            if (error != EEXIST) break;
            to = work->Title + "." + std::to_string(extra) + ".pdf";
        }
        if (error != 0)
            std::fprintf(stderr, "korvelan-serve: session %.8s: print job %d: %s\n",
                         SessionId.c_str(), work->Number, std::strerror(error));
    }
    RemoveJobDirectory(work->PrintDir, work->Name, work->JobDir);
    Printing = false;
    // Set before the call because Measure does nothing while another scan runs; the wish then
    // stays for the next Tick.
    MeasureWanted = true;
    Measure();
    NextPrint();
}

// ------------------------------------------------------------ keys, the end

void Session::TypeKeys(const std::string& words) {
    // A session being stopped takes no more keys.
    if (Pid <= 0 || !StopReason.empty() || words.size() % 2 != 0) return;
    LastKeyTime = std::chrono::steady_clock::now();
    // Keys being written count too, so a child that does not read its pipe cannot make the backlog
    // grow past kMaxKeyBytes.
    const size_t held = KeysOut.size() + KeysInFlight;
    // Rounded down to an even number so that no two-byte key word is cut in half. With 4 bytes
    // free, 6 bytes of keys lose their last word.
    const size_t room = held >= wire::kMaxKeyBytes ? 0 : (wire::kMaxKeyBytes - held) & ~size_t{1};
    if (room == 0) return;
    KeysOut.append(words, 0, std::min(room, words.size()));
    WriteKeys();
}

// One write at a time, since overlapping async_write calls on a stream could mix their bytes. Keys
// typed meanwhile collect in KeysOut, and the completion sends them together.
void Session::WriteKeys() {
    if (Writing || KeysOut.empty() || !Pipe.is_open()) return;
    Writing = true;
    auto self = shared_from_this();
    // The buffer must outlive this function, so the handler shares it. The clear that follows is
    // needed because a moved-from string has no promised content.
    auto data = std::make_shared<std::string>(std::move(KeysOut));
    KeysOut.clear();
    KeysInFlight = data->size();
    asio::async_write(Pipe, asio::buffer(*data),
                      [self, data](boost::system::error_code ec, size_t) {
                          self->Writing = false;
                          self->KeysInFlight = 0;
                          if (!ec) self->WriteKeys();
                      });
}

// Asks the process to end and returns at once; the end itself comes later through Exited and
// MaybeEnded. Does nothing when no process is running.
void Session::Stop(const std::string& reason, const std::string& why) {
    if (Pid <= 0 || Group <= 0) return;
    // The first reason stays: later calls do not replace what the trainee and the class store are
    // told.
    if (StopReason.empty()) StopReason = reason;
    if (StopWhy.empty()) StopWhy = why.empty() ? "stopped" : why;
    kill(-Group, SIGTERM);
    std::weak_ptr<Session> self = weak_from_this();
    KillTimer.expires_after(kKillGrace);
    KillTimer.async_wait([self](boost::system::error_code ec) {
        auto s = self.lock();
        // Exited sets Pid to -1, so a child that has already been reaped gets no second signal
        // from here.
        if (!ec && s && s->Pid > 0) kill(-s->Group, SIGKILL);
    });
}

void Session::Exited(int status) {
    // From here on Stop and TypeKeys do nothing, and the destructor sends no signal to a pid the
    // system may have given to another process.
    Pid = -1;
    HasExited = true;
    ExitStatus = status;
    KillTimer.cancel();
    // Whatever the program left behind in its process group goes with it.
    if (Group > 0) kill(-Group, SIGKILL);
    // Records may still wait in the pipe, the console's last text among them, so the end is held
    // back until the reader has met the end of the pipe.
    MaybeEnded();
}

void Session::MaybeEnded() {
    // Called after each of the two events, and only the later one gets past this line. A filled
    // Ended keeps the rest from running twice.
    if (!HasExited || !AtEof || !DisplayState.Ended.empty()) return;
    // A stop of ours says why; otherwise the way the process ended.
    std::string text = !StopReason.empty() ? StopReason : EndReason(ExitStatus);
    // A session that could not start says why in place of its console.
    if (!StartFailure.empty()) text = StartFailure;
    // The same order of reasons as for the text: a session stopped for its quota and then killed
    // is stored as "full", while one killed from elsewhere is stored as "signal 9".
    const std::string word = !StartFailure.empty() ? "no start"
                             : !StopWhy.empty()    ? StopWhy
                                                   : EndWord(ExitStatus);
    // The instructor's log: which session ended how.
    std::fprintf(stderr, "korvelan-serve: %s ended: %s\n", LogName().c_str(),
                 text.substr(0, text.find('\n')).c_str());
    // Added after the log line was written, so the console's text reaches the page but not the
    // log.
    if (!LastConsoleText.empty()) text += "\n" + LastConsoleText;
    DisplayState.Ended = text;
    // The last look at its files, then it lets go of everything but what
    // its page shows.
    Measure();
    Release();
    Changed();
    // Moved out first, so the listener is called once at most and whatever it holds is freed after
    // the call.
    if (auto ended = std::move(EndListener)) ended(word);
}

// Leaves the ended session with its display state, its finished runs and what is needed to open
// its files again. MaybeEnded must have copied the reasons before this, since they are emptied
// here.
void Session::Release() {
    boost::system::error_code ignored;
    if (Pipe.is_open()) Pipe.close(ignored);
    ReadTimer.cancel();
    MeasureTimer.cancel();
    ReadBuffer.reset();
    for (std::string* buffer :
         {&Inbox, &KeysOut, &LastConsoleText, &StartFailure, &StopReason, &StopWhy}) {
        buffer->clear();
        // clear alone would keep the memory, and an ended session may stay around for its page.
        buffer->shrink_to_fit();
    }
    CloseIfOpen(DirectoryFd);
}

}  // namespace serve
