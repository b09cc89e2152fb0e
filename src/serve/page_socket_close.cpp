/*
 * Starts Beast's closing handshake; `done` is called when it ends.
 */
#include "serve/page_socket.h"
#include "serve/page_socket_stream.h"

namespace serve {

void PageSocket::Close(const boost::beast::websocket::close_reason& reason, Done done) {
    Ws->Ws.async_close(reason, std::move(done));
}

}  // namespace serve
