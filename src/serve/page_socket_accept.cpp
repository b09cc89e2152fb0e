// The handshake alone: the longest of the stream's operations to compile.
#include "serve/page_socket.h"
#include "serve/page_socket_stream.h"

namespace serve {

void PageSocket::Accept(const Request& request, Done done) {
    Ws->Ws.async_accept(request, std::move(done));
}

}  // namespace serve
