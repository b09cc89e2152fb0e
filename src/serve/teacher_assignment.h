// The teacher's assignment: the scenario every new session's dialogue
// starts with.  Kept as a scenario file (batch/settings.h: `key = value`
// lines), which the server writes whole (a new file renamed into place, so
// a session starting meanwhile reads the old one or the new one) and
// korvelan reads with --defaults.  A value left empty is the program's own
// default.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "batch/settings.h"

namespace serve {

struct Assignment {
    // By batch::Key; empty: not set.
    std::array<std::string, batch::kKeyCount> Values;
    bool Empty() const;
};

// The assignment form's fields (named as the scenario file's keys), each
// checked as the scenario file's reader checks it.  False with a message
// naming the first bad field.
bool ReadAssignmentForm(const std::string& body, Assignment& assignment, std::string& error);

// The file's text, and the assignment read back from a file.
std::string AssignmentFileText(const Assignment& assignment);
bool ReadAssignmentFile(const std::string& path, Assignment& assignment, std::string& error);
// Writes the file (or removes it for an empty assignment).
bool WriteAssignmentFile(const std::string& path, const Assignment& assignment, std::string& error);

// {"pmin": "0.05", ...}: every key, "" where none is set.
std::string AssignmentJson(const Assignment& assignment);

// What korvelan is given for the defaults file `path` (none for an empty
// path): the one place that decides how a session gets the assignment.
std::vector<std::string> DefaultsArguments(const std::string& path);

}  // namespace serve
