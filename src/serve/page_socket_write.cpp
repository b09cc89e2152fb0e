/*
 * Starts one write; the bytes are not copied before sending.
 */
#include "serve/page_socket.h"
#include "serve/page_socket_stream.h"

namespace serve {

void PageSocket::Write(boost::asio::const_buffer bytes, Transferred done) {
    Ws->Ws.async_write(bytes, std::move(done));
}

}  // namespace serve
