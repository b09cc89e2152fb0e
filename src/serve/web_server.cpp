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
    if (getifaddrs(&list) != 0) return found;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0) continue;
        if (entry->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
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

std::string UrlHost(const asio::ip::address& address) {
    return address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
}

}  // namespace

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

WebServer::~WebServer() {
    if (DataFd >= 0) close(DataFd);
}

bool WebServer::ReadPageFiles(RouterSetup& setup, std::string& error) const {
    std::vector<std::pair<std::string, std::string*>> files{{"index.html", &setup.IndexPage},
                                                            {"korvelan.js", &setup.Script},
                                                            {"korvelan.css", &setup.Style}};
    // The script's modules, served by their path (a map keeps its entries
    // where they are).
    for (const char* module : {"wire.js", "screen.js", "keys.js"})
        files.emplace_back(module, &setup.Modules[std::string("/") + module]);
    for (const auto& [name, text] : files)
        if (!cli::ReadInputFile("page's file", Options.WebDir + "/" + name, kPageFileLimit, *text,
                                error))
            return false;
    return true;
}

bool WebServer::Start(std::string& error) {
    RouterSetup setup;
    if (!ReadPageFiles(setup, error)) return false;
    if (!Options.DesignProgram.empty() && Options.Design.Workers > 0) {
        Design = std::make_unique<DesignDesk>(Io, Reaper, Options.DesignProgram, Options.Design);
        if (!Design->ReadPages(Options.WebDir, error)) return false;
        setup.Design = Design.get();
    }
    if (mkdir(Options.DataDir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make the data directory '" + Options.DataDir + "': " + std::strerror(errno);
        return false;
    }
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
    char real[PATH_MAX];
    if (realpath(Options.DataDir.c_str(), real) == nullptr) {
        error = "cannot resolve the data directory: " + std::string(std::strerror(errno));
        return false;
    }
    Settings.PrintWorkDir = std::string(real) + "/.print";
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
    setup.Hosts = OwnHosts();
    Routes = std::make_unique<Router>(static_cast<Classroom&>(*this), std::move(setup));
    Reap();
    CheckSessions();
    return true;
}

unsigned short WebServer::Port() const {
    return Door.Port();
}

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
    HostName machine;
    if (!address.is_loopback() && gethostname(name, sizeof name - 1) == 0 &&
        SplitHost(name, machine)) {
        machine.Port = port;
        hosts.push_back(machine);
    }
    // A proxy's names: whatever port the proxy takes them on.
    for (const std::string& name : Options.Hosts) {
        HostName host;
        if (SplitHost(name, host)) hosts.push_back(host);
    }
    return hosts;
}

std::vector<std::string> WebServer::Urls() const {
    std::vector<std::string> urls;
    error_code ec;
    const asio::ip::address address = asio::ip::make_address(Options.ListenAddress, ec);
    const std::string port = std::to_string(Port());
    if (address.is_unspecified())
        for (const asio::ip::address& a : InterfaceAddresses(address.is_v6()))
            urls.push_back("http://" + UrlHost(a) + ":" + port + "/");
    else
        urls.push_back("http://" + UrlHost(address) + ":" + port + "/");
    return urls;
}

void WebServer::Reap() {
    ChildSignals.async_wait([this](error_code ec, int) {
        if (ec) return;
        Reaper.ReapAll();
        CheckShutdown();
        Reap();
    });
}

void WebServer::CheckSessions() {
    CheckTimer.expires_after(std::chrono::seconds(Options.CheckSeconds));
    CheckTimer.async_wait([this](error_code ec) {
        if (ec) return;
        const auto now = std::chrono::steady_clock::now();
        for (auto& [id, session] : Sessions) {
            if (!session->Running()) continue;
            const Session::PageLink& link = session->Link();
            if (!session->IsClaimed()) {
                if (now - session->Started() > std::chrono::seconds(Options.UnclaimedSeconds))
                    session->Stop("No page connected to the session, so it gave its place back.");
            } else if (link.Page.expired() &&
                       now - link.Left >= std::chrono::minutes(Options.GoneMinutes)) {
                session->Stop("The session's page was gone for " +
                              std::to_string(Options.GoneMinutes) +
                              " minutes, so the session ended; its files stay.");
            } else if (now - session->LastKey() > std::chrono::minutes(Options.IdleMinutes)) {
                session->Stop("The session ended after " + std::to_string(Options.IdleMinutes) +
                              " minutes without a key.");
            }
        }
        CheckSessions();
    });
}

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
        auto done = std::move(ShutdownDone);
        ShutdownDone = nullptr;
        done();
    });
}

int WebServer::LiveSessions() const {
    int live = 0;
    for (const auto& [id, session] : Sessions)
        if (session->Running()) ++live;
    return live;
}

bool WebServer::HasPlace() const {
    return !IsStopping && LiveSessions() < Options.MaxSessions;
}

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

std::shared_ptr<Session> WebServer::Begin(const std::shared_ptr<Session>& replacing,
                                          StartFailure& failure, std::string& detail) {
    failure = StartFailure::None;
    if (IsStopping) {
        failure = StartFailure::Stopping;
        return nullptr;
    }
    // A new session ends the one this browser had; that one's place is
    // the new one's, though its process takes a moment to go.
    int live = LiveSessions();
    if (replacing && replacing->Running()) {
        replacing->Stop("A new session was started in its place.");
        --live;
    }
    if (live >= Options.MaxSessions) {
        failure = StartFailure::ClassFull;
        return nullptr;
    }
    if (DataSpaceExhausted()) {
        failure = StartFailure::DataFull;
        return nullptr;
    }
    ForgetOldSessions();
    const std::string id = NewSessionId();
    if (!IsSessionId(id)) {
        failure = StartFailure::NoRandomNumbers;
        detail = "no random numbers";
        return nullptr;
    }
    if (mkdirat(DataFd, id.c_str(), 0700) != 0) {
        failure = StartFailure::NoDirectory;
        detail = std::string("cannot make the session's directory: ") + std::strerror(errno);
        return nullptr;
    }
    const int dirFd = openat(DataFd, id.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dirFd < 0) {
        failure = StartFailure::NoDirectory;
        detail = std::string("cannot open the session's directory: ") + std::strerror(errno);
        return nullptr;
    }
    auto session = std::make_shared<Session>(Io, Reaper, Settings, id, dirFd);
    if (!session->Start(detail)) {
        failure = StartFailure::NoProcess;
        return nullptr;
    }
    std::weak_ptr<Session> weak = session;
    session->OnChange([this, weak] {
        CheckShutdown();
        if (auto s = weak.lock())
            if (auto page = s->Link().Page.lock()) page->Pump();
    });
    Sessions[id] = session;
    return session;
}

std::shared_ptr<Session> WebServer::Find(const std::string& id) const {
    auto it = Sessions.find(id);
    return it == Sessions.end() ? nullptr : it->second;
}

void WebServer::Shutdown(std::function<void()> done) {
    IsStopping = true;
    Door.Close();
    CheckTimer.cancel();
    for (auto& [id, session] : Sessions)
        if (session->Running()) session->Stop("The server was stopped.");
    ShutdownDone = std::move(done);
    CheckShutdown();
    if (Finishing) return;
    ShutdownTimer = std::make_shared<asio::steady_timer>(Io, kShutdownGrace);
    // Each session is killed after its own grace; should one still not be
    // reaped (a process stuck in the kernel) the server ends anyway.
    ShutdownTimer->async_wait([this](error_code ec) {
        if (ec || !ShutdownDone) return;
        auto finish = std::move(ShutdownDone);
        ShutdownDone = nullptr;
        finish();
    });
}

}  // namespace serve
