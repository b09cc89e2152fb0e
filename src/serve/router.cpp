/*
 * Answers the server's HTTP requests: the start page and its forms, the page's script and style,
 * and a trainee's files as a JSON list or as downloads. The Host field is checked before anything
 * is served, and the requests that change something, /new and /leave, also need a matching Origin.
 * Two cookies tell who is asking: the trainee's is looked up in the store, and the session's
 * counts only for a session of that trainee. The classroom holds the sessions and the store; the
 * router keeps its setup and the record of wrong tokens.
 */
#include "serve/router.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/beast/core/file.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>

#include "serve/design_api.h"
#include "serve/session_files.h"
#include "serve/trainee_name.h"

namespace serve {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

// Carries one session's id. It is sent without an age, so it ends with the browser's own session.
constexpr const char* kCookieName = "korvelan-session";
// Carries the trainee's id and outlasts single sessions; without it the session cookie is not
// looked at for a session.
constexpr const char* kTraineeCookie = "korvelan-trainee";
constexpr const char* kJson = "application/json";
// The files listed of one session, and the sessions listed of a trainee
// (newest first): the listing is read on the network thread, so bounded.
constexpr size_t kListedFiles = 1000;
// With the bound above, one listing holds at most 100 times 1000 names.
constexpr size_t kListedSessions = 100;
constexpr const char* kPlainText = "text/plain; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";

// The page that starts a session: the trainee's name, with the token's
// field when one is asked; `name` is what was typed last time, `why` what
// was wrong with it (shown only after a try).
std::string StartPage(bool askToken, const std::string& name, const std::string& why) {
    // Both texts are escaped here, the name because it lands inside a quoted attribute, so callers
    // pass them plain.
    return MessagePage(
        "KorVelan",
        (why.empty() ? "" : "<p class=\"error\" role=\"alert\">" + HtmlEscape(why) + "</p>") +
            "<form method=\"post\" action=\"/new\" class=\"start\">"
            "<p><label>Your name: <input type=\"text\" name=\"name\" required autofocus "
            "autocomplete=\"name\" spellcheck=\"false\" value=\"" +
            HtmlEscape(name) + "\"></label></p>" +
            (askToken ? "<p><label>The class token: <input type=\"password\" name=\"token\" "
                        "autocomplete=\"off\"></label></p>"
                      : "") +
            "<p><button>Start the program</button></p></form>");
}

// A known trainee with no session in memory (the server has restarted, or
// the session is long gone): their files, a new session, or leave.
std::string WelcomeBackPage(const std::string& name) {
    // The form for a new session has no fields: NewSession knows this trainee by the cookie.
    return MessagePage(
        "KorVelan", "<p>Welcome back, <span class=\"trainee-name\">" + HtmlEscape(name) +
                        "</span>. Your earlier sessions have ended; their files are below.</p>"
                        "<form method=\"post\" action=\"/new\"><button autofocus>Start a new "
                        "session</button></form>"
                        "<section aria-labelledby=\"files-heading\"><h2 id=\"files-heading\">Your "
                        "files</h2><div id=\"files\"><p class=\"none\">none yet</p></div></section>"
                        "<form method=\"post\" action=\"/leave\"><button id=\"leave\">Finish and "
                        "leave</button></form>"
                        "<script type=\"module\" src=\"/files.js\"></script>");
}

std::string CookieLine(const char* name, const std::string& value, int maxAge) {
    // The value is put in as it is, so it must hold no ";"; the callers pass an id or nothing.
    // HttpOnly keeps the cookie from the page's scripts, and SameSite=Strict keeps browsers from
    // sending it with requests that other sites start.
    std::string line = std::string(name) + "=" + value + "; Path=/; HttpOnly; SameSite=Strict";
    // A negative age leaves Max-Age out, which makes a cookie for the browser's session. 0 is
    // written and tells the browser to delete the cookie at once; 12 hours give "Max-Age=43200".
    if (maxAge >= 0) line += "; Max-Age=" + std::to_string(maxAge);
    return line;
}

// Seconds since 1970 by the system clock, because the value goes into a trainee's record, where a
// steady clock's count would mean nothing after a restart.
int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string ClassFullPage() {
    return MessagePage("The class is full",
                       "<p>the class is full: every place of this server is taken. Try again "
                       "when a trainee has finished, or ask the instructor.</p>");
}

// HEAD takes the same routes as GET; TextResponse and File then leave the body out.
bool IsGet(const Request& request) {
    return request.method() == http::verb::get || request.method() == http::verb::head;
}

}  // namespace

// Nothing but our own script and style, no
// framing, no guessing of types, nothing kept in caches.
void SecureHeaders(http::response_header<>& response) {
    response.set(http::field::server, "korvelan-serve");
    // This policy also refuses inline script and style, so the pages here link to files of their
    // own. A new kind of content, such as a font, would need a directive of its own.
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

http::response<http::string_body> TextResponse(const Request& request, http::status status,
                                               const char* type, std::string body) {
    http::response<http::string_body> response{status, request.version()};
    SecureHeaders(response);
    response.set(http::field::content_type, type);
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    // Sets Content-Length from the body, so it has to run after the body is in place and before
    // HEAD empties it.
    response.prepare_payload();
    // HEAD: the length of what GET would send, and nothing of it.
    if (request.method() == http::verb::head) response.body().clear();
    return response;
}

std::string MessagePage(const std::string& title, const std::string& body) {
    // The title is escaped here but the body goes in as HTML, so callers must escape any foreign
    // text in it first.
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           HtmlEscape(title) +
           "</title><link rel=\"stylesheet\" href=\"/korvelan.css\"></head>"
           "<body class=\"message\"><main><h1>" +
           HtmlEscape(title) + "</h1>" + body + "</main></body></html>\n";
}

// Tries reads the limit from the member Setup, since the parameter has been moved from; Setup must
// therefore be declared before Tries in the class.
Router::Router(Classroom& room, RouterSetup setup)
    : Room(room), Setup(std::move(setup)), Tries(Setup.TokenTries, std::chrono::minutes(1)) {}

bool Router::HostAllowed(const Request& request) const {
    const auto field = request.find(http::field::host);
    HostName host;
    if (field == request.end() || !SplitHost(field->value(), host)) return false;
    // A Host field without a port means port 80. An own name with a port must match it: with
    // "class:8080" configured, a request for plain "class" is refused, while "class" configured
    // without a port matches on any.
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
    // Comparing the two fields alone would pass any name that both agree on, so the host must also
    // be one of the server's own.
    return HostAllowed(request) && (value == "http://" + own || value == "https://" + own);
}

std::optional<store::Trainee> Router::CookieTrainee(const Request& request) const {
    // Beast keeps fields of the same name next to each other, so the walk starts at the first
    // Cookie field and stops at the first other one. One field may hold the name several times;
    // the first id that the store knows wins.
    for (auto it = request.find(http::field::cookie);
         it != request.end() && it->name() == http::field::cookie; ++it)
        for (const std::string& id : CookieValues(it->value(), kTraineeCookie))
            if (IsSessionId(id))
                if (auto trainee = Room.Store().FindTrainee(id)) return trainee;
    return std::nullopt;
}

std::shared_ptr<Session> Router::CookieSession(const Request& request) const {
    // The session cookie alone opens nothing: without a known trainee there is no session.
    const auto trainee = CookieTrainee(request);
    if (!trainee) return nullptr;
    // A session named by the cookie counts only when it is in memory and belongs to this trainee;
    // a stale or foreign id is passed over.
    for (auto it = request.find(http::field::cookie);
         it != request.end() && it->name() == http::field::cookie; ++it)
        for (const std::string& id : CookieValues(it->value(), kCookieName))
            if (IsSessionId(id))
                if (auto session = Room.Find(id); session && session->TraineeId() == trainee->Id)
                    return session;
    // No cookie fitted, so take what the classroom has as the trainee's current session, which may
    // be null.
    return Room.Current(trainee->Id);
}

std::shared_ptr<Session> Router::PageSession(const Request& request) const {
    // The origin is checked here as well because browsers let pages of any site open a WebSocket,
    // without the limits they set on other requests.
    if (request.target() != "/ws" || Room.Stopping() || !OriginAllowed(request)) return nullptr;
    return CookieSession(request);
}

http::message_generator Router::Refusal(const Request& request) const {
    // Tells the two refusals apart: 421 for a host name that is not ours, 403 for everything else.
    if (!HostAllowed(request))
        return TextResponse(request, http::status::misdirected_request, kPlainText,
                            "this server does not answer for that host name\n");
    return TextResponse(request, http::status::forbidden, kPlainText,
                        "not a page of a session of this server\n");
}

http::message_generator Router::Answer(const Request& request, const std::string& client) {
    if (!HostAllowed(request)) return Refusal(request);
    // Compared whole, query included, so "/?x" is not "/" and ends as not found.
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
    if (request.method() == http::verb::post && target == "/leave") return LeaveClass(request);
    if (get && target == "/files.json") return FileList(request);
    // 7 is the length of "/files/"; the rest goes to File still percent-encoded, because File
    // splits it before decoding.
    if (get && target.rfind("/files/", 0) == 0) return File(request, target.substr(7));
    return TextResponse(request, http::status::not_found, kPlainText, "not found\n");
}

bool Router::AnswerLater(const Request& request, const std::string& client,
                         std::function<void(http::message_generator)> reply) {
    // False means that nothing was done and `reply` was not taken, so the caller still has to
    // answer. After true the answer comes through `reply`. A null Design stands for a server
    // without the designer.
    if (!Setup.Design || !HostAllowed(request) || !Setup.Design->Takes(request)) return false;
    Setup.Design->Answer(request, client, std::move(reply));
    return true;
}

http::message_generator Router::Page(const Request& request) {
    // A known trainee gets the program's page when there is a session for it, else the page with
    // their earlier files. The check for a free place comes after this, so a full class does not
    // keep trainees from their files.
    if (const auto trainee = CookieTrainee(request)) {
        if (CookieSession(request))
            return TextResponse(request, http::status::ok, kHtml, Setup.IndexPage);
        return TextResponse(request, http::status::ok, kHtml, WelcomeBackPage(trainee->Name));
    }
    if (!Room.HasPlace())
        return TextResponse(request, http::status::service_unavailable, kHtml, ClassFullPage());
    return TextResponse(request, http::status::ok, kHtml, StartPage(!Setup.Token.empty(), "", ""));
}

http::message_generator Router::NewSession(const Request& request, const std::string& client) {
    // Comes before the token is looked at, so a form sent from another site cannot use up the
    // tries of this address.
    if (!OriginAllowed(request))
        return TextResponse(request, http::status::forbidden, kPlainText,
                            "a new session is started from this server's own page\n");
    // A trainee known by their cookie has shown the token and said their
    // name already: "Start a new session" asks for neither.
    std::optional<store::Trainee> trainee = CookieTrainee(request);
    const bool known = trainee.has_value();
    if (!known) {
        const std::string name = FormValue(request.body(), "name");
        // Checked now but reported only after the token has passed, so the reasons for refusing a
        // name are shown only to those who have the token.
        const NameProblem problem = CheckName(name);
        // Typed again into the form only when it is a name.
        const std::string shown = problem == NameProblem::None ? name : "";
        const bool askToken = !Setup.Token.empty();
        if (askToken) {
            // One reading of the clock serves both the test and the record of a wrong try.
            const auto now = TokenTries::Clock::now();
            if (!Tries.MayTry(client, now))
                return TextResponse(request, http::status::too_many_requests, kHtml,
                                    MessagePage("Too many wrong tokens",
                                                "<p>Too many wrong tokens came from this address. "
                                                "Wait a minute, then try again.</p>"));
            const std::string token = FormValue(request.body(), "token");
            // No token typed is no wrong token: the form again, without a
            // word about the token.
            if (token.empty())
                return TextResponse(request, http::status::forbidden, kHtml,
                                    StartPage(true, shown, ""));
            // The compare takes as long whatever the guess.
            if (!SameToken(token, Setup.Token)) {
                // Only a token that was typed and did not match is counted; the empty one returned
                // above.
                Tries.Wrong(client, now);
                return TextResponse(request, http::status::forbidden, kHtml,
                                    StartPage(true, shown, "That is not the class token."));
            }
        }
        if (problem != NameProblem::None)
            return TextResponse(request, http::status::bad_request, kHtml,
                                StartPage(askToken, "", NameProblemText(problem)));
        // Exists only in this function until Begin is called, so the refusals above leave no
        // trainee behind.
        trainee = store::Trainee{NewSessionId(), name, Now()};
        // A new id that does not have the form of one means that the random source failed. Going
        // on would hand out a cookie that CookieTrainee never accepts.
        if (!IsSessionId(trainee->Id))
            return TextResponse(request, http::status::internal_server_error, kPlainText,
                                "the session could not be started: no random numbers\n");
    }
    StartFailure failure = StartFailure::None;
    std::string detail;
    // `known` tells Begin whether the trainee came out of the store or was made just now. On
    // failure it returns null, and `failure` picks the page below.
    auto session = Room.Begin(*trainee, known, failure, detail);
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
            case StartFailure::NoRecord:
                return TextResponse(
                    request, http::status::internal_server_error, kHtml,
                    MessagePage("No session can start",
                                "<p>The class's records cannot be written, so no session can "
                                "start: it would be lost. Ask the instructor.</p>"));
            // `detail` goes out as plain text, so it needs no escaping.
            default:
                return TextResponse(request, http::status::internal_server_error, kPlainText,
                                    "the session could not be started: " + detail + "\n");
        }
    }
    // 303 makes the browser fetch "/" with GET, so reloading the page does not send the form
    // again.
    auto response = TextResponse(request, http::status::see_other, kPlainText, "");
    response.set(http::field::location, "/");
    // insert, not set: set would replace the field already there, and the answer carries two
    // cookies.
    response.insert(http::field::set_cookie, CookieLine(kCookieName, session->Id(), -1));
    // Kept across a browser's restart for the day of the class; each new
    // session renews it.
    response.insert(http::field::set_cookie,
                    CookieLine(kTraineeCookie, trainee->Id, Setup.KeepHours * 3600));
    return response;
}

http::message_generator Router::LeaveClass(const Request& request) {
    if (!OriginAllowed(request))
        return TextResponse(request, http::status::forbidden, kPlainText,
                            "a session is left from this server's own page\n");
    // A browser without a known trainee still gets the answer below, so leaving twice does no
    // harm.
    if (const auto trainee = CookieTrainee(request)) Room.Leave(trainee->Id);
    // The browser forgets the trainee, so the next person at it starts
    // afresh; the trainee's files stay in the store.
    auto response = TextResponse(request, http::status::see_other, kPlainText, "");
    response.set(http::field::location, "/");
    // The name and path must be those the cookie was set with, or the browser would keep the old
    // one; the age of 0 deletes it.
    response.insert(http::field::set_cookie, CookieLine(kCookieName, "", 0));
    response.insert(http::field::set_cookie, CookieLine(kTraineeCookie, "", 0));
    return response;
}

http::message_generator Router::FileList(const Request& request) {
    // The trainee decides what is listed; no id from the request's target is used.
    const auto trainee = CookieTrainee(request);
    if (!trainee)
        return TextResponse(request, http::status::forbidden, kJson,
                            "{\"error\":\"no trainee of this class\"}\n");
    std::string json = "{\"name\":" + JsonString(trainee->Name) + ",\"sessions\":[";
    const auto sessions = Room.Store().SessionsOf(trainee->Id);
    const auto current = CookieSession(request);
    for (size_t i = 0; i < sessions.size() && i < kListedSessions; ++i) {
        // The directory comes from the store's record, so ended sessions are listed too, also
        // after a restart.
        const store::SessionRecord& record = sessions[i];
        std::vector<std::string> names;
        ListSessionFiles(Room.DataDirectory(), record.Directory, kListedFiles, names);
        // The comma goes in front of every entry but the first, which keeps the array valid for
        // any count, none included. `ended` is null while the store has no end for the session,
        // and `current` is true for at most the one this browser would get.
        json += std::string(i == 0 ? "" : ",") + "{\"id\":" + JsonString(record.Id) +
                ",\"started\":" + std::to_string(record.Started) +
                ",\"ended\":" + (record.Ended ? std::to_string(*record.Ended) : "null") +
                ",\"current\":" + (current && current->Id() == record.Id ? "true" : "false") +
                ",\"files\":[";
        for (size_t k = 0; k < names.size(); ++k)
            json += (k == 0 ? "" : ",") + JsonString(names[k]);
        json += "]}";
    }
    json += "]}\n";
    return TextResponse(request, http::status::ok, kJson, std::move(json));
}

http::message_generator Router::File(const Request& request, const std::string& path) {
    // "SID/NAME": a file of one of the trainee's sessions, in memory or
    // only in the store; "NAME": of the current one.  Each part is decoded
    // on its own, so that an escaped "/" stays in the name (and fails it).
    const size_t slash = path.find('/');
    // Decoded only after the split: "a%2Fb" holds no slash yet, so it is taken as one name.
    const std::string name =
        PercentDecode(slash == std::string::npos ? path : path.substr(slash + 1), false);
    // Stays -1 through every failure below: a bad name, an unknown trainee, somebody else's
    // session or a missing file. All of them end in the same 404, so the answer does not tell
    // which it was.
    int fd = -1;
    // The name is tested first, so a bad one costs no look into the store. The lambda below reads
    // `trainee` unchecked and may be called only when it is set.
    const auto trainee = IsListedName(name) ? CookieTrainee(request) : std::nullopt;
    // The session's directory as the store has it, when it is the trainee's.
    auto open = [&](const std::string& id) {
        // The id comes from the request, so its owner is compared with the trainee before the
        // directory is used.
        const auto record = IsSessionId(id) ? Room.Store().FindSession(id) : std::nullopt;
        return record && record->TraineeId == trainee->Id
                   ? OpenSessionFile(Room.DataDirectory(), record->Directory, name)
                   : -1;
    };
    if (trainee && slash != std::string::npos) {
        fd = open(PercentDecode(path.substr(0, slash), false));
    } else if (trainee) {
        // The browser's session, running or not, in memory or (after a
        // restart) only in the store.
        if (const auto session = CookieSession(request))
            fd = session->OpenFile(name);
        else
            for (auto it = request.find(http::field::cookie);
                 fd < 0 && it != request.end() && it->name() == http::field::cookie; ++it)
                for (const std::string& id : CookieValues(it->value(), kCookieName))
                    if ((fd = open(id)) >= 0) break;
    }
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        // fstat may have failed on an open descriptor, which nothing else owns yet.
        if (fd >= 0) close(fd);
        return TextResponse(request, http::status::not_found, kPlainText,
                            "no such file in this session\n");
    }
    // Generic because HEAD and GET answer with different body types; both must carry the same
    // fields.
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
        // The size fstat gave, set by hand because an empty body has none to work it out from.
        response.content_length(static_cast<uint64_t>(info.st_size));
        return response;
    }
    http::response<http::file_body> response{http::status::ok, request.version()};
    headers(response);
    beast::error_code ec;
    beast::file file;
    // From here `file` owns the descriptor and closes it when it goes, so the ways out below must
    // not close it.
    file.native_handle(fd);
    // Hands the open file to the body and works out its size, which may fail and then gives the
    // 500 below.
    response.body().reset(std::move(file), ec);
    if (ec)
        return TextResponse(request, http::status::internal_server_error, kPlainText,
                            "the file could not be read\n");
    // Sets Content-Length from that size; the contents are read while the answer is being sent,
    // not here.
    response.prepare_payload();
    return response;
}

}  // namespace serve
