// The report file: one header block per scenario definition and one run
// block per run, every line beginning with its newline.  While no file could
// be opened every write is skipped.  Every write is flushed at once, so the
// file holds all that was written whenever and however the program ends.
// The first write, flush or close that fails is remembered with its reason,
// and nothing more is written: the exit sequence says the file is
// incomplete instead of leaving a cut file unmentioned.
#pragma once

#include <array>
#include <cstdio>
#include <ctime>
#include <string>

#include "engine/replication.h"
#include "engine/scenario.h"
#include "engine/statistics.h"

namespace frontend {

namespace report {
// The open report stream, or null while none could be opened.
inline std::FILE* ReportStream = nullptr;
// Set once a report file was opened in this session (the exit reminder
// names it).
inline bool EverOpened = false;
// errno of the first failed write, flush or close; 0 while none failed.
inline int WriteError = 0;
// The exit sequence has told the user that the report is incomplete.
inline bool IncompleteShown = false;
}  // namespace report

// Opens `name` for writing as "w" does (created or emptied), without ever
// blocking: a FIFO that nobody reads fails at once instead of hanging.
// Null with errno set when it cannot be opened.
std::FILE* CreateTextFile(const char* name);

// Creates or empties the file; true when it is open.
bool OpenReport(const char* name);
bool ReportOpen();
void CloseReport();
void FlushReport();
// Formatted output to the report; nothing when it is absent or has failed.
void ReportPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The line that says the report is incomplete and why, ending in a
// newline; empty while no write has failed.
std::string ReportIncompleteLine();

// The time stamp text of a header block: asctime's 24 characters and a
// newline, or a fixed text of the same shape when the clock value has no
// local time.
std::string ReportTimeStamp(std::time_t now);
void WriteReportHeader(const engine::SamplingScenario& scenario, std::time_t now);
void WriteRunHeader();
void WriteLotRow(const engine::ReplicationRecord& record);
void WritePerformed(int replications);

// One strategy's results in a run's averaged totals.
struct StrategyResult {
    double Max = 0.0, Average = 0.0, Min = 0.0;  // observed cost per lot
    double Expected = 0.0;                       // average expected cost per lot
};

// The strategies in the order the results show them.
enum StrategyIndex { kSortingResult, kSamplingResult, kZeroInspectionResult };
std::array<StrategyResult, 3> StrategyResults(const engine::RunTotals& totals);

// The results of a run from its averaged totals: for sorting, sampling and
// zero inspection in turn, the maximum, average and minimum observed cost and
// the average expected cost.
void WriteResults(const engine::RunTotals& totals);

// Shown and reported in place of the correlation when it has no value.
inline constexpr const char* kUndefinedCorrelation = "undefined";

// The three rate statistics written after the charts.
void WriteRateStatistics(const engine::RunStatistics& statistics);

}  // namespace frontend
