// What the teacher's pages show, made from the class store (trainees,
// sessions, runs) and the server's live sessions (their state now), and
// the texts made of it: the page's state as JSON, the runs as CSV, and the
// archive's folder names.  Pure functions of their arguments, so that
// every escape and figure can be tried without a server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/class_store.h"

namespace serve {

// A session the server runs or remembers, as it is now.
struct LiveSession {
    std::string Id;
    std::string State;  // "active" (its page is connected), "gone" or "ended"
    int64_t Started = 0;
};

struct TeacherSession {
    std::string Id;
    std::string Name;   // the trainee's, empty when unknown
    std::string State;  // as LiveSession's; "ended" when not live
    int64_t Started = 0;
    std::string Directory;  // under the data directory
    int Runs = 0;
    bool Live = false;  // the server still has it: its screen can be watched
};

struct TeacherRun {
    std::string Name;  // the trainee's
    int64_t SessionStarted = 0;
    store::RunRecord Run;
};

struct ClassView {
    std::vector<TeacherSession> Sessions;  // oldest first
    std::vector<TeacherRun> Runs;          // oldest first
};

// The store's sessions and runs (none when `store` is null) with the live
// sessions' states; a live session the store does not know is shown too.
ClassView BuildClassView(store::ClassStore* store, const std::vector<LiveSession>& live);

// The page's state: {"sessions": [...], "runs": [...], "join": [...],
// "assignment": {...}}; `assignment` is a JSON object already.
std::string StateJson(const ClassView& view, const std::vector<std::string>& joinUrls,
                      const std::string& assignment);

// One CSV field (RFC 4180): quoted when it holds a comma, a quote or a line
// break; a field a spreadsheet would run as a formula (=, +, - or @ first)
// starts with a '.
std::string CsvField(std::string_view text);
// The runs, one line each under the header line, CRLF line ends; the
// session's start in UTC.
std::string ResultsCsv(const ClassView& view);

// A time as ISO 8601 in UTC ("2027-01-02T13:32:04Z").
std::string UtcText(int64_t seconds);
// An exact cost with ten significant digits.
std::string ExactText(double value);

// The folder of one session in the archive: the trainee's name and the
// session's start (local time) and the id's first digits, with every byte
// that could leave the folder or confuse a file system ('/', '\', NUL and
// other control bytes, a leading dot, bytes that are not UTF-8) made '_'.
std::string ArchiveFolderName(const std::string& name, int64_t started, const std::string& id);

}  // namespace serve
