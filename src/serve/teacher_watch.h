// A teacher's look at one session: a WebSocket that gets the session's
// display exactly as the trainee's page gets it (BuildUpdate, with a view
// of its own) and types nothing: whatever it sends is read and dropped.
// A session has any number of watchers beside its one page; none of them
// claims the session or keeps it from ending as gone.  A thumbnail's
// watcher gets at most one message a second.
//
// Lifetime: shared, held by its pending operations; TeacherPages keeps a
// weak link to pump it.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "serve/client_limits.h"
#include "serve/display_model.h"
#include "serve/page_socket.h"
#include "serve/session.h"

namespace serve {

class TeacherWatch : public std::enable_shared_from_this<TeacherWatch> {
  public:
    using Request = PageSocket::Request;

    TeacherWatch(boost::asio::ip::tcp::socket socket, std::shared_ptr<Session> session,
                 std::unique_ptr<ConnectionPlaces::Place> place, std::chrono::milliseconds gap);

    void Start(const Request& request);
    // Sends what this watcher has not seen yet, unless a message is on its
    // way or the gap since the last has not passed.
    void Pump();
    const Session& Watched() const { return *Shown; }

  private:
    void Read();

    PageSocket Ws;
    std::shared_ptr<Session> Shown;
    std::unique_ptr<ConnectionPlaces::Place> Place;
    std::chrono::milliseconds Gap;
    boost::asio::steady_timer GapTimer;
    std::chrono::steady_clock::time_point LastSent{};
    PageView View;
    boost::beast::flat_buffer Incoming;
    std::string Outgoing;
    bool IsOpen = false;
    bool Writing = false;
    bool Waiting = false;
};

}  // namespace serve
