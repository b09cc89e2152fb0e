#include "serve/web_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/ip/address.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "serve/session_files.h"

namespace serve {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr const char* kCookieName = "korvelan-session";
constexpr size_t kHeaderLimit = 8192;
constexpr size_t kBodyLimit = 4096;
constexpr size_t kMaxKeyMessage = host::wire::kMaxKeyBytes;  // 512 key words
constexpr auto kRequestTimeout = std::chrono::seconds(15);
constexpr auto kShutdownGrace = std::chrono::seconds(8);
constexpr auto kIdleCheck = std::chrono::seconds(10);
// How long a session started by a plain request waits for its page to
// connect before it gives its place back.
constexpr auto kUnclaimedLimit = std::chrono::seconds(30);

// Every answer carries these: nothing but our own script and style, no
// framing, no guessing of types, nothing kept in caches.
template <class Body>
void SecureHeaders(http::response<Body>& response) {
    response.set(http::field::server, "korvelan-serve");
    response.set("Content-Security-Policy",
                 "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
                 "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("X-Frame-Options", "DENY");
    // Not no-referrer: under it a browser sends "Origin: null" with our own
    // form, and the new-session check refuses it.
    response.set("Referrer-Policy", "same-origin");
    response.set(http::field::cache_control, "no-store");
}

http::response<http::string_body> TextResponse(const WebServer::Request& request,
                                               http::status status, const std::string& type,
                                               std::string body) {
    http::response<http::string_body> response{status, request.version()};
    SecureHeaders(response);
    response.set(http::field::content_type, type);
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A small page of our own around `body`.
std::string MessagePage(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           Escape(title) +
           "</title><link rel=\"stylesheet\" href=\"/korvelan.css\"></head>"
           "<body class=\"message\"><main><h1>" +
           Escape(title) + "</h1>" + body + "</main></body></html>\n";
}

std::string TokenForm(const std::string& why) {
    return MessagePage("KorVelan",
                       (why.empty() ? "" : "<p class=\"error\">" + Escape(why) + "</p>") +
                           "<form method=\"post\" action=\"/new\"><label>The class token: "
                           "<input type=\"password\" name=\"token\" autofocus "
                           "autocomplete=\"off\"></label> <button>Start</button></form>");
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return static_cast<bool>(in) || in.eof();
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of `name` in a form body (application/x-www-form-urlencoded);
// a broken escape stays as it is written.
std::string FormValue(const std::string& body, const std::string& name) {
    size_t at = 0;
    while (at <= body.size()) {
        size_t end = body.find('&', at);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(at, end - at);
        if (pair.rfind(name + "=", 0) == 0) {
            std::string value;
            const std::string raw = pair.substr(name.size() + 1);
            for (size_t i = 0; i < raw.size(); ++i) {
                const bool escape = raw[i] == '%' && i + 2 < raw.size();
                const int high = escape ? HexDigit(raw[i + 1]) : -1;
                const int low = escape ? HexDigit(raw[i + 2]) : -1;
                if (raw[i] == '+') {
                    value += ' ';
                } else if (high >= 0 && low >= 0) {
                    value += static_cast<char>(high * 16 + low);
                    i += 2;
                } else {
                    value += raw[i];
                }
            }
            return value;
        }
        at = end + 1;
    }
    return {};
}

bool SameToken(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

// ------------------------------------------------------------ the page's socket

class PageConnection : public std::enable_shared_from_this<PageConnection> {
  public:
    PageConnection(WebServer& server, tcp::socket socket, std::shared_ptr<Session> session)
        : Owner(server), Ws(std::move(socket)), Attached(std::move(session)) {
        Owner.ConnectionOpened();
    }
    ~PageConnection() { Owner.ConnectionClosed(); }

    void Start(WebServer::Request request) {
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::seconds(10);
        // Half-open connections end: no answer to two pings in a minute.
        timeouts.idle_timeout = std::chrono::seconds(60);
        timeouts.keep_alive_pings = true;
        Ws.set_option(timeouts);
        Ws.read_message_max(kMaxKeyMessage);
        Ws.binary(true);
        Ws.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& r) { r.set(http::field::server, "korvelan-serve"); }));
        auto self = shared_from_this();
        Ws.async_accept(request, [self](beast::error_code ec) {
            if (ec) return;
            self->IsOpen = true;
            self->Owner.AttachPage(self->Attached->Id(), self);
            self->Read();
            self->Pump();
        });
    }

    // Sends what the page has not seen yet, unless a message is on its way.
    void Pump() {
        if (!IsOpen || Writing) return;
        Outgoing = BuildUpdate(Attached->Model(), View);
        if (Outgoing.empty()) return;
        Writing = true;
        auto self = shared_from_this();
        Ws.async_write(asio::buffer(Outgoing), [self](beast::error_code ec, size_t) {
            self->Writing = false;
            if (ec) {
                self->IsOpen = false;
                return;
            }
            self->Pump();
        });
    }

    // Another page took over the session.
    void Replace() {
        if (!IsOpen) return;
        IsOpen = false;
        auto self = shared_from_this();
        Ws.async_close(websocket::close_reason(websocket::close_code::going_away,
                                               "the session is open in another tab"),
                       [self](beast::error_code) {});
    }

  private:
    void Read() {
        auto self = shared_from_this();
        Ws.async_read(Incoming, [self](beast::error_code ec, size_t) {
            if (ec) {
                self->IsOpen = false;
                return;
            }
            // Key words only: binary, whole words.
            const std::string words = beast::buffers_to_string(self->Incoming.data());
            self->Incoming.consume(self->Incoming.size());
            if (!self->Ws.got_binary() || words.size() % 2 != 0) {
                self->IsOpen = false;
                self->Ws.async_close(websocket::close_code::policy_error,
                                     [self](beast::error_code) {});
                return;
            }
            self->Attached->TypeKeys(words);
            self->Read();
        });
    }

    WebServer& Owner;
    websocket::stream<beast::tcp_stream> Ws;
    std::shared_ptr<Session> Attached;
    PageView View;
    beast::flat_buffer Incoming;
    std::string Outgoing;
    bool IsOpen = false;
    bool Writing = false;
};

// ------------------------------------------------------------ plain HTTP

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
  public:
    HttpConnection(WebServer& server, tcp::socket socket)
        : Owner(server), Stream(std::move(socket)) {
        Owner.ConnectionOpened();
    }
    ~HttpConnection() {
        if (Counted) Owner.ConnectionClosed();
    }

    void Read() {
        Parser.emplace();
        Parser->header_limit(kHeaderLimit);
        Parser->body_limit(kBodyLimit);
        Stream.expires_after(kRequestTimeout);
        auto self = shared_from_this();
        http::async_read(Stream, Buffer, *Parser, [self](beast::error_code ec, size_t) {
            if (ec) {
                self->Close();
                return;
            }
            self->Answer();
        });
    }

  private:
    void Answer() {
        WebServer::Request request = Parser->release();
        if (websocket::is_upgrade(request)) {
            std::shared_ptr<Session> session =
                request.target() == "/ws" ? Owner.PageSession(request) : nullptr;
            if (session) {
                Stream.expires_never();
                // The page's connection counts itself from here on.
                Counted = false;
                Owner.ConnectionClosed();
                auto page = std::make_shared<PageConnection>(Owner, Stream.release_socket(),
                                                             std::move(session));
                page->Start(std::move(request));
                return;
            }
            Send(TextResponse(request, http::status::forbidden, "text/plain; charset=utf-8",
                              "not a page of a session of this server\n"),
                 false);
            return;
        }
        Send(Owner.Handle(request), request.keep_alive());
    }

    void Send(http::message_generator message, bool keepAlive) {
        auto self = shared_from_this();
        Stream.expires_after(kRequestTimeout);
        beast::async_write(Stream, std::move(message),
                           [self, keepAlive](beast::error_code ec, size_t) {
                               if (ec || !keepAlive) {
                                   self->Close();
                                   return;
                               }
                               self->Read();
                           });
    }

    void Close() {
        beast::error_code ec;
        Stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        Stream.close();
    }

    WebServer& Owner;
    beast::tcp_stream Stream;
    beast::flat_buffer Buffer{kHeaderLimit + kBodyLimit};
    std::optional<http::request_parser<http::string_body>> Parser;
    bool Counted = true;
};

// ------------------------------------------------------------ the server

WebServer::WebServer(asio::io_context& io, ServerOptions options, SessionSettings settings)
    : Io(io),
      Options(std::move(options)),
      Settings(std::move(settings)),
      Acceptor(io),
      IdleTimer(io),
      ChildSignals(io, SIGCHLD) {
    MaxConnections = std::max(64, 4 * Options.MaxSessions + 64);
}

WebServer::~WebServer() {
    if (DataFd >= 0) close(DataFd);
}

bool WebServer::Start(std::string& error) {
    for (auto [name, text] : {std::pair{"index.html", &IndexPage},
                              std::pair{"korvelan.js", &Script}, std::pair{"korvelan.css", &Style}})
        if (!ReadWholeFile(Options.WebDir + "/" + name, *text)) {
            error = "cannot read the page's file '" + Options.WebDir + "/" + name + "'";
            return false;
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

    beast::error_code ec;
    const asio::ip::address address = asio::ip::make_address(Options.ListenAddress, ec);
    if (ec) {
        error = "--listen: '" + Options.ListenAddress + "' is not an IP address";
        return false;
    }
    const tcp::endpoint endpoint(address, Options.Port);
    Acceptor.open(endpoint.protocol(), ec);
    if (!ec) Acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) Acceptor.bind(endpoint, ec);
    if (!ec) Acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + Options.ListenAddress + ":" + std::to_string(Options.Port) +
                ": " + ec.message();
        return false;
    }
    Reap();
    Accept();
    CheckIdle();
    return true;
}

unsigned short WebServer::Port() const {
    beast::error_code ec;
    return Acceptor.local_endpoint(ec).port();
}

void WebServer::Reap() {
    ChildSignals.async_wait([this](beast::error_code ec, int) {
        if (ec) return;
        Reaper.ReapAll();
        CheckShutdown();
        Reap();
    });
}

void WebServer::Accept() {
    Acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (!Acceptor.is_open()) return;
        if (!ec) {
            if (OpenConnections >= MaxConnections || Stopping) {
                // Past the limit: closed at once, costing nothing.
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                // Keys and screens are small and wanted at once.
                beast::error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                std::make_shared<HttpConnection>(*this, std::move(socket))->Read();
            }
        }
        Accept();
    });
}

void WebServer::CheckIdle() {
    IdleTimer.expires_after(kIdleCheck);
    IdleTimer.async_wait([this](beast::error_code ec) {
        if (ec) return;
        const auto now = std::chrono::steady_clock::now();
        for (auto& [id, session] : Sessions) {
            if (!session->Running()) continue;
            if (!session->IsClaimed() && now - session->Started() > kUnclaimedLimit)
                session->Stop("No page connected to the session, so it gave its place back.");
            else if (now - session->LastKey() > std::chrono::minutes(Options.IdleMinutes))
                session->Stop("The session ended after " + std::to_string(Options.IdleMinutes) +
                              " minutes without a key.");
        }
        CheckIdle();
    });
}

void WebServer::CheckShutdown() {
    if (!Stopping || !ShutdownDone || Finishing) return;
    for (const auto& [id, session] : Sessions)
        if (session->Running() || !session->Ended()) return;
    // Every session has ended and said so; a moment for the pages to get
    // that last message, then the server ends.
    Finishing = true;
    if (ShutdownTimer) ShutdownTimer->cancel();
    ShutdownTimer = std::make_shared<asio::steady_timer>(Io, std::chrono::milliseconds(200));
    ShutdownTimer->async_wait([this](beast::error_code) {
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

void WebServer::ForgetOldSessions() {
    // Ended sessions are kept so that their files can be fetched; past ten
    // classes' worth the oldest go (their files stay on disk).
    const size_t keep = static_cast<size_t>(Options.MaxSessions) * 10;
    for (auto it = Sessions.begin(); Sessions.size() > keep && it != Sessions.end();)
        if (!it->second->Running() && it->second->Ended())
            it = Sessions.erase(it);
        else
            ++it;
}

std::shared_ptr<Session> WebServer::NewSession(std::string& error) {
    if (LiveSessions() >= Options.MaxSessions) {
        error = "full";
        return nullptr;
    }
    if (Settings.Disk && Settings.Disk->DataFull()) {
        error = "data full";
        return nullptr;
    }
    ForgetOldSessions();
    const std::string id = NewSessionId();
    if (!IsSessionId(id)) {
        error = "no random numbers";
        return nullptr;
    }
    if (mkdirat(DataFd, id.c_str(), 0700) != 0) {
        error = std::string("cannot make the session's directory: ") + std::strerror(errno);
        return nullptr;
    }
    const int dirFd = openat(DataFd, id.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dirFd < 0) {
        error = std::string("cannot open the session's directory: ") + std::strerror(errno);
        return nullptr;
    }
    auto session = std::make_shared<Session>(Io, Reaper, Settings, id, dirFd);
    if (!session->Start(error)) return nullptr;
    session->OnChange([this, id] {
        CheckShutdown();
        auto it = Pages.find(id);
        if (it == Pages.end()) return;
        if (auto page = it->second.lock()) page->Pump();
    });
    Sessions[id] = session;
    return session;
}

std::shared_ptr<Session> WebServer::FindSession(const std::string& id) const {
    auto it = Sessions.find(id);
    return it == Sessions.end() ? nullptr : it->second;
}

void WebServer::AttachPage(const std::string& id, const std::shared_ptr<PageConnection>& page) {
    if (auto session = FindSession(id)) session->Claim();
    auto& slot = Pages[id];
    if (auto old = slot.lock(); old && old != page) old->Replace();
    slot = page;
}

std::string WebServer::SessionCookie(const Request& request) const {
    for (auto it = request.find(http::field::cookie);
         it != request.end() && it->name() == http::field::cookie; ++it) {
        const std::string cookies(it->value());
        const std::string key = std::string(kCookieName) + "=";
        size_t at = 0;
        while ((at = cookies.find(key, at)) != std::string::npos) {
            if (at == 0 || cookies[at - 1] == ' ' || cookies[at - 1] == ';') {
                const std::string id = cookies.substr(at + key.size(), 32);
                if (IsSessionId(id)) return id;
            }
            at += key.size();
        }
    }
    return {};
}

bool WebServer::OriginAllowed(const Request& request) const {
    const auto origin = request.find(http::field::origin);
    const auto host = request.find(http::field::host);
    if (origin == request.end() || host == request.end() || host->value().empty()) return false;
    const std::string value(origin->value()), own(host->value());
    return value == "http://" + own || value == "https://" + own;
}

std::shared_ptr<Session> WebServer::PageSession(const Request& request) const {
    if (Stopping || !OriginAllowed(request)) return nullptr;
    return FindSession(SessionCookie(request));
}

http::message_generator WebServer::Handle(const Request& request) {
    const std::string target(request.target());
    const bool get = request.method() == http::verb::get || request.method() == http::verb::head;
    if (get && target == "/korvelan.js")
        return TextResponse(request, http::status::ok, "text/javascript; charset=utf-8", Script);
    if (get && target == "/korvelan.css")
        return TextResponse(request, http::status::ok, "text/css; charset=utf-8", Style);
    if (get && target == "/") return Page(request);
    if (request.method() == http::verb::post && target == "/new") return NewSessionRequest(request);
    if (get && target.rfind("/files/", 0) == 0) return File(request, target.substr(7));
    return TextResponse(request, http::status::not_found, "text/plain; charset=utf-8",
                        "not found\n");
}

http::message_generator WebServer::Page(const Request& request) {
    if (FindSession(SessionCookie(request)))
        return TextResponse(request, http::status::ok, "text/html; charset=utf-8", IndexPage);
    if (!Options.Token.empty())
        return TextResponse(request, http::status::ok, "text/html; charset=utf-8", TokenForm(""));
    return NewSessionRequest(request);
}

http::message_generator WebServer::NewSessionRequest(const Request& request) {
    const bool post = request.method() == http::verb::post;
    if (post && !OriginAllowed(request))
        return TextResponse(request, http::status::forbidden, "text/plain; charset=utf-8",
                            "a new session is started from this server's own page\n");
    if (!Options.Token.empty() &&
        (!post || !SameToken(FormValue(request.body(), "token"), Options.Token)))
        return TextResponse(request, http::status::forbidden, "text/html; charset=utf-8",
                            TokenForm("That is not the class token."));
    // A new session ends the one this browser had.
    if (post)
        if (auto old = FindSession(SessionCookie(request)); old && old->Running())
            old->Stop("A new session was started in its place.");
    std::string error;
    auto session = Stopping ? nullptr : NewSession(error);
    if (!session) {
        if (error == "full" || Stopping)
            return TextResponse(request, http::status::service_unavailable,
                                "text/html; charset=utf-8",
                                MessagePage("The class is full",
                                            "<p>the class is full: every place of this server "
                                            "is taken. Try again when a trainee has finished, "
                                            "or ask the instructor.</p>"));
        return TextResponse(request, http::status::internal_server_error,
                            "text/plain; charset=utf-8",
                            "the session could not be started: " + error + "\n");
    }
    http::response<http::string_body> response =
        post ? TextResponse(request, http::status::see_other, "text/plain; charset=utf-8", "")
             : TextResponse(request, http::status::ok, "text/html; charset=utf-8", IndexPage);
    if (post) response.set(http::field::location, "/");
    response.set(http::field::set_cookie, std::string(kCookieName) + "=" + session->Id() +
                                              "; Path=/; HttpOnly; SameSite=Strict");
    return response;
}

http::message_generator WebServer::File(const Request& request, const std::string& name) {
    const auto session = FindSession(SessionCookie(request));
    const int fd = session && IsPlainName(name) ? session->OpenFile(name) : -1;
    if (fd < 0)
        return TextResponse(request, http::status::not_found, "text/plain; charset=utf-8",
                            "no such file in this session\n");
    http::response<http::file_body> response{http::status::ok, request.version()};
    SecureHeaders(response);
    beast::error_code ec;
    beast::file file;
    file.native_handle(fd);
    response.body().reset(std::move(file), ec);
    response.set(http::field::content_type, MediaTypeOf(name));
    response.set(http::field::content_disposition, "attachment; filename=\"" + name + "\"");
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    return response;
}

void WebServer::Shutdown(std::function<void()> done) {
    Stopping = true;
    beast::error_code ec;
    Acceptor.close(ec);
    IdleTimer.cancel();
    for (auto& [id, session] : Sessions)
        if (session->Running()) session->Stop("The server was stopped.");
    ShutdownDone = std::move(done);
    CheckShutdown();
    if (Finishing) return;
    ShutdownTimer = std::make_shared<asio::steady_timer>(Io, kShutdownGrace);
    // Each session is killed after its own grace; should one still not be
    // reaped (a process stuck in the kernel) the server ends anyway.
    ShutdownTimer->async_wait([this](beast::error_code ec) {
        if (ec || !ShutdownDone) return;
        auto finish = std::move(ShutdownDone);
        ShutdownDone = nullptr;
        finish();
    });
}

}  // namespace serve
