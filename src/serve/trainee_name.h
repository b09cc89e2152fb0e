// A trainee's name as the start page takes it: 1 to 40 printable
// characters, kept exactly as typed (its spaces too).  The name is shown
// in pages (HTML-escaped), in JSON, in the server's log and in file
// names made from it, so what it may hold is checked once, here.
#pragma once

#include <string>
#include <string_view>

namespace serve {

constexpr size_t kMaxNameCharacters = 40;

enum class NameProblem {
    None,
    Empty,    // nothing, or only spaces
    TooLong,  // more than kMaxNameCharacters characters
    Control,  // a control or formatting character (a line break, a tab,
              // a bidirectional override that would turn text around)
    NotUtf8,  // bytes that are no UTF-8 text
};

// What is wrong with `name` (code points are counted, not bytes).
NameProblem CheckName(std::string_view name);

// The start page's words for `problem`.
const char* NameProblemText(NameProblem problem);

// `name` for the log: in double quotes, `"` and `\` escaped (a checked name
// holds no control characters; any other byte below 0x20 is written \xNN).
std::string LogQuoted(std::string_view name);

}  // namespace serve
