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

// The report's state is kept here; the rest of the program asks through the
// functions below.

// Creates or empties the file; true when it is open.  A failure is kept
// (the name and errno) for the note after the exit reminder.
bool OpenReport(const char* name);
// Takes an open stream as the report, as OpenReport does with the file it
// creates; CloseReport closes it.
void UseReportStream(std::FILE* stream);
// True while the report stream is open (even after a failed write).
bool ReportOpen();
// True once a report file was opened in this session (the exit reminder
// names it).
bool ReportEverOpened();
// errno of the first failed write, flush or close; 0 while none failed.
int ReportWriteError();
void CloseReport();
void FlushReport();
// Closes the report and forgets everything about it, as at start-up.
void ResetReport();
// Formatted output to the report; nothing when it is absent or has failed.
void ReportPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The line that says the report is incomplete and why, ending in a
// newline; empty while no write has failed.
std::string ReportIncompleteLine();

// The exit sequence has written the reminder to the console;
// `incompleteShown` when ReportIncompleteLine() went with it.
void NoteReminderShown(bool incompleteShown);
// What is left to say about the report on standard error once the console
// output is out, ending in a newline; empty when nothing is.  That is the
// incomplete line when the exit sequence did not show it, or showed it on a
// console that was lost (`consoleLost`); or, after a reminder that named no
// file, that no report file was written and why.
std::string ReportFailureNote(bool consoleLost);

// The time stamp text of a header block: asctime's 24 characters and a
// newline, or a fixed text of the same shape when the clock value has no
// local time.
std::string ReportTimeStamp(std::time_t now);
void WriteReportHeader(const engine::SamplingScenario& scenario, std::time_t now);
void WriteRunHeader();
void WriteLotRow(const engine::ReplicationRecord& record);
void WritePerformed(int replications);

// One strategy's results of a run: the maximum, average and minimum
// observed cost and the average expected cost.
struct StrategyResult {
    const char* Name;  // "100% Sorting", "Sampling", "Zero Inspection"
    double Max, Average, Min, Expected;
};
// Sorting, sampling and zero inspection, in the order the results window and
// the report give them, from the run's averaged totals.
enum StrategyIndex { kSortingResult, kSamplingResult, kZeroInspectionResult };
std::array<StrategyResult, 3> StrategyResults(const engine::RunTotals& totals);

// The results of a run from its averaged totals, strategy by strategy.
void WriteResults(const engine::RunTotals& totals);

// Shown and reported in place of the correlation when it has no value.
inline constexpr const char* kUndefinedCorrelation = "undefined";

// The three rate statistics written after the charts.
void WriteRateStatistics(const engine::RunStatistics& statistics);

}  // namespace frontend
