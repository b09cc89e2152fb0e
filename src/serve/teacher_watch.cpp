/*
 * Sends a session's display to one watcher. Once Start's handshake is done, Read keeps draining
 * input, which is also how a closed connection is noticed, and Pump sends updates. The flags allow
 * one write and one timer at a time, and each handler's shared pointer keeps the object alive.
 */
#include "serve/teacher_watch.h"

#include <boost/beast/core/error.hpp>

namespace serve {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;

// Whatever a watcher sends is dropped; a message larger than this closes it.
constexpr size_t kMaxIncoming = 1024;

}  // namespace

TeacherWatch::TeacherWatch(asio::ip::tcp::socket socket, std::shared_ptr<Session> session,
                           std::unique_ptr<ConnectionPlaces::Place> place,
                           std::chrono::milliseconds gap)
    : Ws(std::move(socket)),
      Shown(std::move(session)),
      Place(std::move(place)),
      Gap(gap),
      GapTimer(Ws.Executor()) {}

void TeacherWatch::Start(const Request& request) {
    SetUpPageStream(Ws, kMaxIncoming);
    auto self = shared_from_this();
    Ws.Accept(request, [self](beast::error_code ec) {
        if (ec) return;
        self->IsOpen = true;
        // A teacher's watchers are bounded by the sessions, not by the
        // teacher's address.
        self->Place->BecomePage();
        self->Read();
        self->Pump();
    });
}

void TeacherWatch::Pump() {
    // Nothing is queued for a call turned away here: the pending write or timer pumps again when
    // it ends, and what changed meanwhile goes out together.
    if (!IsOpen || Writing || Waiting) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - LastSent < Gap) {
        Waiting = true;
        // With a gap of 1000 ms and the last message 300 ms ago, this waits another 700 ms.
        GapTimer.expires_at(LastSent + Gap);
        auto self = shared_from_this();
        GapTimer.async_wait([self](beast::error_code) {
            self->Waiting = false;
            self->Pump();
        });
        return;
    }
    Outgoing = BuildUpdate(Shown->Model(), View);
    if (Outgoing.empty()) return;
    Writing = true;
    LastSent = now;
    auto self = shared_from_this();
    // The buffer only refers to Outgoing, which must stay unchanged until the handler runs;
    // Writing sees to that.
    Ws.Write(asio::buffer(Outgoing), [self](beast::error_code ec, size_t) {
        self->Writing = false;
        if (ec) {
            self->IsOpen = false;
            return;
        }
        self->Pump();
    });
}

void TeacherWatch::Read() {
    auto self = shared_from_this();
    Ws.Read(Incoming, [self](beast::error_code ec, size_t) {
        // Nothing a watcher sends reaches the session.
        self->Incoming.consume(self->Incoming.size());
        if (ec) {
            self->IsOpen = false;
            // The timer's handler still runs, but its Pump returns at once as IsOpen is false, so
            // the object need not outlive the connection by a whole gap.
            self->GapTimer.cancel();
            return;
        }
        self->Read();
    });
}

}  // namespace serve
