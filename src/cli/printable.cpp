/*
 * Copies text for display, escaping what could disturb a terminal. Printable keeps plain ASCII and
 * asks PrintableUtf8 about the rest: a valid sequence is copied whole, otherwise one byte is
 * escaped and decoding starts afresh at the next.
 */
#include "cli/printable.h"

#include <cstdio>

namespace cli {

namespace {

// Length of the UTF-8 sequence at `text[i]` that shows as a printable
// character (no C1 control), else 0.
size_t PrintableUtf8(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused here, before the loop could read past
    // it.
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates, past Unicode and the C1 controls.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // kLeast is indexed by length: E0 81 81 decodes to 0x41, below the three-byte least of 0x800,
    // so it is refused.
    if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF ||
        (code >= 0x80 && code <= 0x9F))
        return 0;
    return length;
}

}  // namespace

std::string Printable(std::string_view text, Lines lines) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Unsigned, so that bytes from 0x80 up do not turn negative and %02X prints exactly two
        // digits.
        const auto c = static_cast<unsigned char>(text[i]);
        const bool kept = lines == Lines::Keep && (c == '\n' || c == '\t');
        if (kept || (c >= 0x20 && c < 0x7F)) {
            shown += static_cast<char>(c);
            ++i;
            continue;
        }
        if (const size_t length = PrintableUtf8(text, i); length > 0) {
            shown.append(text.substr(i, length));
            i += length;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        shown += escaped;
        ++i;
    }
    return shown;
}

}  // namespace cli
