#include "serve/page_socket.h"

#include <chrono>

#include "serve/page_socket_stream.h"

namespace serve {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

}  // namespace

PageSocket::PageSocket(boost::asio::ip::tcp::socket socket)
    : Ws(std::make_unique<Stream>(std::move(socket))) {}

PageSocket::~PageSocket() = default;

bool PageSocket::GotBinary() const {
    return Ws->Ws.got_binary();
}

boost::asio::any_io_executor PageSocket::Executor() {
    return Ws->Ws.get_executor();
}

void SetUpPageStream(PageSocket& socket, size_t readLimit) {
    websocket::stream<beast::tcp_stream>& ws = socket.Ws->Ws;
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(10);
    timeouts.idle_timeout = std::chrono::seconds(60);
    timeouts.keep_alive_pings = true;
    ws.set_option(timeouts);
    ws.read_message_max(readLimit);
    ws.binary(true);
    // Each message in one frame, so one send: Beast would cut it into
    // frames of 4 KB, a send each (a chart's message three, a text screen's two).
    ws.auto_fragment(false);
    ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& r) { r.set(http::field::server, "korvelan-serve"); }));
}

}  // namespace serve
