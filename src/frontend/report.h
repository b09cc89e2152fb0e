// The report file: one header block per scenario definition and one run
// block per run, every line beginning with its newline.  While no file could
// be opened every write is skipped.  Each finished block is flushed, so the
// record survives the terminal being closed or the program being killed.
#pragma once

#include <cstdio>
#include <ctime>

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
}  // namespace report

// Creates or empties the file; true when it is open.
bool OpenReport(const char* name);
bool ReportOpen();
void CloseReport();
void FlushReport();
// Formatted output to the report; nothing when it is absent.
void ReportPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

void WriteReportHeader(const engine::SamplingScenario& scenario, std::time_t now);
void WriteRunHeader();
void WriteLotRow(const engine::ReplicationRecord& record);
void WritePerformed(int replications);

// The results of a run from its averaged totals: for sorting, sampling and
// zero inspection in turn, the maximum, average and minimum observed cost and
// the average expected cost.
void WriteResults(const engine::RunTotals& totals);

// Shown and reported in place of the correlation when it has no value.
inline constexpr const char* kUndefinedCorrelation = "undefined";

// The three rate statistics written after the charts.
void WriteRateStatistics(const engine::RunStatistics& statistics);

}  // namespace frontend
