/*
 * Starts reading one message; `buffer` must live until `done` runs.
 */
#include "serve/page_socket.h"
#include "serve/page_socket_stream.h"

namespace serve {

void PageSocket::Read(boost::beast::flat_buffer& buffer, Transferred done) {
    Ws->Ws.async_read(buffer, std::move(done));
}

}  // namespace serve
