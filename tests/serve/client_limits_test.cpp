// What one client may take of the server: places for connections and tries
// at the token, driven directly (no sockets, the time passed in).
#include "serve/client_limits.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using serve::ConnectionPlaces;

// The key decides which addresses count as one client. An IPv4 address mapped into IPv6 falls back
// to its dotted form, so both spellings share one count. An IPv6 address keeps just its first four
// groups, padded to four digits: the two rows differing in ::1 and ::9 give the same key.
TEST(ClientLimits, ClientKeys) {
    namespace ip = boost::asio::ip;
    const struct {
        const char* Name;
        const char* Address;
        const char* Key;
    } cases[] = {
        {"IPv4", "192.168.1.7", "192.168.1.7"},
        {"IPv4 mapped into IPv6", "::ffff:192.168.1.7", "192.168.1.7"},
        {"IPv6: its /64", "2001:db8:1:2:aaaa::1", "2001:0db8:0001:0002::/64"},
        {"the same /64", "2001:db8:1:2:ffff::9", "2001:0db8:0001:0002::/64"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serve::ClientKey(ip::make_address(c.Address)), c.Key) << c.Name;
}

TEST(ClientLimits, OneClientCannotTakeEveryPlace) {
    // Of the 12 places, 5 are the reserve, so 7 go by the per-address limit alone. Client a stops
    // at 4; b gets 3, which makes 7, and is refused a fourth because it already holds more than
    // the reserve's share of 2. Then c, d and e take 2, 1 and 2 from the reserve.
    auto places = std::make_shared<ConnectionPlaces>(
        ConnectionPlaces::Limits{.Total = 12, .PerAddress = 4, .Reserve = 5, .ReserveShare = 2});
    std::vector<std::unique_ptr<ConnectionPlaces::Place>> held;
    // A granted place stays open as long as its pointer lives, so it is moved into held; letting
    // it go here would free it at once. The result is noted before the move, which leaves place
    // null.
    auto take = [&](const char* client) {
        auto place = places->Take(client);
        const bool got = place != nullptr;
        if (got) held.push_back(std::move(place));
        return got;
    };
    const struct {
        const char* Name;
        const char* Client;
        int Times;
        int Granted;
    } steps[] = {
        {"a greedy client gets its share", "a", 6, 4},
        {"a second one too, up to the reserve", "b", 6, 3},
        {"a newcomer gets its share of the reserve", "c", 3, 2},
        {"another newcomer too", "d", 1, 1},
        {"and another", "e", 2, 2},
        {"then the total is reached", "f", 1, 0},
    };
    // The steps build on one another: no place is given back between them, so each count holds
    // just in this order.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Name);
        int granted = 0;
        for (int i = 0; i < s.Times; ++i) granted += take(s.Client) ? 1 : 0;
        EXPECT_EQ(granted, s.Granted);
    }
    EXPECT_EQ(places->Open(), 12);
    // A place given back is there for the next one.
    held.erase(held.begin());
    // The places are held in the order granted, so the one erased was a's first, leaving 3 of its
    // 4.
    EXPECT_EQ(places->OpenFor("a"), 3);
    // With 11 open, the last place is in the reserve, and f holds none yet. The new place goes to
    // the end of held, where the next step finds it.
    EXPECT_TRUE(take("f"));
    // A page leaves its client's count but keeps its place in the total.
    held.back()->BecomePage();
    EXPECT_EQ(places->OpenFor("f"), 0);
    EXPECT_EQ(places->Open(), 12);
    // Destroying the places also returns the one that became a page, so the total falls to 0 and
    // not to 1.
    held.clear();
    EXPECT_EQ(places->Open(), 0);
    EXPECT_EQ(places->OpenFor("a"), 0);
}

TEST(ClientLimits, WrongTokensWaitForTheWindow) {
    using Clock = serve::TokenTries::Clock;
    // Wrong tries count against the limit. The third MayTry still passes with two counted, and
    // after the third Wrong the client must wait. The wait ends at exactly one minute: 59 seconds
    // is refused, 60 is allowed.
    serve::TokenTries tries(3, std::chrono::minutes(1));
    const Clock::time_point start{};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(tries.MayTry("a", start));
        tries.Wrong("a", start);
    }
    EXPECT_FALSE(tries.MayTry("a", start + std::chrono::seconds(59)));
    EXPECT_TRUE(tries.MayTry("b", start)) << "another client is not held back";
    EXPECT_TRUE(tries.MayTry("a", start + std::chrono::minutes(1)));
}

TEST(ClientLimits, ManyClientsShareOneCountPastTheTable) {
    using Clock = serve::TokenTries::Clock;
    serve::TokenTries tries(1, std::chrono::minutes(1));
    const Clock::time_point now{};
    // With a limit of 1, these calls use up the table's entries with different clients. The wrong
    // try of newcomer-1 then lands in the shared count, so newcomer-2 is refused without having
    // tried at all.
    for (size_t i = 0; i < serve::TokenTries::kClients; ++i) tries.Wrong(std::to_string(i), now);
    tries.Wrong("newcomer-1", now);
    EXPECT_FALSE(tries.MayTry("newcomer-2", now));
    // Once the window has passed the table makes room again.
    EXPECT_TRUE(tries.MayTry("newcomer-3", now + std::chrono::minutes(1)));
}

}  // namespace
