// One client's plain HTTP connection: reads requests, hands each to the
// router and writes its answer, until the client closes, a deadline
// passes, or the request is a WebSocket upgrade (then the connection
// becomes a PageConnection, which takes over its socket and its place).
//
// Deadlines, so that a client sending slowly or not at all holds its place
// for seconds only: the head of a request (request line and headers) must
// arrive whole within kHeadTime of its first byte, or of the connection's
// start for the first request; a kept-alive connection waits kIdleTime for
// the next request; a body and a write have kBodyTime each.  Sizes are
// bounded too (8 KiB of head, 4 KiB of body).
//
// Lifetime: shared, held by its pending operation only.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <memory>
#include <optional>
#include <string>

#include "serve/client_limits.h"
#include "serve/router.h"

namespace serve {

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
  public:
    HttpConnection(boost::asio::ip::tcp::socket socket, std::string client,
                   std::unique_ptr<ConnectionPlaces::Place> place, Router& router);

    void Start() { ReadHead(); }

  private:
    void WaitForRequest();
    void ReadHead();
    void ReadBody();
    void Answer();
    // A request of the teacher's pages (serve/teacher_pages.h).
    void AnswerTeacher(TeacherPages& teacher, const Request& request);
    void Send(boost::beast::http::message_generator message, bool keepAlive);
    void Close();

    boost::beast::tcp_stream Stream;
    std::string Client;
    std::unique_ptr<ConnectionPlaces::Place> Place;
    Router& Routes;
    boost::beast::flat_buffer Buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> Parser;
};

}  // namespace serve
