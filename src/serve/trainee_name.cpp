/*
 * Decides whether a typed name may be used, and writes a name out for a log line. CheckName
 * decodes the bytes one code point at a time and stops at the first problem, so the earliest fault
 * in the text is the one reported; NameProblemText turns that verdict into words for the trainee.
 * LogQuoted does not depend on the check and takes any bytes.
 */
#include "serve/trainee_name.h"

#include <cstdint>
#include <cstdio>

#include "serve/http_text.h"

namespace serve {
namespace {

// Characters that are not printed but act on the text around them.
bool IsControl(uint32_t code) {
    return code < 0x20 || (code >= 0x7F && code < 0xA0) ||  // C0, DEL, C1
           code == 0xAD ||                                  // soft hyphen
           (code >= 0x200B && code <= 0x200F) ||            // zero widths, marks
           (code >= 0x2028 && code <= 0x202E) ||            // separators, embeddings
           (code >= 0x2060 && code <= 0x206F) ||            // isolates, invisibles
           code == 0xFEFF ||                                // byte order mark
           (code >= 0xFFF9 && code <= 0xFFFB);              // annotation marks
}

}  // namespace

NameProblem CheckName(std::string_view name) {
    size_t characters = 0;
    bool blank = true;
    for (size_t at = 0; at < name.size();) {
        uint32_t code = 0;
        if (!NextUtf8(name, at, code)) return NameProblem::NotUtf8;
        if (IsControl(code)) return NameProblem::Control;
        // An ordinary, no-break or ideographic space leaves the name blank, so two spaces end as
        // Empty while a space and an A pass. 0xA0 gets this far because the C1 range in IsControl
        // stops just before it.
        if (code != ' ' && code != 0xA0 && code != 0x3000) blank = false;
        // Long input is refused without reading it all.
        if (++characters > kMaxNameCharacters) return NameProblem::TooLong;
    }
    return blank ? NameProblem::Empty : NameProblem::None;
}

const char* NameProblemText(NameProblem problem) {
    switch (problem) {
        case NameProblem::None:
            return "";
        case NameProblem::Empty:
            return "Please type your name.";
        case NameProblem::TooLong:
            return "A name has at most 40 characters.";
        case NameProblem::Control:
            return "A name holds printable characters only (no line breaks, tabs or other "
                   "control characters).";
        case NameProblem::NotUtf8:
            return "The name did not arrive as text; please type it again.";
    }
    return "";
}

std::string LogQuoted(std::string_view name) {
    std::string out = "\"";
    for (const char c : name) {
        // Bytes of a multi-byte character are negative where char is signed; the cast in the next
        // test keeps them from counting as below 0x20, so they are copied unchanged.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace serve
