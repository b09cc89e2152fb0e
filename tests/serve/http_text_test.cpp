// The HTTP text the server reads and writes, each piece on its own.
#include "serve/http_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each special character is replaced once, looking at the original text alone. Were the ampersand
// replaced after the angle brackets, "<" would end as "&amp;lt;". Text that already looks like an
// entity gets no exception. Both kinds of quote are replaced, so the result also fits inside an
// attribute.
TEST(HttpText, HtmlEscapeLeavesNoMarkup) {
    const struct {
        const char* Name;
        std::string Text, Html;
    } cases[] = {
        {"plain", "KORVELAN.out", "KORVELAN.out"},
        {"a tag", "<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
        {"out of an attribute", "\"><script>", "&quot;&gt;&lt;script&gt;"},
        {"single quotes", "it's", "it&#39;s"},
        {"an entity stays text", "&amp;", "&amp;amp;"},
        {"UTF-8 untouched", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(serve::HtmlEscape(c.Text), c.Html) << c.Name;
}

TEST(HttpText, PercentEncodingGoesBothWays) {
    const struct {
        const char* Name;
        std::string Text, Encoded;
    } cases[] = {
        {"plain", "KORVELAN.out", "KORVELAN.out"},
        {"a quote and a tag", "\"><b>x.out", "%22%3E%3Cb%3Ex.out"},
        {"a hash", "run#1.out", "run%231.out"},
        {"a slash, a space, a percent", "a/b c%", "a%2Fb%20c%25"},
        {"UTF-8 bytes", "caf\xC3\xA9", "caf%C3%A9"},
        {"unreserved marks", "-._~", "-._~"},
    };
    // A space is encoded as %20 and not as a plus, so decoding with the plus rule off gives back
    // the original text, byte by byte for UTF-8.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(serve::PercentEncode(c.Text), c.Encoded);
        EXPECT_EQ(serve::PercentDecode(c.Encoded, false), c.Text);
    }
    // These work in one direction only: "100%" decodes to itself, but encoding it gives "100%25".
    // A percent sign without two hex digits after it is kept as text and is not an error.
    const struct {
        const char* Name;
        std::string Encoded, Text;
        bool Plus;
    } decodes[] = {
        {"a broken escape stays", "100%", "100%", false},
        {"half an escape stays", "%4", "%4", false},
        {"not hex stays", "%zz", "%zz", false},
        {"lower-case hex", "%2e%2e", "..", false},
        {"plus in a path", "a+b", "a+b", false},
        {"plus in a form", "a+b", "a b", true},
        {"an escaped plus in a form", "a%2Bb", "a+b", true},
    };
    // A plus made by decoding must stay a plus: "a%2Bb" gives "a+b" even in a form. Turning pluses
    // into spaces after the escapes were decoded would give "a b".
    for (const auto& c : decodes)
        EXPECT_EQ(serve::PercentDecode(c.Encoded, c.Plus), c.Text) << c.Name;
}

// Values are decoded by the form rule, plus as a space. A missing field and an empty one both give
// an empty string, so a caller can't tell them apart. Of two fields with the same name, the first
// counts.
TEST(HttpText, FormValues) {
    const struct {
        const char* Name;
        std::string Body, Field, Value;
    } cases[] = {
        {"alone", "token=swordfish", "token", "swordfish"},
        {"among others", "a=1&token=x%2Dy&b=2", "token", "x-y"},
        {"the first of two", "token=one&token=two", "token", "one"},
        {"a longer name is another", "tokens=no&token=yes", "token", "yes"},
        {"a shorter name is another", "toke=no", "token", ""},
        {"missing", "a=1", "token", ""},
        {"empty value", "token=", "token", ""},
        {"spaces", "token=a+b%20c", "token", "a b c"},
        {"empty body", "", "token", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(serve::FormValue(c.Body, c.Field), c.Value) << c.Name;
}

// All values under the name are returned, in the order of the header, since a header may carry the
// same cookie name twice. The name must match whole and ends at the first equals sign, so in
// "a=korvelan-session=evil" the cookie is a. The blank after a semicolon is optional.
TEST(HttpText, CookieValues) {
    using Values = std::vector<std::string>;
    const struct {
        const char* Name;
        std::string Header;
        Values Found;
    } cases[] = {
        {"alone", "korvelan-session=abc", {"abc"}},
        {"among others", "a=1; korvelan-session=abc; b=2", {"abc"}},
        {"twice", "korvelan-session=one;korvelan-session=two", {"one", "two"}},
        {"a name that ends the same", "xkorvelan-session=evil", {}},
        {"a name that starts the same", "korvelan-sessionx=evil", {}},
        {"in another's value", "a=korvelan-session=evil", {}},
        {"none", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serve::CookieValues(c.Header, "korvelan-session"), c.Found) << c.Name;
}

// The name is given twice. In the quoted form a quote or backslash, which could end or alter the
// string, becomes an underscore, and so does each byte outside ASCII: the two bytes of é give two.
// The second form keeps the exact name, percent-encoded.
TEST(HttpText, AttachmentNamesCannotEndTheHeader) {
    const struct {
        const char* Name;
        std::string File, Header;
    } cases[] = {
        {"plain", "KORVELAN.out",
         "attachment; filename=\"KORVELAN.out\"; filename*=UTF-8''KORVELAN.out"},
        {"a quote", "\"><b>x.out",
         "attachment; filename=\"_><b>x.out\"; filename*=UTF-8''%22%3E%3Cb%3Ex.out"},
        {"a backslash", "a\\b", "attachment; filename=\"a_b\"; filename*=UTF-8''a%5Cb"},
        {"UTF-8", "caf\xC3\xA9", "attachment; filename=\"caf__\"; filename*=UTF-8''caf%C3%A9"},
    };
    for (const auto& c : cases) EXPECT_EQ(serve::AttachmentDisposition(c.File), c.Header) << c.Name;
}

// The name comes back in lower case and without the brackets of IPv6, and a port of -1 means that
// none was given. A colon with nothing after it is refused, which is not the same as no port.
// 65536 is the first number above the largest port.
TEST(HttpText, HostHeaders) {
    const struct {
        const char* Name;
        std::string Header;
        bool Valid;
        std::string Host;
        int Port;
    } cases[] = {
        {"address and port", "127.0.0.1:8080", true, "127.0.0.1", 8080},
        {"a name, no port", "Class.Example", true, "class.example", -1},
        {"IPv6", "[::1]:8080", true, "::1", 8080},
        {"IPv6, no port", "[fe80::1]", true, "fe80::1", -1},
        {"blanks around", " localhost:80 ", true, "localhost", 80},
        {"empty", "", false, "", -1},
        {"an empty port", "localhost:", false, "", -1},
        {"a port too large", "localhost:65536", false, "", -1},
        {"a port of letters", "localhost:http", false, "", -1},
        {"a path", "evil.example/x", false, "", -1},
        {"user info", "user@evil.example", false, "", -1},
        {"IPv6 unclosed", "[::1", false, "", -1},
        {"IPv6 junk after", "[::1]x", false, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        serve::HostName host;
        EXPECT_EQ(serve::SplitHost(c.Header, host), c.Valid);
        // For a refused header only the return value is checked; the contents of host are left
        // open.
        if (!c.Valid) continue;
        EXPECT_EQ(host.Name, c.Host);
        EXPECT_EQ(host.Port, c.Port);
    }
}

TEST(HttpText, SameToken) {
    const struct {
        const char* Name;
        std::string A, B;
        bool Same;
    } cases[] = {
        {"equal", "class-of-2026", "class-of-2026", true},
        {"last byte differs", "class-of-2026", "class-of-2025", false},
        {"one longer", "class-of-2026", "class-of-20266", false},
        {"a prefix", "class", "class-of-2026", false},
        {"empty against a token", "", "class-of-2026", false},
        {"both empty", "", "", true},
        {"a NUL is a byte", std::string("a\0b", 3), std::string("a\0c", 3), false},
    };
    for (const auto& c : cases) {
        // Both orders are tried because lengths may differ: a comparison that stopped at the end
        // of its first argument would accept "class" against "class-of-2026" in one order only.
        EXPECT_EQ(serve::SameToken(c.A, c.B), c.Same) << c.Name;
        EXPECT_EQ(serve::SameToken(c.B, c.A), c.Same) << c.Name;
    }
}

}  // namespace
