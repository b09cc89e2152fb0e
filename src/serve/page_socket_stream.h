// The stream behind a PageSocket, for the files that instantiate its
// operations (page_socket*.cpp) and no others.
#pragma once

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "serve/page_socket.h"

namespace serve {

struct PageSocket::Stream {
    explicit Stream(boost::asio::ip::tcp::socket socket) : Ws(std::move(socket)) {}
    boost::beast::websocket::stream<boost::beast::tcp_stream> Ws;
};

}  // namespace serve
