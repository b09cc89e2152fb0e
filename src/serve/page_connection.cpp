/*
 * Joins one page to one session over a WebSocket, driven by callbacks. Start's handshake leads to
 * Attach, which makes this the session's linked page and tells the former one to close; Read then
 * starts itself again after each good message, and Pump sends what has changed. IsOpen stops
 * further sends after an error or a takeover. The callbacks hold shared pointers to the
 * connection, so a shared pointer must own it before Start is called.
 */
#include "serve/page_connection.h"

#include <boost/asio/error.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket/error.hpp>
#include <chrono>

#include "host/web/web_wire.h"
#include "serve/server_log.h"

namespace serve {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

constexpr size_t kMaxKeyMessage = host::wire::kMaxKeyBytes;  // 512 key words

}  // namespace

PageConnection::PageConnection(asio::ip::tcp::socket socket, std::shared_ptr<Session> session,
                               std::unique_ptr<ConnectionPlaces::Place> place)
    : Ws(std::move(socket)), Attached(std::move(session)), Place(std::move(place)) {}

PageConnection::~PageConnection() {
    // The session's last page left (a newer one would hold the link).
    Session::PageLink& link = Attached->Link();
    // The weak link to this page has expired by now, so a live one belongs to a newer page. Shown
    // leaves out a connection whose handshake never succeeded.
    if (Shown && link.Page.expired()) link.Left = std::chrono::steady_clock::now();
}

void PageConnection::Start(const Request& request) {
    SetUpPageStream(Ws, kMaxKeyMessage);
    auto self = shared_from_this();
    Ws.Accept(request, [self](beast::error_code ec) {
        if (ec) {
            self->Report(ec, "the page's handshake");
            return;
        }
        self->Attach();
        self->Read();
        self->Pump();
    });
}

void PageConnection::Attach() {
    IsOpen = true;
    Shown = true;
    // Its session bounds the pages from here on, not its address.
    Place->BecomePage();
    Attached->Claim();
    Session::PageLink& link = Attached->Link();
    // Looked up before the link is overwritten below, or the old page could no longer be reached.
    if (auto old = link.Page.lock(); old && old.get() != this) old->Replace();
    link.Page = weak_from_this();
}

void PageConnection::Pump() {
    if (!IsOpen || Writing) return;
    // A member, not a local, because the socket reads from it until the write completes; Writing
    // keeps it from being rebuilt meanwhile.
    Outgoing = BuildUpdate(Attached->Model(), View);
    if (Outgoing.empty()) return;
    Writing = true;
    auto self = shared_from_this();
    Ws.Write(asio::buffer(Outgoing), [self](beast::error_code ec, size_t) {
        self->Writing = false;
        if (ec) {
            self->IsOpen = false;
            self->Report(ec, "cannot write to a page");
            return;
        }
        // Pump calls made during the write returned early, so look again; an empty update ends the
        // chain.
        self->Pump();
    });
}

void PageConnection::Replace() {
    if (!IsOpen) return;
    IsOpen = false;
    auto self = shared_from_this();
    Ws.Close(websocket::close_reason(websocket::close_code::going_away,
                                     "the session is open in another tab"),
             [self](beast::error_code ec) {
                 if (ec) self->Report(ec, "cannot close a page");
             });
}

void PageConnection::Read() {
    auto self = shared_from_this();
    Ws.Read(Incoming, [self](beast::error_code ec, size_t) {
        if (ec) {
            self->IsOpen = false;
            self->Report(ec, "cannot read from a page");
            return;
        }
        // Key words only: binary, whole words.
        const std::string words = beast::buffers_to_string(self->Incoming.data());
        // A read appends to the buffer, so this message must go before the next arrives.
        self->Incoming.consume(self->Incoming.size());
        if (!self->Ws.GotBinary() || words.size() % 2 != 0) {
            self->IsOpen = false;
            self->Report(make_error_code(beast::errc::bad_message), "a page sent no key words");
            self->Ws.Close(websocket::close_code::policy_error, [self](beast::error_code) {});
            return;
        }
        self->Attached->TypeKeys(words);
        self->Read();
    });
}

void PageConnection::Report(const beast::error_code& ec, const char* what) {
    if (Reported || ec == websocket::error::closed || ec == asio::error::eof ||
        ec == asio::error::operation_aborted)
        return;
    Reported = true;
    Fail(ec, std::string(what) + " (session " + Attached->Id().substr(0, 8) + ")");
}

}  // namespace serve
