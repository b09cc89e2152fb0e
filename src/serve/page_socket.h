// A page's WebSocket (a trainee's or a teacher's watcher's) behind a plain
// interface: accept, read, write and close, each calling back once.  The
// Beast stream under it is instantiated in the page_socket*.cpp files only,
// one operation to a file, because its templates under the sanitizers are
// the longest compiles of the server: the connections that use it compile
// without them, and the operations compile side by side.
//
// Set up (SetUpPageStream) before Accept: a handshake within 10 s,
// half-open connections ended (no answer to two pings in a minute), binary
// messages, each sent in one frame, incoming ones of at most `readLimit` bytes, and the server's
// name on the answer.  One read and one write may be pending at a time, as
// on the stream itself; the buffers handed in must outlive the operation.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cstddef>
#include <functional>
#include <memory>

namespace serve {

class PageSocket {
  public:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    using Done = std::function<void(boost::beast::error_code)>;
    using Transferred = std::function<void(boost::beast::error_code, size_t)>;

    explicit PageSocket(boost::asio::ip::tcp::socket socket);
    ~PageSocket();
    PageSocket(const PageSocket&) = delete;
    PageSocket& operator=(const PageSocket&) = delete;

    // The WebSocket handshake answering `request` (an upgrade the router
    // accepted).
    void Accept(const Request& request, Done done);
    // One whole message into `buffer`.
    void Read(boost::beast::flat_buffer& buffer, Transferred done);
    // `bytes` as one binary message.
    void Write(boost::asio::const_buffer bytes, Transferred done);
    void Close(const boost::beast::websocket::close_reason& reason, Done done);
    // Whether the last message read was binary.
    bool GotBinary() const;
    boost::asio::any_io_executor Executor();

    // The Beast stream (page_socket_stream.h); only the operations' files
    // see it.
    struct Stream;

  private:
    friend void SetUpPageStream(PageSocket& ws, size_t readLimit);
    std::unique_ptr<Stream> Ws;
};

void SetUpPageStream(PageSocket& ws, size_t readLimit);

}  // namespace serve
