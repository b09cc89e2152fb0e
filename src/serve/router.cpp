#include "serve/router.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/beast/core/file.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "serve/design_api.h"
#include "serve/session_files.h"

namespace serve {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

constexpr const char* kCookieName = "korvelan-session";
constexpr const char* kPlainText = "text/plain; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";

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

}  // namespace

http::response<http::string_body> TextResponse(const Request& request, http::status status,
                                               const char* type, std::string body) {
    http::response<http::string_body> response{status, request.version()};
    SecureHeaders(response);
    response.set(http::field::content_type, type);
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    response.prepare_payload();
    // HEAD: the length of what GET would send, and nothing of it.
    if (request.method() == http::verb::head) response.body().clear();
    return response;
}

namespace {

// A small page of our own around `body`.
std::string MessagePage(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           HtmlEscape(title) +
           "</title><link rel=\"stylesheet\" href=\"/korvelan.css\"></head>"
           "<body class=\"message\"><main><h1>" +
           HtmlEscape(title) + "</h1>" + body + "</main></body></html>\n";
}

// The page that starts a session: a button, with the token's field when
// one is asked.
std::string StartPage(bool askToken, const std::string& why) {
    return MessagePage(
        "KorVelan",
        (why.empty() ? "" : "<p class=\"error\">" + HtmlEscape(why) + "</p>") +
            "<form method=\"post\" action=\"/new\">" +
            (askToken ? "<label>The class token: <input type=\"password\" name=\"token\" "
                        "autofocus autocomplete=\"off\"></label> <button>Start</button>"
                      : "<button autofocus>Start the program</button>") +
            "</form>");
}

std::string ClassFullPage() {
    return MessagePage("The class is full",
                       "<p>the class is full: every place of this server is taken. Try again "
                       "when a trainee has finished, or ask the instructor.</p>");
}

bool IsGet(const Request& request) {
    return request.method() == http::verb::get || request.method() == http::verb::head;
}

}  // namespace

Router::Router(Classroom& room, RouterSetup setup)
    : Room(room), Setup(std::move(setup)), Tries(Setup.TokenTries, std::chrono::minutes(1)) {}

bool Router::HostAllowed(const Request& request) const {
    const auto field = request.find(http::field::host);
    HostName host;
    if (field == request.end() || !SplitHost(field->value(), host)) return false;
    const int port = host.Port < 0 ? 80 : host.Port;
    for (const HostName& own : Setup.Hosts)
        if (own.Name == host.Name && (own.Port < 0 || own.Port == port)) return true;
    return false;
}

bool Router::OriginAllowed(const Request& request) const {
    const auto origin = request.find(http::field::origin);
    const auto host = request.find(http::field::host);
    if (origin == request.end() || host == request.end() || host->value().empty()) return false;
    const std::string value(origin->value()), own(host->value());
    return HostAllowed(request) && (value == "http://" + own || value == "https://" + own);
}

std::shared_ptr<Session> Router::CookieSession(const Request& request) const {
    for (auto it = request.find(http::field::cookie);
         it != request.end() && it->name() == http::field::cookie; ++it)
        for (const std::string& id : CookieValues(it->value(), kCookieName))
            if (IsSessionId(id))
                if (auto session = Room.Find(id)) return session;
    return nullptr;
}

std::shared_ptr<Session> Router::PageSession(const Request& request) const {
    if (request.target() != "/ws" || Room.Stopping() || !OriginAllowed(request)) return nullptr;
    return CookieSession(request);
}

http::message_generator Router::Refusal(const Request& request) const {
    if (!HostAllowed(request))
        return TextResponse(request, http::status::misdirected_request, kPlainText,
                            "this server does not answer for that host name\n");
    return TextResponse(request, http::status::forbidden, kPlainText,
                        "not a page of a session of this server\n");
}

http::message_generator Router::Answer(const Request& request, const std::string& client) {
    if (!HostAllowed(request)) return Refusal(request);
    const std::string target(request.target());
    const bool get = IsGet(request);
    if (get && target == "/korvelan.js")
        return TextResponse(request, http::status::ok, "text/javascript; charset=utf-8",
                            Setup.Script);
    if (get && target == "/korvelan.css")
        return TextResponse(request, http::status::ok, "text/css; charset=utf-8", Setup.Style);
    // Exactly text/javascript: with nosniff a browser runs a module of no
    // other type.
    if (auto module = Setup.Modules.find(target); get && module != Setup.Modules.end())
        return TextResponse(request, http::status::ok, "text/javascript; charset=utf-8",
                            module->second);
    if (get && target == "/") return Page(request);
    if (request.method() == http::verb::post && target == "/new")
        return NewSession(request, client);
    if (get && target.rfind("/files/", 0) == 0)
        return File(request, PercentDecode(target.substr(7), false));
    return TextResponse(request, http::status::not_found, kPlainText, "not found\n");
}

bool Router::AnswerLater(const Request& request, const std::string& client,
                         std::function<void(http::message_generator)> reply) {
    if (!Setup.Design || !HostAllowed(request) || !Setup.Design->Takes(request)) return false;
    Setup.Design->Answer(request, client, std::move(reply));
    return true;
}

http::message_generator Router::Page(const Request& request) {
    if (CookieSession(request))
        return TextResponse(request, http::status::ok, kHtml, Setup.IndexPage);
    if (!Room.HasPlace())
        return TextResponse(request, http::status::service_unavailable, kHtml, ClassFullPage());
    return TextResponse(request, http::status::ok, kHtml, StartPage(!Setup.Token.empty(), ""));
}

http::message_generator Router::NewSession(const Request& request, const std::string& client) {
    if (!OriginAllowed(request))
        return TextResponse(request, http::status::forbidden, kPlainText,
                            "a new session is started from this server's own page\n");
    if (!Setup.Token.empty()) {
        const auto now = TokenTries::Clock::now();
        if (!Tries.MayTry(client, now))
            return TextResponse(request, http::status::too_many_requests, kHtml,
                                MessagePage("Too many wrong tokens",
                                            "<p>Too many wrong tokens came from this address. "
                                            "Wait a minute, then try again.</p>"));
        // The compare takes as long whatever the guess.
        if (!SameToken(FormValue(request.body(), "token"), Setup.Token)) {
            Tries.Wrong(client, now);
            return TextResponse(request, http::status::forbidden, kHtml,
                                StartPage(true, "That is not the class token."));
        }
    }
    StartFailure failure = StartFailure::None;
    std::string detail;
    auto session = Room.Begin(CookieSession(request), failure, detail);
    if (!session) {
        switch (failure) {
            case StartFailure::ClassFull:
            case StartFailure::Stopping:
                return TextResponse(request, http::status::service_unavailable, kHtml,
                                    ClassFullPage());
            case StartFailure::DataFull:
                return TextResponse(
                    request, http::status::insufficient_storage, kHtml,
                    MessagePage("The class's space is full",
                                "<p>The sessions' directory holds as much as the instructor "
                                "allowed, so no new session can start. Ask the instructor.</p>"));
            default:
                return TextResponse(request, http::status::internal_server_error, kPlainText,
                                    "the session could not be started: " + detail + "\n");
        }
    }
    auto response = TextResponse(request, http::status::see_other, kPlainText, "");
    response.set(http::field::location, "/");
    response.set(http::field::set_cookie, std::string(kCookieName) + "=" + session->Id() +
                                              "; Path=/; HttpOnly; SameSite=Strict");
    return response;
}

http::message_generator Router::File(const Request& request, const std::string& name) {
    const auto session = CookieSession(request);
    const int fd = session && IsListedName(name) ? session->OpenFile(name) : -1;
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        if (fd >= 0) close(fd);
        return TextResponse(request, http::status::not_found, kPlainText,
                            "no such file in this session\n");
    }
    auto headers = [&](auto& response) {
        SecureHeaders(response);
        response.set(http::field::content_type, MediaTypeOf(name));
        response.set(http::field::content_disposition, AttachmentDisposition(name));
        response.keep_alive(request.keep_alive());
    };
    if (request.method() == http::verb::head) {
        close(fd);
        http::response<http::empty_body> response{http::status::ok, request.version()};
        headers(response);
        response.content_length(static_cast<uint64_t>(info.st_size));
        return response;
    }
    http::response<http::file_body> response{http::status::ok, request.version()};
    headers(response);
    beast::error_code ec;
    beast::file file;
    file.native_handle(fd);
    response.body().reset(std::move(file), ec);
    if (ec)
        return TextResponse(request, http::status::internal_server_error, kPlainText,
                            "the file could not be read\n");
    response.prepare_payload();
    return response;
}

}  // namespace serve
