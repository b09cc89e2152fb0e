// The server's door: takes the TCP connections and gives each a place (see
// ConnectionPlaces) or closes it at once, costing nothing.
//
// What it is told: where to listen (Open), and when to stop (Close).  What
// it returns: each connection that got a place, with its client's key, to
// the handler given at construction.
//
// When accept fails (the descriptor limit: EMFILE, ENFILE; no memory) it
// waits before trying again, 50 ms doubling to 1 s while the failures go
// on: the connection the kernel cannot hand over would otherwise wake it
// at once, for ever, at full processor time.  The failure is logged once
// for each run of them.
//
// Lifetime: made by the server, opened once; Close() ends the accepting.
// The places outlive it (each holds the counts it belongs to).
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "serve/client_limits.h"

namespace serve {

class Listener {
  public:
    using Connection = std::function<void(boost::asio::ip::tcp::socket socket, std::string client,
                                          std::unique_ptr<ConnectionPlaces::Place> place)>;

    Listener(boost::asio::io_context& io, ConnectionPlaces::Limits limits, Connection onConnection);

    // Binds and listens; false with a one-line reason in `error`.
    bool Open(const boost::asio::ip::tcp::endpoint& at, std::string& error);
    void Close();
    // The port listened on (the one asked for, or the kernel's choice for 0).
    unsigned short Port() const;

  private:
    void Accept();
    void Retry();

    boost::asio::ip::tcp::acceptor Acceptor;
    boost::asio::steady_timer Backoff;
    std::chrono::milliseconds Delay{0};
    std::shared_ptr<ConnectionPlaces> Places;
    Connection OnConnection;
};

}  // namespace serve
