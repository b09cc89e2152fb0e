// The key language of headless runs.  Plain characters are typed as they
// are; names in braces are keys ({Enter}, {F1}, {Ctrl-C}, {Alt-X}, ...);
// "{{" types a brace.  {Ahead} before a key types it as soon as the program
// looks at the keyboard, instead of at its next blocking read; {Hold} waits
// for SIGTERM or SIGHUP.  {#2E03} types a raw key word given in hex.  Line
// breaks are ignored, so a script file may be split over lines.
//
// What it is told: the text of a whole script (--keys, or the file of
// --keys @FILE).  What it returns: the steps, or where the first fault
// is.  No state; the headless host plays the steps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ScriptStep {
    enum class Kind { Key, Hold };
    Kind Type = Kind::Key;
    uint16_t Key = 0;    // the key word, for Kind::Key
    bool Ahead = false;  // typed as type-ahead rather than at a blocking read

    bool operator==(const ScriptStep&) const = default;
};

// Parses a whole script.  On success fills `steps` and returns true; on a
// fault returns false with `error` saying what and where (steps undefined).
bool ParseKeyScript(std::string_view text, std::vector<ScriptStep>& steps, std::string& error);

}  // namespace host
