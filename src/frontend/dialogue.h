// The scenario dialogue: every field of the scenario asked in turn, with the
// value in force as the default, normalised and echoed; the first pass also
// names and opens the report file.
#pragma once

#include <string>

namespace frontend {

void DefineScenario();

// The report file name formed from a reply to the file question: the first
// word, cut at the first "." or blank and after 8 characters, "KORVELAN"
// when nothing is left, then ".out".
std::string ReportFileName(const char* reply);

}  // namespace frontend
