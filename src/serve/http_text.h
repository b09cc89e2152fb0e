// The pieces of HTTP text the server reads and writes, kept apart from any
// socket so that each can be tried on its own: the escaping of text put
// into our pages, the values of a form, the cookie of a session, names in
// URLs and in downloads, the Host a request names, and the comparison of a
// token.  Everything here is a pure function of its arguments; none of it
// throws on input of any shape (a broken escape or a header of a strange
// form gives an empty or an unchanged result, never an exception).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace serve {

// `text` made safe inside HTML text and inside a double-quoted attribute.
std::string HtmlEscape(std::string_view text);

// `text` as a JSON string, quotes included: `"` and `\` escaped, control
// characters as \u00XX; other bytes as they are (the caller's text is UTF-8).
std::string JsonString(std::string_view text);

// Decodes the UTF-8 sequence at `at` into `code` and moves `at` past it;
// false (nothing moved) for bytes that are no UTF-8: a bad lead or
// continuation byte, an overlong form, a surrogate, past U+10FFFF, cut short.
bool NextUtf8(std::string_view text, size_t& at, uint32_t& code);

// `text` with %XX escapes decoded (and '+' as a space when `plusIsSpace`,
// as a form writes it); an escape that is broken stays as it is written.
std::string PercentDecode(std::string_view text, bool plusIsSpace);
// `text` with every byte but the unreserved ones (letters, digits, "-._~")
// written as %XX: safe in any part of a URL.
std::string PercentEncode(std::string_view text);

// The decoded value of the first field `name` of a form body
// (application/x-www-form-urlencoded); empty when there is none.
std::string FormValue(std::string_view body, std::string_view name);

// The values of every cookie `name` in the value of one Cookie header, in
// the order given.
std::vector<std::string> CookieValues(std::string_view header, std::string_view name);

// The value of a Content-Disposition header that offers `name` as a
// download: a plain-ASCII name for old clients and the exact name encoded
// for the others, so that no name can end the header's quoted text.
std::string AttachmentDisposition(std::string_view name);

// A Host header taken apart: the name in lower case (an IPv6 address
// without its brackets), and the port, or -1 when none is written.
struct HostName {
    std::string Name;
    int Port = -1;
};
// False when `header` is not a host name with an optional port.
bool SplitHost(std::string_view header, HostName& host);

// True when `a` and `b` are the same; how long it takes depends only on
// their lengths, never on where they differ.
bool SameToken(std::string_view a, std::string_view b);

}  // namespace serve
