// The teacher's pages, every one under /teacher and none without the
// teacher's cookie (serve/teacher_access.h):
//   GET  /teacher?key=KEY       sets the cookie and sends the browser on to
//                               /teacher, the key gone from the address
//   GET  /teacher               the class: sessions, runs, chart, the join
//                               code, the assignment (teacher.html and .js)
//   GET  /teacher/state.json    what that page shows, polled every second
//   GET  /teacher/join.svg      the trainees' address as a QR code
//   GET  /teacher/watch/ID      one session's screen, read-only (watch.html)
//   GET  /teacher/ws/ID         a WebSocket of that screen (?thumb: at most
//                               one message a second, for the thumbnails)
//   GET  /teacher/results.csv   every run, as the runs table shows it
//   GET  /teacher/reports.zip   every session's files, made on the disk
//                               worker and then sent from its file
//   POST /teacher/end/ID, /teacher/end-all, /teacher/assignment
//                               only from this server's own pages (Origin)
// Everything else under /teacher is 404 with the cookie, 403 without.
//
// What it is told: each request for it, with the client's key; each change
// of a session's display (SessionChanged), to pump the session's watchers.
// What it answers: through the Reply it is given, at once, or for the
// archive once the disk worker has made it.
//
// Lifetime: made by the server after the router, which it outlives not:
// the server owns both and destroys this one first.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "serve/client_limits.h"
#include "serve/disk_worker.h"
#include "serve/router.h"
#include "serve/session.h"
#include "serve/teacher_access.h"
#include "serve/teacher_assignment.h"
#include "serve/teacher_data.h"

namespace serve {

class TeacherWatch;

// What the teacher's pages need of the server.
class TeacherClass {
  public:
    // Every session the server runs or still remembers.
    virtual std::vector<LiveSession> TeacherSessions() const = 0;
    virtual std::shared_ptr<Session> Find(const std::string& id) const = 0;
    // The class's store; null when the server keeps none.
    virtual store::ClassStore* Store() const = 0;
    // The trainees' addresses, the first one for the QR code.
    virtual std::vector<std::string> Urls() const = 0;
    // New sessions start with the defaults file `path` (empty: none).
    virtual void SetDefaultsFile(const std::string& path) = 0;

  protected:
    ~TeacherClass() = default;
};

struct TeacherSetup {
    std::string Key;    // empty: one is made
    int KeyTries = 10;  // wrong keys a minute from one client
    // The pages' files, read by ReadTeacherFiles.
    std::string Page, Script, Style, WatchPage, WatchScript;
    // The server's own directory for the assignment and the archives being
    // made (an absolute path), and the data directory.
    std::string WorkDir;
    int DataFd = -1;
    std::shared_ptr<DiskWorker> Disk;
};

// Reads teacher.html, teacher.js, teacher.css, watch.html and watch.js
// from `webDir`.
bool ReadTeacherFiles(const std::string& webDir, TeacherSetup& setup, std::string& error);

class TeacherPages {
  public:
    using Reply = std::function<void(boost::beast::http::message_generator)>;

    TeacherPages(TeacherClass& room, const Router& router, TeacherSetup setup);
    ~TeacherPages();

    // False when no key could be made.
    bool HasKey() const { return Access.HasKey(); }
    // The teacher's address for a trainees' address `url` ("http://h:p/").
    std::string TeacherUrl(const std::string& url) const;

    // Whether `request` is one of these pages' (on a host of this server).
    bool Takes(const Request& request) const;
    void Answer(const Request& request, const std::string& client, Reply reply);

    // A WebSocket on /teacher/ws/ID: the session it may watch, or null.
    std::shared_ptr<Session> WatchSession(const Request& request) const;
    void StartWatch(boost::asio::ip::tcp::socket socket, std::shared_ptr<Session> session,
                    std::unique_ptr<ConnectionPlaces::Place> place, const Request& request);
    void SessionChanged(const std::string& id);

  private:
    struct ArchiveWaiter {
        Reply Done;
        unsigned Version = 11;
        bool KeepAlive = false;
        bool Head = false;
    };

    bool HasCookie(const Request& request) const;
    boost::beast::http::message_generator Key(const Request& request, const std::string& client);
    boost::beast::http::message_generator Post(const Request& request, const std::string& path);
    ClassView View() const;
    void Archive(const Request& request, Reply reply);
    void ArchiveMade(const std::string& path, const std::string& error);

    TeacherClass& Room;
    const Router& Routes;
    TeacherSetup Setup;
    TeacherAccess Access;
    Assignment Assigned;
    std::string QrCode;  // made once, for the first address
    std::map<std::string, std::vector<std::weak_ptr<TeacherWatch>>> Watchers;
    std::vector<ArchiveWaiter> ArchiveWaiters;
    int Archives = 0;
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};

}  // namespace serve
