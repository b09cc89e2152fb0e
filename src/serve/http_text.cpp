/*
 * Escapes, splits and decodes pieces of HTTP text, with no state shared between calls. FormValue
 * cuts the body at its separators first and only then hands one value to PercentDecode, so an
 * encoded separator inside a value cannot cut it. Bytes are classed as unsigned, since a plain
 * char may be negative and would then fail range checks or be invalid for the ctype functions.
 * AttachmentDisposition builds on PercentEncode, and SplitHost and CookieValues on Trim.
 */
#include "serve/http_text.h"

#include <cctype>

namespace serve {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Unreserved(unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each input character is looked at once, so an ampersand that an escape brings in is not
    // escaped again.
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

bool NextUtf8(std::string_view text, size_t& at, uint32_t& code) {
    if (at >= text.size()) return false;
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 1;
    uint32_t lowest = 0;
    code = lead;
    // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only start overlong forms, and 0xF5
    // upwards would pass U+10FFFF.
    if (lead >= 0xF5 || (lead >= 0x80 && lead < 0xC2)) return false;
    if (lead >= 0xF0) {
        length = 4;
        code = lead & 0x07;
        lowest = 0x10000;
    } else if (lead >= 0xE0) {
        length = 3;
        code = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xC2) {
        length = 2;
        code = lead & 0x1F;
        lowest = 0x80;
    }
    if (at + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
        code = (code << 6) | (next & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below the 0x800 a
    // three-byte form must reach, and F4 90 80 80 to 0x110000.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    at += length;
    return true;
}

std::string PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const bool escape = text[i] == '%' && i + 2 < text.size();
        const int high = escape ? HexDigit(text[i + 1]) : -1;
        const int low = escape ? HexDigit(text[i + 2]) : -1;
        // The test is on the text as written, so %2B still decodes to a plus sign.
        if (plusIsSpace && text[i] == '+') {
            out += ' ';
        } else if (high >= 0 && low >= 0) {
            out += static_cast<char>(high * 16 + low);
            // With the loop's own step this passes all three characters, and the output is not
            // decoded again: "%2541" gives "%41".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (Unreserved(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::string FormValue(std::string_view body, std::string_view name) {
    size_t at = 0;
    // The last piece leaves at one past the size, which ends the loop; an empty body gives one
    // empty piece, which matches no name.
    while (at <= body.size()) {
        size_t end = body.find('&', at);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view pair = body.substr(at, end - at);
        // The name is compared as written, undecoded, and a field without '=' is passed over; for
        // "name", "x=1&name=Ann+Lee" gives "Ann Lee".
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
            pair[name.size()] == '=')
            return PercentDecode(pair.substr(name.size() + 1), true);
        at = end + 1;
    }
    return {};
}

std::vector<std::string> CookieValues(std::string_view header, std::string_view name) {
    std::vector<std::string> values;
    size_t at = 0;
    while (at <= header.size()) {
        size_t end = header.find(';', at);
        if (end == std::string_view::npos) end = header.size();
        const std::string_view pair = Trim(header.substr(at, end - at));
        // Only the first '=' separates, so a value may hold more of them; it is returned
        // undecoded, with any quotes it has.
        const size_t equals = pair.find('=');
        if (equals != std::string_view::npos && Trim(pair.substr(0, equals)) == name)
            values.emplace_back(Trim(pair.substr(equals + 1)));
        at = end + 1;
    }
    return values;
}

std::string AttachmentDisposition(std::string_view name) {
    std::string plain;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // A quote or backslash would end or escape the quoted text, and '%' could be taken for an
        // escape, so each becomes an underscore, as does each byte outside printable ASCII.
        plain += byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '%' ? c : '_';
    }
    return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + PercentEncode(name);
}

bool SplitHost(std::string_view header, HostName& host) {
    host = HostName{};
    header = Trim(header);
    std::string_view name = header, port;
    // "[::1]:8080" gives the name "::1" and port 8080; without brackets the first colon ends the
    // name, so a bare IPv6 address is refused.
    if (!header.empty() && header.front() == '[') {
        const size_t close = header.find(']');
        if (close == std::string_view::npos) return false;
        name = header.substr(1, close - 1);
        const std::string_view rest = header.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
            if (port.empty()) return false;
        }
    } else if (const size_t colon = header.find(':'); colon != std::string_view::npos) {
        name = header.substr(0, colon);
        port = header.substr(colon + 1);
        if (port.empty()) return false;
    }
    if (name.empty() || name.size() > 255) return false;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // A colon can get here only from inside brackets. On a refusal, host may be left partly
        // filled.
        if (std::isalnum(byte) == 0 && c != '-' && c != '.' && c != '_' && c != ':') return false;
        host.Name += static_cast<char>(std::tolower(byte));
    }
    if (!port.empty()) {
        // Five digits reach at most 99999, so the sum cannot overflow before the range check.
        if (port.size() > 5) return false;
        int value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 65535) return false;
        host.Port = value;
    }
    return true;
}

bool SameToken(std::string_view a, std::string_view b) {
    // Every byte of the longer one is looked at, whatever the other holds.
    const size_t length = a.size() > b.size() ? a.size() : b.size();
    // Unequal lengths set a bit that no later OR can clear; without it, a token would equal itself
    // followed by zero bytes, as the shorter one is padded with zeros.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < length; ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
        const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

}  // namespace serve
