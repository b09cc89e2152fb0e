/*
 * Runs a class's sessions behind one port, from reading the page files to the end of the last
 * process. Start completes Settings and the router's setup, opens the port and arms two waits that
 * renew themselves, one for ended children and one for the time rules. The Router then calls in
 * through the Classroom methods. Sessions is the shared state: the time rules, Begin, Leave and
 * Shutdown stop its entries, but only ForgetOldSessions removes them. What happens in a session
 * comes back through the handlers Begin sets, which write to the class store and let CheckShutdown
 * notice the last end.
 */
#include "serve/web_server.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "cli/input_file.h"
#include "serve/http_connection.h"
#include "serve/page_connection.h"
#include "serve/server_log.h"
#include "serve/session_files.h"

namespace serve {
namespace {

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

constexpr auto kShutdownGrace = std::chrono::seconds(8);
constexpr size_t kPageFileLimit = 4 << 20;

// A connection per session and more for the pages' files: four for each
// place, and some for everyone else.
ConnectionPlaces::Limits PlacesFor(const ServerOptions& options) {
    // The default of 64 sessions gives 4 * 64 + 64 = 320 connections in total, with 320 / 8 = 40
    // as the reserve. The total stays at 64 even when MaxSessions is zero or negative.
    ConnectionPlaces::Limits limits;
    limits.Total = std::max(64, 4 * options.MaxSessions + 64);
    limits.PerAddress = options.ConnectionsPerAddress;
    limits.Reserve = limits.Total / 8;
    return limits;
}

// The machine's own addresses (with a zone-free form: no link-local IPv6).
std::vector<asio::ip::address> InterfaceAddresses(bool withV6) {
    std::vector<asio::ip::address> found;
    ifaddrs* list = nullptr;
    // A failed query gives an empty list, for which ListenUrls falls back to the loopback URL. The
    // loop skips interfaces that are down and entries without an address, since ifa_addr may be
    // null.
    if (getifaddrs(&list) != 0) return found;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0) continue;
        if (entry->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            // address_v4 takes its number in host byte order, hence the ntohl; the IPv6 bytes
            // below are copied in the network order they already have.
            found.emplace_back(asio::ip::address_v4(ntohl(in->sin_addr.s_addr)));
        } else if (withV6 && entry->ifa_addr->sa_family == AF_INET6) {
            const auto* in = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            asio::ip::address_v6::bytes_type bytes;
            std::memcpy(bytes.data(), in->sin6_addr.s6_addr, bytes.size());
            const asio::ip::address_v6 v6(bytes);
            if (!v6.is_link_local()) found.emplace_back(v6);
        }
    }
    freeifaddrs(list);
    // Loopback last: the other addresses are the ones to hand out.
    std::stable_partition(found.begin(), found.end(),
                          [](const asio::ip::address& a) { return !a.is_loopback(); });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// An IPv6 address contains colons itself, so a URL needs the brackets to show where the address
// ends and the port begins, as in [::1]:8080.
std::string UrlHost(const asio::ip::address& address) {
    return address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
}

// Seconds since 1970, for records that outlive the process. The time rules for sessions use the
// steady clock instead, which a change of the system's time does not move.
int64_t WallClock() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::vector<std::string> ListenUrls(const asio::ip::address& listening, unsigned short port,
                                    const std::vector<asio::ip::address>& interfaces) {
    std::vector<std::string> urls;
    const std::string suffix = ":" + std::to_string(port) + "/";
    if (!listening.is_unspecified()) return {"http://" + UrlHost(listening) + suffix};
    std::vector<asio::ip::address> own;
    for (const asio::ip::address& a : interfaces)
        if (!a.is_unspecified() && (listening.is_v6() || a.is_v4())) own.push_back(a);
    std::stable_partition(own.begin(), own.end(),
                          [](const asio::ip::address& a) { return !a.is_loopback(); });
    for (const asio::ip::address& a : own) {
        const std::string url = "http://" + UrlHost(a) + suffix;
        // Equal addresses need not be neighbours in the list, so the whole of `urls` is searched;
        // a repeat is dropped and the first one keeps its position.
        if (std::find(urls.begin(), urls.end(), url) == urls.end()) urls.push_back(url);
    }
    // Every machine answers on its loopback address.
    if (urls.empty()) urls.push_back("http://127.0.0.1" + suffix);
    return urls;
}

// Members are initialised in the order the class declares them, Options before Door, so PlacesFor
// reads the stored options and not the moved-from parameter. The handler drops a connection, its
// socket and place with it, while Routes is still null or once the shutdown has begun.
WebServer::WebServer(asio::io_context& io, ServerOptions options, SessionSettings settings)
    : Io(io),
      Options(std::move(options)),
      Settings(std::move(settings)),
      Door(io, PlacesFor(Options),
           [this](tcp::socket socket, std::string client,
                  std::unique_ptr<ConnectionPlaces::Place> place) {
               if (IsStopping || !Routes) return;
               std::make_shared<HttpConnection>(std::move(socket), std::move(client),
                                                std::move(place), *Routes)
                   ->Start();
           }),
      CheckTimer(io),
      ChildSignals(io, SIGCHLD) {}

// DataFd is -1 until Start has opened the directory. A Start that fails after that point leaves
// the descriptor open, and it is closed here.
WebServer::~WebServer() {
    if (DataFd >= 0) close(DataFd);
}

// Pairs each file name with the string it fills, then reads the files in turn and stops at the
// first that fails, its reason in `error`. The module wire.js is read from WebDir and kept under
// the key "/wire.js".
bool WebServer::ReadPageFiles(RouterSetup& setup, std::string& error) const {
    std::vector<std::pair<std::string, std::string*>> files{{"index.html", &setup.IndexPage},
                                                            {"korvelan.js", &setup.Script},
                                                            {"korvelan.css", &setup.Style}};
    // The script's modules, served by their path (a map keeps its entries
    // where they are).
    for (const char* module : {"wire.js", "screen.js", "keys.js", "files.js"})
        files.emplace_back(module, &setup.Modules[std::string("/") + module]);
    for (const auto& [name, text] : files)
        if (!cli::ReadInputFile("page's file", Options.WebDir + "/" + name, kPageFileLimit, *text,
                                error))
            return false;
    return true;
}

// The order matters. Page files, directories and the store come before the port, so a start that
// fails on them has never listened. The router comes after the port, whose number its host names
// need, and the teacher's pages come after the router they refer to. The two waits are armed last,
// when nothing can fail any more.
bool WebServer::Start(std::string& error) {
    RouterSetup setup;
    if (!ReadPageFiles(setup, error)) return false;
    TeacherSetup teacher;
    if (!ReadTeacherFiles(Options.WebDir, teacher, error)) return false;
    // Both a program and at least one worker are needed for a designer. The router gets a plain
    // pointer to it; Design is declared before Routes in the class and is therefore destroyed
    // after it.
    if (!Options.DesignProgram.empty() && Options.Design.Workers > 0) {
        Design = std::make_unique<DesignDesk>(Io, Reaper, Options.DesignProgram, Options.Design);
        if (!Design->ReadPages(Options.WebDir, error)) return false;
        setup.Design = Design.get();
    }
    // EEXIST is accepted because a restart finds the directory already there; its mode is then
    // left as it is. If the name belongs to a plain file, O_DIRECTORY makes the open below fail.
    if (mkdir(Options.DataDir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make the data directory '" + Options.DataDir + "': " + std::strerror(errno);
        return false;
    }
    // Session directories are made and opened relative to this descriptor. O_CLOEXEC keeps it from
    // being inherited by programs the server executes.
    DataFd = open(Options.DataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DataFd < 0) {
        error = "cannot open the data directory '" + Options.DataDir + "': " + std::strerror(errno);
        return false;
    }
    // PDFs are made here and then moved into their session's directory.
    if (mkdirat(DataFd, ".print", 0700) != 0 && errno != EEXIST) {
        error = "cannot make '" + Options.DataDir + "/.print': " + std::strerror(errno);
        return false;
    }
    // DataDir may be relative, as its default is. The resolved path is absolute, so the work
    // directories built from it mean the same place whatever the working directory of the process
    // that uses them.
    char real[PATH_MAX];
    if (realpath(Options.DataDir.c_str(), real) == nullptr) {
        error = "cannot resolve the data directory: " + std::string(std::strerror(errno));
        return false;
    }
    Settings.PrintWorkDir = std::string(real) + "/.print";
    // The teacher's assignment and the archives being made.
    if (mkdirat(DataFd, ".teacher", 0700) != 0 && errno != EEXIST) {
        error = "cannot make '" + Options.DataDir + "/.teacher': " + std::strerror(errno);
        return false;
    }
    teacher.WorkDir = std::string(real) + "/.teacher";
    // The class store: a store that cannot be opened stops the start, so
    // that a class's records are never silently begun afresh.
    auto opened = store::OpenClassStore(Options.DataDir + "/class.sqlite", error);
    if (!opened) return false;
    // Unfinished sessions must be ended before Begin can add one: at this point each of them
    // belongs to an earlier run, while later the call would end live ones too. A failure is logged
    // and does not stop the start.
    KeptStore = std::make_unique<StoreWriter>(std::move(opened));
    // Sessions of a server that was killed outright ended with it.
    if (!KeptStore->EndUnfinishedSessions(WallClock(), "server stopped"))
        Recorded(false, "ending the sessions of the last run");
    // Begin builds each session from Settings, so the limits and the disk worker have to be in
    // place before the first one. The worker is shared with the teacher's pages, and
    // DataSpaceExhausted asks it whether the directory is full.
    Settings.Limits.DataBytes = Options.DataLimitBytes;
    Settings.Disk = std::make_shared<DiskWorker>(Io, DataFd, Settings.Limits.DataBytes);

    error_code ec;
    const asio::ip::address address = asio::ip::make_address(Options.ListenAddress, ec);
    if (ec) {
        error = "--listen: '" + Options.ListenAddress + "' is not an IP address";
        return false;
    }
    if (!Door.Open(tcp::endpoint(address, Options.Port), error)) return false;
    setup.Token = Options.Token;
    setup.TokenTries = Options.TokenTries;
    setup.KeepHours = Options.KeepHours;
    // Needs the open port: when Options.Port is 0 the kernel chooses the number, and Port() can
    // report it only after Door.Open.
    setup.Hosts = OwnHosts();
    // Classroom and TeacherClass are private bases, so the conversion is allowed only inside this
    // class; make_unique could not do it by itself. That is why the casts are written out here and
    // for the teacher's pages.
    Routes = std::make_unique<Router>(static_cast<Classroom&>(*this), std::move(setup));
    teacher.Key = Options.TeacherKey;
    teacher.KeyTries = Options.TokenTries;
    teacher.DataFd = DataFd;
    teacher.Disk = Settings.Disk;
    Teacher = std::make_unique<TeacherPages>(static_cast<TeacherClass&>(*this), *Routes,
                                             std::move(teacher));
    if (!Teacher->HasKey()) {
        error = "no random numbers for the teacher's key";
        return false;
    }
    // The teacher's pages take the router in their constructor, so the router can learn of them
    // only afterwards.
    Routes->SetTeacher(Teacher.get());
    Reap();
    CheckSessions();
    return true;
}

unsigned short WebServer::Port() const {
    return Door.Port();
}

// Collects addresses, then names, each with the port it is reached on. Listening on loopback at
// port 8080 gives that address and localhost, both with 8080, and no machine name, since other
// machines cannot connect there.
std::vector<HostName> WebServer::OwnHosts() const {
    std::vector<HostName> hosts;
    error_code ec;
    const asio::ip::address address = asio::ip::make_address(Options.ListenAddress, ec);
    const int port = Port();
    std::vector<asio::ip::address> own;
    if (address.is_unspecified())
        own = InterfaceAddresses(address.is_v6());
    else
        own.push_back(address);
    bool loopback = false;
    for (const asio::ip::address& a : own) {
        hosts.push_back({a.to_string(), port});
        loopback = loopback || a.is_loopback();
    }
    if (loopback) hosts.push_back({"localhost", port});
    // The machine's own name, as a trainee may type it; a name of ours, so
    // no other site's.
    char name[256] = {};
    // The buffer is zeroed and gethostname is offered one byte less than its size, so the name is
    // terminated even if it was cut. Whatever port SplitHost set is replaced by the server's own.
    HostName machine;
    if (!address.is_loopback() && gethostname(name, sizeof name - 1) == 0 &&
        SplitHost(name, machine)) {
        machine.Port = port;
        hosts.push_back(machine);
    }
    // A proxy's names: whatever port the proxy takes them on.
    for (const std::string& name : Options.Hosts) {
        // These entries keep the port SplitHost gives them, unlike the machine's name above. One
        // that cannot be split is left out without a message.
        HostName host;
        if (SplitHost(name, host)) hosts.push_back(host);
    }
    return hosts;
}

std::vector<std::string> WebServer::Urls() const {
    error_code ec;
    const asio::ip::address address = asio::ip::make_address(Options.ListenAddress, ec);
    return ListenUrls(address, Port(),
                      address.is_unspecified() ? InterfaceAddresses(address.is_v6())
                                               : std::vector<asio::ip::address>{});
}

// Call it only after Start has succeeded: Teacher is null before that.
std::vector<std::string> WebServer::TeacherUrls() const {
    std::vector<std::string> urls;
    for (const std::string& url : Urls()) urls.push_back(Teacher->TeacherUrl(url));
    return urls;
}

std::vector<LiveSession> WebServer::TeacherSessions() const {
    std::vector<LiveSession> live;
    const auto now = std::chrono::steady_clock::now();
    const int64_t wall = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    for (const auto& [id, session] : Sessions) {
        const char* state = !session->Running()              ? "ended"
                            : session->Link().Page.expired() ? "gone"
                                                             : "active";
        // Sessions keep their start on the steady clock, which has no date. Subtracting the age
        // from the wall clock gives one: at wall time 1000, a session 90 seconds old started at
        // 910.
        const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - session->Started());
        live.push_back({id, state, wall - age.count()});
    }
    // The order they started in.
    std::sort(live.begin(), live.end(),
              [](const LiveSession& a, const LiveSession& b) { return a.Started < b.Started; });
    return live;
}

// A wait delivers one signal, so the handler arms the next itself. Several children ending close
// together may raise a single SIGCHLD, which is why ReapAll is called and not a reap of one child.
// The child just reaped may be the last a shutdown waits for, hence CheckShutdown. An error, as on
// cancelling, ends the chain.
void WebServer::Reap() {
    ChildSignals.async_wait([this](error_code ec, int) {
        if (ec) return;
        Reaper.ReapAll();
        CheckShutdown();
        Reap();
    });
}

// Looks at the sessions once per CheckSeconds and re-arms itself, until Shutdown cancels the
// timer. A limit is therefore noticed up to one interval late: with 30 seconds for unclaimed
// sessions and checks every 10, one aged 25 seconds stays and is stopped at 35.
void WebServer::CheckSessions() {
    CheckTimer.expires_after(std::chrono::seconds(Options.CheckSeconds));
    CheckTimer.async_wait([this](error_code ec) {
        if (ec) return;
        const auto now = std::chrono::steady_clock::now();
        for (auto& [id, session] : Sessions) {
            if (!session->Running()) continue;
            const Session::PageLink& link = session->Link();
            // The first matching rule gives the reason, and an unclaimed session is tested for
            // nothing else. A claimed one whose page left too recently to count as gone still
            // reaches the idle test: page away for 2 minutes, last key 31 minutes ago, ends as
            // idle under the defaults.
            if (!session->IsClaimed()) {
                if (now - session->Started() > std::chrono::seconds(Options.UnclaimedSeconds))
                    session->Stop("No page connected to the session, so it gave its place back.",
                                  "unclaimed");
            } else if (link.Page.expired() &&
                       now - link.Left >= std::chrono::minutes(Options.GoneMinutes)) {
                session->Stop("The session's page was gone for " +
                                  std::to_string(Options.GoneMinutes) +
                                  " minutes, so the session ended; its files stay.",
                              "gone");
            } else if (now - session->LastKey() > std::chrono::minutes(Options.IdleMinutes)) {
                session->Stop("The session ended after " + std::to_string(Options.IdleMinutes) +
                                  " minutes without a key.",
                              "idle");
            }
        }
        CheckSessions();
    });
}

// Called from Shutdown, after each reaping and on each session change, so it has to bear repeated
// calls; Finishing lets only one of them go on. With no sessions at all it finishes straight away.
void WebServer::CheckShutdown() {
    if (!IsStopping || !ShutdownDone || Finishing) return;
    for (const auto& [id, session] : Sessions)
        if (session->Running() || !session->Ended()) return;
    // Every session has ended and said so; a moment for the pages to get
    // that last message, then the server ends.
    Finishing = true;
    if (ShutdownTimer) ShutdownTimer->cancel();
    ShutdownTimer = std::make_shared<asio::steady_timer>(Io, std::chrono::milliseconds(200));
    ShutdownTimer->async_wait([this](error_code) {
        if (!ShutdownDone) return;
        // Both shutdown timers test ShutdownDone, so it is cleared before the call and `done` runs
        // once. The explicit null is needed because a moved-from std::function need not be empty.
        auto done = std::move(ShutdownDone);
        ShutdownDone = nullptr;
        done();
    });
}

// A connected session, a new unclaimed one and one whose page has gone make two places but three
// live processes. Begin relies on that difference to find a session that can make room.
bool WebServer::HoldsPlace(const Session& session) {
    return session.Running() && !session.Stopping() &&
           (session.PageConnected() || !session.IsClaimed());
}

int WebServer::PlacesTaken() const {
    int taken = 0;
    for (const auto& [id, session] : Sessions)
        if (HoldsPlace(*session)) ++taken;
    return taken;
}

int WebServer::LiveProcesses() const {
    int live = 0;
    for (const auto& [id, session] : Sessions)
        if (session->Running() && !session->Stopping()) ++live;
    return live;
}

// Counts the asking trainee's own session like the others. Begin stops that session before it
// counts, so in a full class it can still succeed for a trainee who already holds a place.
bool WebServer::HasPlace() const {
    return !IsStopping && PlacesTaken() < Options.MaxSessions;
}

// Hands `ok` back so that a write can stand directly in a condition. KeptStore must be open when
// `ok` is false, as its last error is printed.
bool WebServer::Recorded(bool ok, const std::string& what) {
    if (!ok)
        std::fprintf(stderr, "korvelan-serve: the class store: %s: %s\n", what.c_str(),
                     KeptStore->LastError().c_str());
    return ok;
}

// The latest start wins, whether that session still runs or has ended; null when the trainee has
// none in memory.
std::shared_ptr<Session> WebServer::Current(const std::string& traineeId) const {
    std::shared_ptr<Session> newest;
    for (const auto& [id, session] : Sessions)
        if (session->TraineeId() == traineeId &&
            (!newest || session->Started() > newest->Started()))
            newest = session;
    return newest;
}

void WebServer::Leave(const std::string& traineeId) {
    for (auto& [id, session] : Sessions)
        if (session->TraineeId() == traineeId && session->Running())
            session->Stop("You have finished and left; your files stay.", "left");
}

// With 64 sessions allowed, 640 are kept: at 643 entries, 5 of them ended, the 3 that started
// first are erased. Running sessions are not candidates, so the map may stay above the limit. The
// ids are gathered first because erasing inside the loop over the map would invalidate its
// iterator.
void WebServer::ForgetOldSessions() {
    // Ended sessions are kept so that their files can be fetched; past ten
    // classes' worth the oldest go (their files stay on disk).
    const size_t keep = static_cast<size_t>(Options.MaxSessions) * 10;
    if (Sessions.size() <= keep) return;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> ended;
    for (const auto& [id, session] : Sessions)
        if (!session->Running() && session->Ended()) ended.emplace_back(session->Started(), id);
    std::sort(ended.begin(), ended.end());
    for (size_t i = 0; i < ended.size() && Sessions.size() > keep; ++i)
        Sessions.erase(ended[i].second);
}

// Goes from refusals to effects: the stop, place and space checks, then the id, the directory, the
// store records and last the process. Each failure sets `failure` and returns null; `detail` is
// filled from the id step on. Only a session that has started enters the map.
std::shared_ptr<Session> WebServer::Begin(const store::Trainee& trainee, bool known,
                                          StartFailure& failure, std::string& detail) {
    failure = StartFailure::None;
    if (IsStopping) {
        failure = StartFailure::Stopping;
        return nullptr;
    }
    // A trainee has one session at a time: a new one ends the one before,
    // whose place is the new one's, though its process takes a moment to go.
    for (auto& [id, session] : Sessions)
        if (session->TraineeId() == trainee.Id && session->Running())
            session->Stop("A new session was started in its place.", "replaced");
    if (PlacesTaken() >= Options.MaxSessions) {
        failure = StartFailure::ClassFull;
        return nullptr;
    }
    if (DataSpaceExhausted()) {
        failure = StartFailure::DataFull;
        return nullptr;
    }
    // Every process in use, by pages that are connected or gone: the one
    // gone longest makes room (its files stay; its trainee, back, starts anew).
    if (LiveProcesses() >= Options.MaxSessions) {
        // The candidates are exactly the live processes that hold no place. Fewer than MaxSessions
        // places are taken and at least MaxSessions processes live, so there is at least one: 63
        // places and 64 processes leave one. It may still be exiting when the new process starts.
        std::shared_ptr<Session> longest;
        for (auto& [id, session] : Sessions)
            if (session->Running() && !session->Stopping() && !HoldsPlace(*session) &&
                (!longest || session->Link().Left < longest->Link().Left))
                longest = session;
        if (longest)
            longest->Stop(
                "The session's page was gone and its place was needed, so the session "
                "ended; its files stay.",
                "gone");
    }
    ForgetOldSessions();
    const std::string id = NewSessionId();
    // The id becomes a directory name, so it is checked before it is used as one.
    if (!IsSessionId(id)) {
        failure = StartFailure::NoRandomNumbers;
        detail = "no random numbers";
        return nullptr;
    }
    // Unlike the directories made in Start, one that already exists is an error here, so that two
    // sessions never share a directory.
    if (mkdirat(DataFd, id.c_str(), 0700) != 0) {
        failure = StartFailure::NoDirectory;
        detail = std::string("cannot make the session's directory: ") + std::strerror(errno);
        return nullptr;
    }
    // O_NOFOLLOW makes the open fail if the name has become a symbolic link.
    const int dirFd = openat(DataFd, id.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dirFd < 0) {
        failure = StartFailure::NoDirectory;
        detail = std::string("cannot open the session's directory: ") + std::strerror(errno);
        return nullptr;
    }
    auto session = std::make_shared<Session>(Io, Reaper, Settings, id, dirFd);
    session->SetTrainee(trainee.Id, trainee.Name);
    session->OnRun([this](const store::RunRecord& run) { KeepRun(run); });
    // Recorded before it starts: a session the store does not have would
    // be lost to its trainee (a cookie naming no one it knows) and to the
    // teacher, so it does not start at all.
    store::SessionRecord record;
    record.Id = id;
    record.TraineeId = trainee.Id;
    record.Directory = id;
    record.Started = WallClock();
    // The trainee is added before the session that names it, and if that fails the session is not
    // tried. These writes are answered at once, unlike those handed to Later, because the process
    // may start only if they succeeded.
    if ((!known && !Recorded(KeptStore->AddTrainee(trainee), "a new trainee")) ||
        !Recorded(KeptStore->AddSession(record), "a new session")) {
        failure = StartFailure::NoRecord;
        detail = "the class store cannot be written";
        unlinkat(DataFd, id.c_str(), AT_REMOVEDIR);
        return nullptr;
    }
    if (!session->Start(detail)) {
        failure = StartFailure::NoProcess;
        // The record exists already, so it is closed here; otherwise it would stay unfinished
        // until the next start of the server.
        EndRecord(id, "no start");
        return nullptr;
    }
    // Set only after a successful start, so the failed one above is recorded by its own EndRecord
    // call.
    session->OnEnd([this, id](const std::string& why) { EndRecord(id, why); });
    std::fprintf(stderr, "korvelan-serve: %s started\n", session->LogName().c_str());
    // The session keeps this handler. Holding a shared_ptr to the session inside it would form a
    // cycle, and the session would never be freed.
    std::weak_ptr<Session> weak = session;
    session->OnChange([this, weak, id] {
        CheckShutdown();
        if (Teacher) Teacher->SessionChanged(id);
        if (auto s = weak.lock())
            if (auto page = s->Link().Page.lock()) page->Pump();
    });
    Sessions[id] = session;
    return session;
}

void WebServer::KeepRun(const store::RunRecord& run) {
    // The instructor's log: who finished what (the session id's first
    // digits only, the id being the session's key).
    std::fprintf(stderr,
                 "korvelan-serve: session %.8s finished a run: N %d, n %d, c %d, %d lots; average "
                 "costs %s (sorting), %s (zero inspection), %s (sampling)\n",
                 run.SessionId.c_str(), run.Scenario.LotSize, run.Scenario.SampleSize,
                 run.Scenario.AcceptNumber, run.Scenario.Lots, run.Sorting.Observed.c_str(),
                 run.Zero.Observed.c_str(), run.Sampling.Observed.c_str());
    // The write gets its own copy of the run, since `run` is only borrowed for this call.
    if (!KeptStore) return;  // closed at shutdown
    // The class keeps it: the teacher's page and results.csv read it back.
    KeptStore->Later([kept = run](store::ClassStore& s) mutable { return s.AddRun(kept); },
                     "a finished run");
}

void WebServer::EndRecord(const std::string& id, const std::string& why) {
    // (After CloseStore no handler runs; should one, nothing is written.)
    if (!KeptStore) return;
    // `when` is taken now, so the record tells when the session ended and not when the write was
    // made.
    KeptStore->Later(
        [id, why, when = WallClock()](store::ClassStore& s) { return s.EndSession(id, when, why); },
        "the end of a session");
}

std::shared_ptr<Session> WebServer::Find(const std::string& id) const {
    auto it = Sessions.find(id);
    return it == Sessions.end() ? nullptr : it->second;
}

// IsStopping comes first, so that Begin and the connection handler refuse newcomers while sessions
// are being stopped. ShutdownDone is set before CheckShutdown, which does nothing without it.
void WebServer::Shutdown(std::function<void()> done) {
    IsStopping = true;
    Door.Close();
    CheckTimer.cancel();
    for (auto& [id, session] : Sessions)
        if (session->Running()) session->Stop("The server was stopped.", "shutdown");
    ShutdownDone = std::move(done);
    CheckShutdown();
    // CheckShutdown has then already set its short timer in ShutdownTimer; replacing it here would
    // cancel the wait it began.
    if (Finishing) return;
    ShutdownTimer = std::make_shared<asio::steady_timer>(Io, kShutdownGrace);
    // Each session is killed after its own grace; should one still not be
    // reaped (a process stuck in the kernel) the server ends anyway.
    ShutdownTimer->async_wait([this](error_code ec) {
        // An error means CheckShutdown cancelled this wait because every session ended in time.
        if (ec || !ShutdownDone) return;
        auto finish = std::move(ShutdownDone);
        ShutdownDone = nullptr;
        finish();
    });
}

}  // namespace serve
