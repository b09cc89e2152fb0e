// The server's answers to plain HTTP requests, one request at a time:
//   GET /                the page of the browser's session, or the page that
//                        starts one (with the token form when a token is set)
//   POST /new            a new session: only from our own page (its Origin),
//                        with the token when one is set
//   GET /files/NAME      a file of the browser's session (NAME percent-encoded)
//   GET /korvelan.js, /korvelan.css   the page's script and style, and the
//       modules the script imports (/wire.js, /screen.js, /keys.js)
//   GET /design, /api/...  the plan designer (serve/design_api.h)
// HEAD is answered as GET without a body.  Nothing starts a session but a
// POST: a link preview, a prefetch or a scanner that fetches "/" costs no
// place of the class.  Every request must name this server in its Host
// header (its addresses, "localhost" for a loopback one, the --host names),
// so that a page of another site whose name was pointed at this server
// (DNS rebinding) gets nothing.  Wrong tokens are limited per client.
//
// What it is told: each request with its client's key; a WebSocket upgrade
// is asked about with PageSession.  What it returns: the answer, or the
// session a page may show.  It decides on the StartFailure of a session
// that could not start, never on a message's text.
//
// Lifetime: made and owned by the server; it holds no connection.
#pragma once

#include <boost/beast/http.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "serve/client_limits.h"
#include "serve/http_text.h"
#include "serve/session.h"

namespace serve {

class DesignDesk;

using Request = boost::beast::http::request<boost::beast::http::string_body>;

// An answer of `type` carrying `body`, with the headers every answer of the
// server carries (for HEAD the length of `body` and nothing of it).
boost::beast::http::response<boost::beast::http::string_body> TextResponse(
    const Request& request, boost::beast::http::status status, const char* type, std::string body);

// Why a new session did not start.
enum class StartFailure {
    None,
    ClassFull,        // every place of --max-sessions is taken
    Stopping,         // the server is ending
    DataFull,         // the data directory holds as much as it may
    NoRandomNumbers,  // no session id could be made
    NoDirectory,      // the session's directory could not be made
    NoProcess,        // the program could not be started
};

// What the router needs of the class it answers for.
class Classroom {
  public:
    virtual std::shared_ptr<Session> Find(const std::string& id) const = 0;
    // Whether a new session would find a place now.
    virtual bool HasPlace() const = 0;
    // A new session, ending `replacing` (the one this browser had) first;
    // null with why in `failure` and the system's words in `detail`.
    virtual std::shared_ptr<Session> Begin(const std::shared_ptr<Session>& replacing,
                                           StartFailure& failure, std::string& detail) = 0;
    virtual bool Stopping() const = 0;

  protected:
    ~Classroom() = default;
};

struct RouterSetup {
    std::string IndexPage, Script, Style;
    // The script's modules by their path ("/wire.js").
    std::map<std::string, std::string> Modules;
    std::string Token;             // empty: none asked
    std::vector<HostName> Hosts;   // the names this server answers as; Port -1: any
    int TokenTries = 10;           // wrong tokens a minute from one client
    DesignDesk* Design = nullptr;  // the plan designer's pages and computations
};

class Router {
  public:
    Router(Classroom& room, RouterSetup setup);

    boost::beast::http::message_generator Answer(const Request& request, const std::string& client);
    // Takes a request answered later (the plan designer's computations):
    // true when it did, and then `reply` is called with the answer.
    bool AnswerLater(const Request& request, const std::string& client,
                     std::function<void(boost::beast::http::message_generator)> reply);
    // A WebSocket upgrade on /ws: the session it may show, or null (then
    // Refusal is the answer).
    std::shared_ptr<Session> PageSession(const Request& request) const;
    boost::beast::http::message_generator Refusal(const Request& request) const;

    // Whether the request's Host names this server.
    bool HostAllowed(const Request& request) const;

  private:
    boost::beast::http::message_generator Page(const Request& request);
    boost::beast::http::message_generator NewSession(const Request& request,
                                                     const std::string& client);
    boost::beast::http::message_generator File(const Request& request, const std::string& name);
    bool OriginAllowed(const Request& request) const;
    std::shared_ptr<Session> CookieSession(const Request& request) const;

    Classroom& Room;
    RouterSetup Setup;
    TokenTries Tries;
};

}  // namespace serve
