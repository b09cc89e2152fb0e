// What one client may take of the server, so that no one machine can lock
// the class out: places for connections, and tries at the class token.
// A client is its address; an IPv6 client is its /64 network, which one
// machine usually holds whole.  Both are plain counters with no socket and
// no clock of their own (the time is passed in), so tests drive them
// directly.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace serve {

// The key of a client address: the IPv4 address (also when written as an
// IPv4-mapped IPv6 one), or the /64 network of an IPv6 address.
std::string ClientKey(const boost::asio::ip::address& address);

// The places for connections: at most `Total` at once, at most `PerAddress`
// from one client, and the last `Reserve` of the total only for clients
// that hold fewer than `ReserveShare` (what one page load needs at once),
// so that a newcomer still gets in while a few clients hold every other
// place.  A page's WebSocket stops counting
// against its client once it is attached to a session (the sessions bound
// those: one page each) but keeps its place in the total.
class ConnectionPlaces : public std::enable_shared_from_this<ConnectionPlaces> {
  public:
    struct Limits {
        int Total = 64;
        int PerAddress = 32;
        int Reserve = 8;
        int ReserveShare = 4;
    };

    // One connection's place; given back when it is destroyed.
    class Place {
      public:
        Place(std::shared_ptr<ConnectionPlaces> places, std::string client)
            : Owner(std::move(places)), Client(std::move(client)) {}
        ~Place();
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        // The connection became a session's page (see above).
        void BecomePage();

      private:
        std::shared_ptr<ConnectionPlaces> Owner;
        std::string Client;
        bool CountsForClient = true;
    };

    explicit ConnectionPlaces(Limits limits) : Caps(limits) {}

    // A place for a connection of `client`, or null when a limit is reached.
    std::unique_ptr<Place> Take(const std::string& client);
    int Open() const { return Total; }
    int OpenFor(const std::string& client) const;

  private:
    void Release(const std::string& client, bool countsForClient);

    Limits Caps;
    int Total = 0;
    std::map<std::string, int> PerClient;
};

// Wrong tokens per client: after `Limit` wrong ones within one `Window`
// the client may not try again until that window has passed.  Past
// `kClients` clients at once, the newest share one count, so that many
// addresses cannot grow the table without bound.
class TokenTries {
  public:
    using Clock = std::chrono::steady_clock;
    TokenTries(int limit, Clock::duration window) : Limit(limit), Window(window) {}

    // Whether `client` may try a token now.
    bool MayTry(const std::string& client, Clock::time_point now);
    // `client` gave a wrong token.
    void Wrong(const std::string& client, Clock::time_point now);

    static constexpr size_t kClients = 16384;

  private:
    struct Count {
        Clock::time_point Since;
        int Wrong = 0;
    };
    Count& For(const std::string& client, Clock::time_point now);

    int Limit;
    Clock::duration Window;
    std::map<std::string, Count> Clients;
};

}  // namespace serve
