/*
 * Counts what each client holds or has got wrong, in maps keyed by a client string such as
 * ClientKey makes from an address. Take raises the total and the client's count, and the Place it
 * returns lowers them through Release when it is destroyed. Token tries go through For, which
 * finds or starts the client's window. Nothing here locks, so calls must not overlap.
 */
#include "serve/client_limits.h"

#include <cstdio>

namespace serve {

std::string ClientKey(const boost::asio::ip::address& address) {
    if (address.is_v4()) return address.to_v4().to_string();
    const auto v6 = address.to_v6();
    if (v6.is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
    // The first eight bytes are the /64: 2001:db8::1 gives "2001:0db8:0000:0000::/64".
    const auto bytes = v6.to_bytes();
    char text[64];
    std::snprintf(text, sizeof text, "%02x%02x:%02x%02x:%02x%02x:%02x%02x::/64", bytes[0], bytes[1],
                  bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
    return text;
}

ConnectionPlaces::Place::~Place() {
    Owner->Release(Client, CountsForClient);
}

void ConnectionPlaces::Place::BecomePage() {
    // The cleared flag keeps the destructor from lowering the client's count a second time.
    if (!CountsForClient) return;
    CountsForClient = false;
    auto it = Owner->PerClient.find(Client);
    if (it != Owner->PerClient.end() && --it->second <= 0) Owner->PerClient.erase(it);
}

std::unique_ptr<ConnectionPlaces::Place> ConnectionPlaces::Take(const std::string& client) {
    const int held = OpenFor(client);
    if (Total >= Caps.Total || held >= Caps.PerAddress) return nullptr;
    // With the default limits, once 56 places are taken a client holding 4 is refused and one
    // holding 3 still gets in.
    if (held >= Caps.ReserveShare && Total >= Caps.Total - Caps.Reserve) return nullptr;
    ++Total;
    ++PerClient[client];
    return std::make_unique<Place>(shared_from_this(), client);
}

int ConnectionPlaces::OpenFor(const std::string& client) const {
    auto it = PerClient.find(client);
    return it == PerClient.end() ? 0 : it->second;
}

void ConnectionPlaces::Release(const std::string& client, bool countsForClient) {
    --Total;
    if (!countsForClient) return;
    auto it = PerClient.find(client);
    if (it != PerClient.end() && --it->second <= 0) PerClient.erase(it);
}

TokenTries::Count& TokenTries::For(const std::string& client, Clock::time_point now) {
    auto it = Clients.find(client);
    if (it == Clients.end()) {
        if (Clients.size() >= kClients)
            for (auto old = Clients.begin(); old != Clients.end();)
                old = now - old->second.Since >= Window ? Clients.erase(old) : std::next(old);
        // Still full: the newcomers share one count.
        const std::string key = Clients.size() >= kClients ? std::string("*") : client;
        // An existing "*" entry is kept with its count, so the map never exceeds kClients + 1
        // entries.
        it = Clients.try_emplace(key, Count{now, 0}).first;
    }
    if (now - it->second.Since >= Window) it->second = Count{now, 0};
    return it->second;
}

bool TokenTries::MayTry(const std::string& client, Clock::time_point now) {
    return For(client, now).Wrong < Limit;
}

void TokenTries::Wrong(const std::string& client, Clock::time_point now) {
    ++For(client, now).Wrong;
}

}  // namespace serve
