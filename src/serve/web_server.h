// The classroom server: HTTP and WebSocket (Boost.Beast) in front of the
// sessions.  One thread runs everything; each page has at most one message
// in flight, so a page that stops reading costs one message of memory.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "serve/session.h"

namespace serve {

struct ServerOptions {
    std::string ListenAddress = "127.0.0.1";
    unsigned short Port = 8080;
    std::string DataDir = "korvelan-sessions";
    uint64_t DataLimitBytes = SessionLimits{}.DataBytes;  // under DataDir, all together
    int MaxSessions = 64;
    int IdleMinutes = 30;
    std::string Token;   // empty: none asked
    std::string WebDir;  // index.html, korvelan.js, korvelan.css
};

class PageConnection;

class WebServer {
  public:
    WebServer(boost::asio::io_context& io, ServerOptions options, SessionSettings settings);
    ~WebServer();

    // Reads the page's files, makes the data directory and starts
    // listening.  False with the reason in `error`.
    bool Start(std::string& error);
    // The port listened on (the one asked for, or the kernel's choice for 0).
    unsigned short Port() const;

    // Ends every session as SIGTERM ends korvelan, waits for them (a few
    // seconds at most, then SIGKILL) and calls `done`.
    void Shutdown(std::function<void()> done);

    using Request = boost::beast::http::request<boost::beast::http::string_body>;

    // For the connection classes: the answer to one HTTP request.
    boost::beast::http::message_generator Handle(const Request& request);
    // A WebSocket upgrade on /ws: the session it may attach to, or null.
    std::shared_ptr<Session> PageSession(const Request& request) const;
    void AttachPage(const std::string& id, const std::shared_ptr<PageConnection>& page);
    void ConnectionOpened() { ++OpenConnections; }
    void ConnectionClosed() { --OpenConnections; }
    int Connections() const { return OpenConnections; }

  private:
    boost::beast::http::message_generator Page(const Request& request);
    boost::beast::http::message_generator NewSessionRequest(const Request& request);
    boost::beast::http::message_generator File(const Request& request, const std::string& name);
    bool OriginAllowed(const Request& request) const;
    std::string SessionCookie(const Request& request) const;
    std::shared_ptr<Session> FindSession(const std::string& id) const;
    void Accept();
    void CheckIdle();
    void Reap();
    int LiveSessions() const;
    // Ends the shutdown once every session has ended.
    void CheckShutdown();
    std::shared_ptr<Session> NewSession(std::string& error);
    void ForgetOldSessions();

    boost::asio::io_context& Io;
    ServerOptions Options;
    SessionSettings Settings;
    ChildReaper Reaper;
    boost::asio::ip::tcp::acceptor Acceptor;
    boost::asio::steady_timer IdleTimer;
    boost::asio::signal_set ChildSignals;
    int DataFd = -1;
    int OpenConnections = 0;
    int MaxConnections = 0;
    bool Stopping = false;
    bool Finishing = false;
    std::string IndexPage, Script, Style;
    std::map<std::string, std::shared_ptr<Session>> Sessions;
    std::map<std::string, std::weak_ptr<PageConnection>> Pages;
    std::function<void()> ShutdownDone;
    std::shared_ptr<boost::asio::steady_timer> ShutdownTimer;

    friend class HttpConnection;
};

}  // namespace serve
