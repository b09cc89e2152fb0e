// A page's WebSocket: shows one session on one page and takes its keys.
// Each page has at most one message in flight (BuildUpdate makes it from
// what the page has not seen yet), so a page that stops reading costs one
// message of memory and gets the latest state when it reads again.
//
// What it is told: Start() with the upgrade request the router accepted;
// Pump() when the session's display changed; Replace() when another page
// took the session over.  What it returns: key words, to the session
// (whole binary words only: anything else closes this page alone).  A
// read or write that fails is logged once for the connection; a page that
// closes in the usual way is not.
//
// Lifetime: shared, held by its pending operations; the session holds a
// weak link to it (Session::Link).  When the last page of a session goes,
// the time is noted there for the server's gone-page rule.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <memory>
#include <string>

#include "serve/client_limits.h"
#include "serve/display_model.h"
#include "serve/page_socket.h"
#include "serve/session.h"

namespace serve {

class PageConnection : public std::enable_shared_from_this<PageConnection> {
  public:
    using Request = PageSocket::Request;

    PageConnection(boost::asio::ip::tcp::socket socket, std::shared_ptr<Session> session,
                   std::unique_ptr<ConnectionPlaces::Place> place);
    ~PageConnection();

    void Start(const Request& request);
    // Sends what the page has not seen yet, unless a message is on its way.
    void Pump();
    // Another page took over the session.
    void Replace();

  private:
    void Attach();
    void Read();
    // Logs `ec` once for this connection, unless it is an ordinary close.
    void Report(const boost::beast::error_code& ec, const char* what);

    PageSocket Ws;
    std::shared_ptr<Session> Attached;
    std::unique_ptr<ConnectionPlaces::Place> Place;
    PageView View;
    boost::beast::flat_buffer Incoming;
    std::string Outgoing;
    bool IsOpen = false;
    bool Writing = false;
    bool Reported = false;
    bool Shown = false;  // it was the session's page
};

}  // namespace serve
