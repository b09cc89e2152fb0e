// Untrusted text (a file name, a value from the command line, what another
// program said) made safe to show on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// `text` for a terminal: control bytes (a NUL, an escape, a line break),
// C1 controls and bytes that are not UTF-8 written as \xNN, so that a name
// or what a command said cannot cut the message or move the cursor; UTF-8
// text stays as it is.  Lines::Keep keeps line breaks and tabs (text of
// several lines).
enum class Lines { Escape, Keep };
std::string Printable(std::string_view text, Lines lines = Lines::Escape);

}  // namespace cli
