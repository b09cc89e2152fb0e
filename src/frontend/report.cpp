/*
 * Keeps one output stream and turns scenario, lot and run data into lines of text on it. The Write
 * functions hand their lines to ReportPrintf, which drops them unless a stream is open with no
 * error kept, and flushes after each piece. Fail keeps the first error, and output stays off until
 * UseReportStream or ResetReport clears it. When the session ends, ReportFailureNote combines the
 * kept errors with the flags from NoteReminderShown to decide what is still unsaid.
 */
#include "frontend/report.h"

#include <stdio_ext.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "platform/host_files.h"

namespace frontend {

namespace {

// The open report stream, or null while none could be opened.
std::FILE* Stream = nullptr;
// Stays true after CloseReport, unlike Stream, so a finished report still counts as written.
bool EverOpened = false;
// errno of the first failed write, flush or close; 0 while none failed.
int WriteError = 0;
// The last name that could not be opened, and why.
std::string OpenFailedName;
int OpenError = 0;
// How far the exit sequence got with the reminder.
bool ReminderShown = false;
bool IncompleteShown = false;

// Only the first error is kept, so a failed close cannot hide an earlier failed write. An errno of
// 0 is stored as EIO, because 0 in WriteError means that nothing failed.
void Fail(int error) {
    if (WriteError == 0) WriteError = error != 0 ? error : EIO;
}

bool Writable() {
    return Stream != nullptr && WriteError == 0;
}

}  // namespace

// Starts a new error record with the new stream. A stream already held is replaced, not closed, so
// CloseReport must come first when one is open.
void UseReportStream(std::FILE* stream) {
    Stream = stream;
    EverOpened = true;
    WriteError = 0;
    IncompleteShown = false;
}

bool OpenReport(const char* name) {
    std::FILE* stream = platform::CreateOutputFile(name);
    if (stream == nullptr) {
        OpenFailedName = name;
        OpenError = errno;
        return false;
    }
    UseReportStream(stream);
    return true;
}

bool ReportOpen() {
    return Stream != nullptr;
}

bool ReportEverOpened() {
    return EverOpened;
}

int ReportWriteError() {
    return WriteError;
}

void CloseReport() {
    if (Stream == nullptr) return;
    if (WriteError != 0) {
        // What failed stays out: the file ends where writing stopped.
        __fpurge(Stream);
        std::fclose(Stream);
    } else if (std::fclose(Stream) != 0) {
        // fclose writes out what is still buffered, so a failure can surface as late as this.
        Fail(errno);
    }
    Stream = nullptr;
}

void ResetReport() {
    // Closing comes first because it can set WriteError through Fail, which the lines below then
    // clear.
    CloseReport();
    EverOpened = false;
    WriteError = 0;
    OpenFailedName.clear();
    OpenError = 0;
    ReminderShown = false;
    IncompleteShown = false;
}

void FlushReport() {
    if (Writable() && std::fflush(Stream) != 0) Fail(errno);
}

void ReportPrintf(const char* format, ...) {
    if (!Writable()) return;
    va_list args;
    va_start(args, format);
    const int written = std::vfprintf(Stream, format, args);
    va_end(args);
    // vfprintf returns a negative count on failure; the error is kept and Writable then turns
    // later calls away.
    if (written < 0) {
        Fail(errno);
        return;
    }
    FlushReport();
}

std::string ReportIncompleteLine() {
    if (WriteError == 0) return "";
    char line[200];
    std::snprintf(line, sizeof line, "The output file %s is incomplete: %s\n",
                  engine::Scenario().OutputFileName.c_str(), std::strerror(WriteError));
    return line;
}

void NoteReminderShown(bool incompleteShown) {
    ReminderShown = true;
    IncompleteShown = incompleteShown;
}

std::string ReportFailureNote(bool consoleLost) {
    // A write error takes precedence over the missing-file note. With IncompleteShown true the
    // result is empty when consoleLost is false, and the line is given again when it is true.
    if (WriteError != 0) return IncompleteShown && !consoleLost ? "" : ReportIncompleteLine();
    if (!ReminderShown || EverOpened) return "";
    std::string note = "no report file was written";
    if (!OpenFailedName.empty())
        note += " (" + OpenFailedName + ": " + std::strerror(OpenError) + ")";
    return note + "\n";
}

std::string ReportTimeStamp(std::time_t now) {
    const std::tm* local = std::localtime(&now);
    const char* text = local != nullptr ? std::asctime(local) : nullptr;
    // Same length as asctime's text, so the block keeps its shape.
    return text != nullptr ? text : "local time not available\n";
}

void WriteReportHeader(const engine::SamplingScenario& s, std::time_t now) {
    if (!ReportOpen()) return;
    ReportPrintf("\n*********************************************");
    ReportPrintf("\nSampling Strategy Simulator...");
    ReportPrintf("\nDate/Time Stamp : %s", ReportTimeStamp(now).c_str());
    // No leading newline here: the time stamp text above ends with its own.
    ReportPrintf("Equivalent Start-Up Seed = %d.", s.StartupSeed);
    ReportPrintf("\nMinimum Fraction Nonconforming = %4.2lf.", s.Pmin);
    ReportPrintf("\nMaximum Fraction Nonconforming = %4.2lf.", s.Pmax);
    // The scenario holds one less than the figure printed: a stored 9 appears as 10.
    ReportPrintf("\nLots per Sinusoidal Cycle = %d.", s.LotsPerCycle + 1);
    ReportPrintf("\nUnit Cost of Inspection, K1 = %5.2lf.", s.K1);
    ReportPrintf("\nUnit Cost of Rework, K2 = %6.2lf.", s.K2);
    ReportPrintf("\nNumber of items in a lot, N = %6d.", s.LotSize);
    ReportPrintf("\nNumber of items in a sample, n = %4d.", s.SampleSize);
    ReportPrintf("\nSampling acceptance number, c = %4d.", s.AcceptNumber);
    FlushReport();
}

void WriteRunHeader() {
    ReportPrintf("\n\n TrueP Sample  RestP TakenT SortCost ZeroCost SampCost");
    FlushReport();
}

// The field widths match the column titles of WriteRunHeader. They are minimum widths, so a cost
// above 99999.99 is printed in full and pushes the rest of its row to the right.
void WriteLotRow(const engine::ReplicationRecord& r) {
    ReportPrintf("\n%6.4lf %6.4lf %6.4lf %6d %8.2lf %8.2lf %8.2lf", r.TrueP, r.Sample, r.RestP,
                 r.TakenT, r.SortCost, r.ZeroCost, r.SampCost);
}

void WritePerformed(int replications) {
    ReportPrintf("\nReplications Performed = %d.", replications);
    FlushReport();
}

// The Sum fields are taken as averages, so engine::FormCostAverages must have run on the totals.
// The order has to match StrategyIndex, and TellRunFinished also relies on it.
std::array<StrategyResult, 3> StrategyResults(const engine::RunTotals& t) {
    return {{
        {"100% Sorting", t.SortMax, t.SortSum, t.SortMin, t.SortExpSum},
        {"Sampling", t.SampMax, t.SampSum, t.SampMin, t.SampExpSum},
        {"Zero Inspection", t.ZeroMax, t.ZeroSum, t.ZeroMin, t.ZeroExpSum},
    }};
}

void WriteResults(const engine::RunTotals& t) {
    for (const StrategyResult& s : StrategyResults(t)) {
        ReportPrintf("\nFor the %s Strategy...", s.Name);
        ReportPrintf("\nMaximum Observed Cost = %8.2lf", s.Max);
        ReportPrintf("\nAverage Observed Cost = %8.2lf", s.Average);
        ReportPrintf("\nMinimum Observed Cost = %8.2lf", s.Min);
        ReportPrintf("\nAverage Expected Cost = %8.2lf", s.Expected);
    }
    FlushReport();
}

void WriteRateStatistics(const engine::RunStatistics& r) {
    ReportPrintf("\n Average Sample Nonconformance Rate = %6.4lf", r.MeanSample);
    ReportPrintf("\n Average Remainder Nonconformance Rate = %6.4lf", r.MeanRestP);
    if (r.CorrelationDefined) {
        ReportPrintf("\n Sample/Remainder Nonconformance Correlation = %6.4lf",
                     r.SampleRestCorrelation);
    } else {
        // The width of 6 is a minimum, so the nine letters of the word are not cut.
        ReportPrintf("\n Sample/Remainder Nonconformance Correlation = %6s", kUndefinedCorrelation);
    }
    FlushReport();
}

}  // namespace frontend
