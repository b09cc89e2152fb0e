// The server's answers to plain HTTP requests, one request at a time:
//   GET /                the trainee's page (their session, or, when none is
//                        in memory, their files and a button for a new one);
//                        for a browser no trainee is known by, the start
//                        page: the name, and the token when a token is set
//   POST /new            a new session: only from our own page (its Origin);
//                        a trainee not yet known gives a name (and the token)
//   POST /leave          ends the trainee's session and forgets the browser
//   GET /files.json      the trainee's sessions, newest first, with the
//                        names of their files
//   GET /files/SID/NAME  a file of one of the trainee's sessions
//   GET /files/NAME      a file of the trainee's current session
//   GET /korvelan.js, /korvelan.css   the page's script and style, and the
//       modules the script imports (/wire.js, /screen.js, /keys.js, ...)
// A trainee is the korvelan-trainee cookie (128 random bits, kept for
// --keep-hours), known to the class store; korvelan-session names the
// session the browser last started (a cookie of the browser's session).
//   /teacher...          the teacher's pages (serve/teacher_pages.h)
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
#include <optional>
#include <string>
#include <vector>

#include "serve/client_limits.h"
#include "serve/http_text.h"
#include "serve/session.h"
#include "store/class_store.h"

namespace serve {

using Request = boost::beast::http::request<boost::beast::http::string_body>;

class DesignDesk;
class TeacherPages;

// Every answer carries these: nothing but our own script and style, no
// framing, no guessing of types, nothing kept in caches.
void SecureHeaders(boost::beast::http::response_header<>& response);
// An answer of `body` as `type` (none for HEAD), with the secure headers.
boost::beast::http::response<boost::beast::http::string_body> TextResponse(
    const Request& request, boost::beast::http::status status, const char* type, std::string body);
// A small page of our own around `body` (HTML).
std::string MessagePage(const std::string& title, const std::string& body);

// Why a new session did not start.
enum class StartFailure {
    None,
    ClassFull,        // every place of --max-sessions is taken
    Stopping,         // the server is ending
    DataFull,         // the data directory holds as much as it may
    NoRandomNumbers,  // no session id could be made
    NoDirectory,      // the session's directory could not be made
    NoProcess,        // the program could not be started
    NoRecord,         // the class store cannot record the session
};

// What the router needs of the class it answers for.
class Classroom {
  public:
    virtual std::shared_ptr<Session> Find(const std::string& id) const = 0;
    // The trainee's newest session the server still has in memory.
    virtual std::shared_ptr<Session> Current(const std::string& traineeId) const = 0;
    // Whether a new session would find a place now.
    virtual bool HasPlace() const = 0;
    // A new session of `trainee`, ending the trainee's running one first;
    // `known`: the trainee is in the store already (otherwise the trainee
    // is stored with the session).  Null with why in `failure` and the
    // system's words in `detail`.
    virtual std::shared_ptr<Session> Begin(const store::Trainee& trainee, bool known,
                                           StartFailure& failure, std::string& detail) = 0;
    // Ends the trainee's running sessions: they have left.
    virtual void Leave(const std::string& traineeId) = 0;
    virtual bool Stopping() const = 0;
    // What the class keeps (trainees, sessions, runs); the server owns it.
    virtual store::ClassStore& Store() = 0;
    // The data directory, which holds the sessions' directories.
    virtual int DataDirectory() const = 0;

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
    int KeepHours = 12;            // the trainee cookie's life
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
    // Whether the request comes from a page of this server (its Origin).
    bool OriginAllowed(const Request& request) const;

    // The teacher's pages answer every /teacher request (none when null).
    void SetTeacher(TeacherPages* teacher) { TeacherRoutes = teacher; }
    TeacherPages* Teacher() const { return TeacherRoutes; }

  private:
    boost::beast::http::message_generator Page(const Request& request);
    boost::beast::http::message_generator NewSession(const Request& request,
                                                     const std::string& client);
    boost::beast::http::message_generator LeaveClass(const Request& request);
    boost::beast::http::message_generator FileList(const Request& request);
    boost::beast::http::message_generator File(const Request& request, const std::string& path);
    // The trainee the request's cookie names, when the store knows them.
    std::optional<store::Trainee> CookieTrainee(const Request& request) const;
    // The session a page of the request shows: the one its session cookie
    // names when it is the trainee's, else the trainee's newest.
    std::shared_ptr<Session> CookieSession(const Request& request) const;

    Classroom& Room;
    RouterSetup Setup;
    TokenTries Tries;
    TeacherPages* TeacherRoutes = nullptr;
};

}  // namespace serve
