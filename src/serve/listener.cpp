/*
 * Keeps one accept pending at a time and hands each socket that gets a place to the handler. Open
 * sets up the acceptor and starts the chain; a completed accept starts the next one directly or,
 * after a failure, through Retry's timer. Delay is both the current wait and the sign that
 * failures are going on: zero means there are none.
 */
#include "serve/listener.h"

#include "serve/server_log.h"

namespace serve {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

constexpr std::chrono::milliseconds kFirstDelay{50};
constexpr std::chrono::milliseconds kLongestDelay{1000};

}  // namespace

Listener::Listener(asio::io_context& io, ConnectionPlaces::Limits limits, Connection onConnection)
    : Acceptor(io),
      Backoff(io),
      Places(std::make_shared<ConnectionPlaces>(limits)),
      OnConnection(std::move(onConnection)) {}

bool Listener::Open(const tcp::endpoint& at, std::string& error) {
    error_code ec;
    Acceptor.open(at.protocol(), ec);
    // This must come before bind, or a restart could be refused while old connections on the port
    // linger.
    if (!ec) Acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) Acceptor.bind(at, ec);
    if (!ec) Acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + at.address().to_string() + ":" + std::to_string(at.port()) +
                ": " + ec.message();
        return false;
    }
    Accept();
    return true;
}

void Listener::Close() {
    error_code ignored;
    Acceptor.close(ignored);
    Backoff.cancel();
}

unsigned short Listener::Port() const {
    error_code ec;
    return Acceptor.local_endpoint(ec).port();
}

void Listener::Accept() {
    // The handler holds a bare this, so the listener must outlive it, even after Close.
    Acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        if (!Acceptor.is_open() || ec == asio::error::operation_aborted) return;
        if (ec) {
            if (Delay.count() == 0) Fail(ec, "cannot take a connection (trying again)");
            // Failures in a row wait 50, 100, 200, 400, 800 and then 1000 ms each; the log test
            // above needs Delay as it was before this.
            Delay = Delay.count() == 0 ? kFirstDelay : std::min(kLongestDelay, Delay * 2);
            Retry();
            return;
        }
        if (Delay.count() != 0) Say("taking connections again");
        Delay = std::chrono::milliseconds(0);
        error_code ignored;
        const tcp::endpoint peer = socket.remote_endpoint(ignored);
        const std::string client = ClientKey(peer.address());
        if (auto place = Places->Take(client)) {
            // Keys and screens are small and wanted at once.
            socket.set_option(tcp::no_delay(true), ignored);
            OnConnection(std::move(socket), client, std::move(place));
        } else {
            socket.close(ignored);
        }
        Accept();
    });
}

void Listener::Retry() {
    Backoff.expires_after(Delay);
    Backoff.async_wait([this](error_code ec) {
        // A wait that ended just before Close may still arrive without an error, so the acceptor
        // is checked too.
        if (!ec && Acceptor.is_open()) Accept();
    });
}

}  // namespace serve
