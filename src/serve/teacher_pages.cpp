/*
 * Serves the teacher's side of the server: pages, state, downloads and changes over HTTP, and
 * read-only looks at sessions over WebSockets. Answer exchanges a key for a cookie, turns away
 * whoever has no cookie, then hands POSTs to Post and matches the other paths itself. Replies are
 * given at once, except those for the archive, which wait in ArchiveWaiters until the disk worker
 * has made the file. A WebSocket is checked by WatchSession, then registered in Watchers by
 * StartWatch, and SessionChanged pumps it from there. These members have no lock, so the calls and
 * the archive's completion must not overlap.
 */
#include "serve/teacher_pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/beast/core/file.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/input_file.h"
#include "serve/http_text.h"
#include "serve/server_log.h"
#include "serve/session_files.h"
#include "serve/teacher_archive.h"
#include "serve/teacher_qr.h"
#include "serve/teacher_watch.h"

namespace serve {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

constexpr const char* kPlainText = "text/plain; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kScript = "text/javascript; charset=utf-8";
// 4 << 20 is 4,194,304 bytes (4 MiB), applied to each page file by itself.
constexpr size_t kPageFileLimit = 4 << 20;
// The trainees' cookies: a browser holding one is a trainee's.
constexpr const char* kTraineeCookies[] = {"korvelan-session", "korvelan-trainee"};
constexpr auto kThumbnailGap = std::chrono::milliseconds(1000);
// 20 ms between messages is at most 50 a second for a full-size watcher, against one a second for
// a thumbnail.
constexpr auto kWatchGap = std::chrono::milliseconds(20);

bool IsGet(const Request& request) {
    return request.method() == http::verb::get || request.method() == http::verb::head;
}

// A request may carry several Cookie fields. Beast keeps fields of one name next to each other, so
// the loop starts at the first and stops at the first field of another name.
bool HasAnyCookie(const Request& request, const char* name) {
    for (auto it = request.find(http::field::cookie);
         it != request.end() && it->name() == http::field::cookie; ++it)
        if (!CookieValues(it->value(), name).empty()) return true;
    return false;
}

http::message_generator Forbidden(const Request& request, const std::string& why) {
    return TextResponse(request, http::status::forbidden, kHtml,
                        MessagePage("The teacher's page", "<p>" + HtmlEscape(why) + "</p>"));
}

http::message_generator NotFound(const Request& request) {
    return TextResponse(request, http::status::not_found, kPlainText, "not found\n");
}

// The target without its query, and the query.
std::string PathOf(const std::string& target) {
    // Without a '?' find gives npos, and substr then takes the whole target.
    return target.substr(0, target.find('?'));
}
std::string QueryOf(const std::string& target) {
    const size_t mark = target.find('?');
    return mark == std::string::npos ? "" : target.substr(mark + 1);
}

}  // namespace

// Fills `setup` in place and stops at the first file that cannot be read, so after a failure some
// texts may be set and others not; `error` then tells about the file that failed.
bool ReadTeacherFiles(const std::string& webDir, TeacherSetup& setup, std::string& error) {
    const std::pair<const char*, std::string*> files[] = {{"teacher.html", &setup.Page},
                                                          {"teacher.js", &setup.Script},
                                                          {"teacher.css", &setup.Style},
                                                          {"watch.html", &setup.WatchPage},
                                                          {"watch.js", &setup.WatchScript}};
    for (const auto& [name, text] : files)
        if (!cli::ReadInputFile("page's file", webDir + "/" + name, kPageFileLimit, *text, error))
            return false;
    return true;
}

// Setup is declared before Access in the class, so it is already filled when Access takes the key
// out of it; swapping the two declarations would break this.
TeacherPages::TeacherPages(TeacherClass& room, const Router& router, TeacherSetup setup)
    : Room(room),
      Routes(router),
      Setup(std::move(setup)),
      Access(std::move(Setup.Key), Setup.KeyTries) {
    // A moved-from string may hold anything, so it is cleared to make sure that Setup keeps no
    // key.
    Setup.Key.clear();
    // The assignment of the last run of the server holds until changed.
    const std::string file = Setup.WorkDir + "/defaults";
    std::string error;
    // No file simply means that nothing was assigned yet, and is passed over in silence. A file
    // that is there but cannot be read is logged, and the sessions get no defaults file from here.
    if (access(file.c_str(), F_OK) == 0) {
        if (ReadAssignmentFile(file, Assigned, error))
            Room.SetDefaultsFile(file);
        else
            std::fprintf(stderr, "korvelan-serve: the teacher's assignment is not used: %s\n",
                         error.c_str());
    }
}

TeacherPages::~TeacherPages() {
    *Alive = false;
}

std::string TeacherPages::TeacherUrl(const std::string& url) const {
    return url + "teacher?key=" + Access.KeyInUrl();
}

// The query is cut off first so that "/teacher?key=..." matches, and the slash in the prefix keeps
// a path such as "/teachers" out.
bool TeacherPages::Takes(const Request& request) const {
    const std::string path = PathOf(std::string(request.target()));
    return Routes.HostAllowed(request) && (path == "/teacher" || path.starts_with("/teacher/"));
}

// A browser can send several cookies of this name, so each value is tried and one good one is
// enough.
bool TeacherPages::HasCookie(const Request& request) const {
    for (auto it = request.find(http::field::cookie);
         it != request.end() && it->name() == http::field::cookie; ++it)
        for (const std::string& value : CookieValues(it->value(), kTeacherCookie))
            if (Access.IsTeacherCookie(value)) return true;
    return false;
}

// Answers a visit that brings a key. TryKey gets the client, for counting its wrong tries, and
// whether the browser also holds a trainee's cookie; it fills `cookie` for the accepted case.
http::message_generator TeacherPages::Key(const Request& request, const std::string& client) {
    bool trainee = false;
    for (const char* name : kTraineeCookies) trainee = trainee || HasAnyCookie(request, name);
    std::string cookie;
    switch (Access.TryKey(FormValue(QueryOf(std::string(request.target())), "key"), client, trainee,
                          TokenTries::Clock::now(), cookie)) {
        case TeacherAccess::KeyAnswer::Accepted: {
            auto response = TextResponse(request, http::status::see_other, kPlainText, "");
            response.set(http::field::location, "/teacher");
            // The path keeps the cookie off requests for the trainees' pages, HttpOnly keeps it
            // from scripts, and SameSite=Strict keeps browsers from sending it with requests that
            // other sites start. Having no expiry, it lasts for the browser's session.
            response.set(http::field::set_cookie, std::string(kTeacherCookie) + "=" + cookie +
                                                      "; Path=/teacher; HttpOnly; SameSite=Strict");
            return response;
        }
        case TeacherAccess::KeyAnswer::TooMany:
            return TextResponse(request, http::status::too_many_requests, kHtml,
                                MessagePage("Too many wrong keys",
                                            "<p>Too many wrong keys came from this address. "
                                            "Wait a minute, then try again.</p>"));
        case TeacherAccess::KeyAnswer::FromTrainee:
            return Forbidden(request,
                             "This browser holds a trainee's session, so it cannot open the "
                             "teacher's page. Open the teacher's address in another browser or "
                             "profile.");
        case TeacherAccess::KeyAnswer::Wrong:
            break;
    }
    return Forbidden(request, "That is not the teacher's key.");
}

// Built anew for each call, so the state, the CSV and the archive each show the class as it was at
// their own request.
ClassView TeacherPages::View() const {
    return BuildClassView(Room.Store(), Room.TeacherSessions());
}

void TeacherPages::Answer(const Request& request, const std::string& client, Reply reply) {
    const std::string target(request.target());
    const std::string path = PathOf(target);
    const bool get = IsGet(request);
    // This must come before the cookie check, since a first visit has a key but no cookie yet. An
    // empty key does not count: "/teacher?key=" is treated like "/teacher".
    if (get && path == "/teacher" && !FormValue(QueryOf(target), "key").empty()) {
        reply(Key(request, client));
        return;
    }
    if (!HasCookie(request)) {
        reply(Forbidden(request,
                        "This page is the teacher's. Open the teacher's address, with its key, "
                        "that korvelan-serve showed when it started."));
        return;
    }
    if (request.method() == http::verb::post) {
        reply(Post(request, path));
        return;
    }
    if (!get) {
        reply(NotFound(request));
        return;
    }
    if (path == "/teacher") {
        reply(TextResponse(request, http::status::ok, kHtml, Setup.Page));
    } else if (path == "/teacher/teacher.js") {
        reply(TextResponse(request, http::status::ok, kScript, Setup.Script));
    } else if (path == "/teacher/watch.js") {
        reply(TextResponse(request, http::status::ok, kScript, Setup.WatchScript));
    } else if (path == "/teacher/teacher.css") {
        reply(TextResponse(request, http::status::ok, "text/css; charset=utf-8", Setup.Style));
    } else if (path == "/teacher/state.json") {
        std::vector<std::string> join = Room.Urls();
        reply(TextResponse(request, http::status::ok, "application/json",
                           StateJson(View(), join, AssignmentJson(Assigned))));
    } else if (path == "/teacher/join.svg") {
        const std::vector<std::string> urls = Room.Urls();
        // Made at the first request that finds an address and then kept. A failed attempt leaves
        // QrCode empty, so the next request tries again.
        if (QrCode.empty() && !urls.empty()) QrCode = QrSvg(urls.front());
        if (QrCode.empty())
            reply(NotFound(request));
        else
            reply(TextResponse(request, http::status::ok, "image/svg+xml", QrCode));
    } else if (path.starts_with("/teacher/watch/") && IsSessionId(path.substr(15)) &&
               Room.Find(path.substr(15))) {
        // "/teacher/watch/" has 15 characters, so substr(15) is the id. The same page goes out for
        // every session; the id only decides whether there is one to watch.
        reply(TextResponse(request, http::status::ok, kHtml, Setup.WatchPage));
    } else if (path == "/teacher/results.csv") {
        auto response =
            TextResponse(request, http::status::ok, "text/csv; charset=utf-8", ResultsCsv(View()));
        response.set(http::field::content_disposition, AttachmentDisposition("results.csv"));
        reply(std::move(response));
    } else if (path == "/teacher/reports.zip") {
        // The reply is moved away and answered later, so nothing here may use it after this call.
        Archive(request, std::move(reply));
    } else {
        reply(NotFound(request));
    }
}

// Answer has checked the cookie already. The Origin check stands before all the paths, so that no
// change is made for another site's page.
http::message_generator TeacherPages::Post(const Request& request, const std::string& path) {
    if (!Routes.OriginAllowed(request))
        return TextResponse(request, http::status::forbidden, kPlainText,
                            "the teacher's changes come from the teacher's own page\n");
    const auto done = [&] {
        return TextResponse(request, http::status::no_content, kPlainText, "");
    };
    if (path == "/teacher/end-all") {
        // The list is a copy, so stopping sessions cannot disturb the loop. It also names sessions
        // that are only remembered, hence the checks that one is still found and running.
        for (const LiveSession& live : Room.TeacherSessions())
            if (auto session = Room.Find(live.Id); session && session->Running())
                session->Stop("The instructor ended the session; its files stay.", "teacher");
        return done();
    }
    if (path.starts_with("/teacher/end/")) {
        // "/teacher/end/" has 13 characters. An id of the wrong form is answered with 404 and
        // never looked up.
        const std::string id = path.substr(13);
        auto session = IsSessionId(id) ? Room.Find(id) : nullptr;
        if (!session) return NotFound(request);
        session->Stop("The instructor ended the session; its files stay.", "teacher");
        return done();
    }
    if (path == "/teacher/assignment") {
        Assignment assignment;
        std::string error;
        const std::string file = Setup.WorkDir + "/defaults";
        // The order matters: the form is parsed, then the file is written, and only then do
        // Assigned and the defaults change. A bad form (400) or a failed write (500) thus leaves
        // Assigned and the defaults setting as they were.
        if (!ReadAssignmentForm(request.body(), assignment, error))
            return TextResponse(request, http::status::bad_request, kPlainText, error + "\n");
        if (!WriteAssignmentFile(file, assignment, error)) {
            std::fprintf(stderr, "korvelan-serve: %s\n", error.c_str());
            return TextResponse(request, http::status::internal_server_error, kPlainText,
                                error + "\n");
        }
        Assigned = assignment;
        // An assignment with nothing in it passes an empty path, so new sessions start without
        // defaults.
        Room.SetDefaultsFile(assignment.Empty() ? "" : file);
        return done();
    }
    return NotFound(request);
}

void TeacherPages::Archive(const Request& request, Reply reply) {
    // The request is gone by the time the archive is ready, so what the answer needs of it is
    // copied here.
    ArchiveWaiters.push_back({std::move(reply), request.version(), request.keep_alive(),
                              request.method() == http::verb::head});
    // The first waiter starts the work and later ones only join: three requests during one run
    // make one file and three answers. Those who join get the sessions as they were listed for the
    // first.
    if (ArchiveWaiters.size() > 1) return;  // the one being made serves it too
    std::vector<ArchiveFolder> folders;
    for (const TeacherSession& s : View().Sessions)
        folders.push_back({ArchiveFolderName(s.Name, s.Started, s.Id), s.Directory});
    // The process id and the counter keep names apart: the second archive of process 4321 is
    // reports-4321-2.zip.
    const std::string path = Setup.WorkDir + "/reports-" + std::to_string(getpid()) + "-" +
                             std::to_string(++Archives) + ".zip";
    // Shared because both functions below hold it: the first writes the error, the second reads it
    // once the work is done.
    auto error = std::make_shared<std::string>();
    // Copied so that the worker's function captures values only and never touches this object.
    const int dataFd = Setup.DataFd;
    std::weak_ptr<bool> alive = Alive;
    Setup.Disk->Run([dataFd, folders, path, error] { WriteArchive(dataFd, folders, path, *error); },
                    [this, alive, path, error] {
                        // Alive expires together with this object, so `this` may be used only
                        // after this test. When the object is gone, nobody is left to answer and
                        // the file is just deleted.
                        if (alive.expired()) {
                            unlink(path.c_str());
                            return;
                        }
                        ArchiveMade(path, *error);
                    });
}

void TeacherPages::ArchiveMade(const std::string& path, const std::string& error) {
    // The list is emptied before anyone is answered: a request arriving from inside a reply then
    // starts a new archive, instead of joining this finished one and changing the vector under the
    // loop.
    auto waiters = std::move(ArchiveWaiters);
    ArchiveWaiters.clear();
    if (!error.empty()) std::fprintf(stderr, "korvelan-serve: %s\n", error.c_str());
    for (ArchiveWaiter& waiter : waiters) {
        // Built by hand from the waiter's saved fields, since TextResponse needs the request.
        const auto failed = [&] {
            http::response<http::string_body> response{http::status::internal_server_error,
                                                       waiter.Version};
            SecureHeaders(response);
            response.set(http::field::content_type, kPlainText);
            response.keep_alive(waiter.KeepAlive);
            response.body() = "the archive could not be made\n";
            response.prepare_payload();
            waiter.Done(std::move(response));
        };
        // Each answer reads the file on a descriptor of its own.
        const int fd = error.empty() ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        struct stat info {};
        if (fd < 0 || fstat(fd, &info) != 0) {
            if (fd >= 0) close(fd);
            failed();
            continue;
        }
        const auto headers = [&](auto& response) {
            SecureHeaders(response);
            response.set(http::field::content_type, "application/zip");
            response.set(http::field::content_disposition, AttachmentDisposition("reports.zip"));
            response.keep_alive(waiter.KeepAlive);
        };
        // HEAD gets the headers of the download, with the length taken from fstat, and needs no
        // open file.
        if (waiter.Head) {
            close(fd);
            http::response<http::empty_body> response{http::status::ok, waiter.Version};
            headers(response);
            response.content_length(static_cast<uint64_t>(info.st_size));
            waiter.Done(std::move(response));
            continue;
        }
        http::response<http::file_body> response{http::status::ok, waiter.Version};
        headers(response);
        beast::error_code ec;
        beast::file file;
        // From here the beast::file owns the descriptor and closes it, also when reset fails;
        // closing it here as well would close it twice.
        file.native_handle(fd);
        response.body().reset(std::move(file), ec);
        if (ec) {
            failed();
            continue;
        }
        response.prepare_payload();
        waiter.Done(std::move(response));
    }
    // The open descriptors keep the file until they are done with it.
    unlink(path.c_str());
}

// Browsers let a page open a WebSocket to another site, so the Origin is checked here as well as
// the cookie. Each refusal gives the same null.
std::shared_ptr<Session> TeacherPages::WatchSession(const Request& request) const {
    const std::string path = PathOf(std::string(request.target()));
    if (!path.starts_with("/teacher/ws/") || !Routes.OriginAllowed(request) || !HasCookie(request))
        return nullptr;
    // "/teacher/ws/" has 12 characters; the query is already cut off, so "?thumb" does not end up
    // in the id.
    const std::string id = path.substr(12);
    return IsSessionId(id) ? Room.Find(id) : nullptr;
}

// `session` must not be null. The watcher takes over the socket, the session's pointer and the
// place.
void TeacherPages::StartWatch(boost::asio::ip::tcp::socket socket, std::shared_ptr<Session> session,
                              std::unique_ptr<ConnectionPlaces::Place> place,
                              const Request& request) {
    // Only the exact query "thumb" asks for the slow rate.
    const bool thumbnail = QueryOf(std::string(request.target())) == "thumb";
    // Read before the session is moved into the watcher.
    const std::string id = session->Id();
    auto watch =
        std::make_shared<TeacherWatch>(std::move(socket), std::move(session), std::move(place),
                                       thumbnail ? kThumbnailGap : kWatchGap);
    // Makes the list for a session's first watcher. Dropping the expired links here keeps it from
    // growing when a page reconnects again and again.
    auto& list = Watchers[id];
    std::erase_if(list, [](const std::weak_ptr<TeacherWatch>& w) { return w.expired(); });
    list.push_back(watch);
    // The local pointer keeps the watcher alive until its pending handshake holds it; the list has
    // only a weak link. A pump that comes before the handshake is done does nothing.
    watch->Start(request);
}

void TeacherPages::SessionChanged(const std::string& id) {
    auto it = Watchers.find(id);
    if (it == Watchers.end()) return;
    std::erase_if(it->second, [](const std::weak_ptr<TeacherWatch>& w) { return w.expired(); });
    for (const auto& weak : it->second)
        if (auto watch = weak.lock()) watch->Pump();
    // A session without watchers keeps no entry in the map.
    if (it->second.empty()) Watchers.erase(it);
}

}  // namespace serve
