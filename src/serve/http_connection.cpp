/*
 * Runs a client's connection as a loop of asynchronous steps: head, body, answer, write, then
 * waiting for the next request. The handler of a pending read or write holds a shared pointer that
 * keeps the connection alive. Answer tries the teacher's pages first, then a WebSocket upgrade,
 * then an ordinary request. An accepted upgrade gives the socket and the place away, so nothing
 * here may use the stream after it. A failed read or write closes the connection without an
 * answer.
 */
#include "serve/http_connection.h"

#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>

#include "serve/page_connection.h"
#include "serve/teacher_pages.h"

namespace serve {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

constexpr size_t kHeadLimit = 8192;
// The start page's form is all a body brings: a name and a token, even a
// pasted page of text as the name (to be refused with the reason, not
// with a dropped connection).
constexpr size_t kBodyLimit = 64 << 10;
constexpr auto kHeadTime = std::chrono::seconds(5);
constexpr auto kIdleTime = std::chrono::seconds(10);
constexpr auto kBodyTime = std::chrono::seconds(10);
constexpr auto kWriteTime = std::chrono::seconds(30);

}  // namespace

HttpConnection::HttpConnection(asio::ip::tcp::socket socket, std::string client,
                               std::unique_ptr<ConnectionPlaces::Place> place, Router& router)
    : Stream(std::move(socket)),
      Client(std::move(client)),
      Place(std::move(place)),
      Routes(router),
      Buffer(kHeadLimit + kBodyLimit) {}

void HttpConnection::WaitForRequest() {
    // Bytes already in the buffer belong to a request the client sent without waiting for the last
    // answer. They must be parsed first: the client may have nothing more to send, and a read
    // would then wait in vain.
    if (Buffer.size() > 0) {
        ReadHead();
        return;
    }
    // The head's deadline starts with its first byte.
    Stream.expires_after(kIdleTime);
    auto self = shared_from_this();
    Stream.async_read_some(Buffer.prepare(kHeadLimit), [self](beast::error_code ec, size_t n) {
        if (ec) {
            self->Close();
            return;
        }
        self->Buffer.commit(n);
        self->ReadHead();
    });
}

void HttpConnection::ReadHead() {
    // A parser takes one message only, so each request gets a fresh one; the buffer stays, as it
    // may hold bytes past the last request.
    Parser.emplace();
    Parser->header_limit(kHeadLimit);
    Parser->body_limit(kBodyLimit);
    Stream.expires_after(kHeadTime);
    auto self = shared_from_this();
    http::async_read_header(Stream, Buffer, *Parser, [self](beast::error_code ec, size_t) {
        if (ec) {
            self->Close();
            return;
        }
        self->ReadBody();
    });
}

void HttpConnection::ReadBody() {
    // A request without a body is complete once its head is read, so there is nothing more to wait
    // for.
    if (Parser->is_done()) {
        Answer();
        return;
    }
    Stream.expires_after(kBodyTime);
    auto self = shared_from_this();
    http::async_read(Stream, Buffer, *Parser, [self](beast::error_code ec, size_t) {
        if (ec) {
            self->Close();
            return;
        }
        self->Answer();
    });
}

void HttpConnection::Answer() {
    // The request is moved out of the parser and lives only until this method returns, so
    // keepAlive is read from it early and copied into the callbacks.
    Request request = Parser->release();
    if (TeacherPages* teacher = Routes.Teacher(); teacher && teacher->Takes(request)) {
        AnswerTeacher(*teacher, request);
        return;
    }
    if (beast::websocket::is_upgrade(request)) {
        if (std::shared_ptr<Session> session = Routes.PageSession(request)) {
            Stream.expires_never();
            auto page = std::make_shared<PageConnection>(Stream.release_socket(),
                                                         std::move(session), std::move(Place));
            page->Start(request);
            return;
        }
        Send(Routes.Refusal(request), false);
        return;
    }
    const bool keepAlive = request.keep_alive();
    // Nothing is read meanwhile: the next request waits for this answer.
    Stream.expires_never();
    auto self = shared_from_this();
    // True means the router took the request and answers through the callback, whose self keeps
    // the connection alive while no read or write is pending; false falls through to the immediate
    // answer.
    if (Routes.AnswerLater(request, Client, [self, keepAlive](http::message_generator message) {
            self->Send(std::move(message), keepAlive);
        }))
        return;
    Send(Routes.Answer(request, Client), keepAlive);
}

void HttpConnection::AnswerTeacher(TeacherPages& teacher, const Request& request) {
    if (beast::websocket::is_upgrade(request)) {
        if (std::shared_ptr<Session> session = teacher.WatchSession(request)) {
            Stream.expires_never();
            teacher.StartWatch(Stream.release_socket(), std::move(session), std::move(Place),
                               request);
            return;
        }
        Send(Routes.Refusal(request), false);
        return;
    }
    // The answer may come later (the archive is made off this thread).
    auto self = shared_from_this();
    const bool keepAlive = request.keep_alive();
    teacher.Answer(request, Client, [self, keepAlive](http::message_generator message) {
        self->Send(std::move(message), keepAlive);
    });
}

void HttpConnection::Send(http::message_generator message, bool keepAlive) {
    auto self = shared_from_this();
    Stream.expires_after(kWriteTime);
    beast::async_write(Stream, std::move(message), [self, keepAlive](beast::error_code ec, size_t) {
        if (ec || !keepAlive) {
            self->Close();
            return;
        }
        self->WaitForRequest();
    });
}

void HttpConnection::Close() {
    beast::error_code ignored;
    // Shutting down the sending side first marks the end of the answer for the client; errors are
    // ignored, as the client may have gone already.
    Stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    Stream.socket().close(ignored);
}

}  // namespace serve
