#include "frontend/report.h"

#include <cstdarg>

namespace frontend {

bool OpenReport(const char* name) {
    report::ReportStream = std::fopen(name, "w");
    if (report::ReportStream == nullptr) return false;
    report::EverOpened = true;
    return true;
}

bool ReportOpen() {
    return report::ReportStream != nullptr;
}

void CloseReport() {
    if (report::ReportStream == nullptr) return;
    std::fclose(report::ReportStream);
    report::ReportStream = nullptr;
}

void FlushReport() {
    if (report::ReportStream != nullptr) std::fflush(report::ReportStream);
}

void ReportPrintf(const char* format, ...) {
    if (report::ReportStream == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(report::ReportStream, format, args);
    va_end(args);
}

void WriteReportHeader(const engine::SamplingScenario& s, std::time_t now) {
    if (!ReportOpen()) return;
    ReportPrintf("\n*********************************************");
    ReportPrintf("\nSampling Strategy Simulator...");
    ReportPrintf("\nDate/Time Stamp : %s", std::asctime(std::localtime(&now)));
    ReportPrintf("Equivalent Start-Up Seed = %d.", s.StartupSeed);
    ReportPrintf("\nMinimum Fraction Nonconforming = %4.2lf.", s.Pmin);
    ReportPrintf("\nMaximum Fraction Nonconforming = %4.2lf.", s.Pmax);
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

void WriteLotRow(const engine::ReplicationRecord& r) {
    ReportPrintf("\n%6.4lf %6.4lf %6.4lf %6d %8.2lf %8.2lf %8.2lf", r.TrueP, r.Sample, r.RestP,
                 r.TakenT, r.SortCost, r.ZeroCost, r.SampCost);
}

void WritePerformed(int replications) {
    ReportPrintf("\nReplications Performed = %d.", replications);
    FlushReport();
}

void WriteResults(const engine::RunTotals& t) {
    const struct {
        const char* title;
        double max, average, min, expected;
    } strategies[] = {
        {"\nFor the 100%% Sorting Strategy...", t.SortMax, t.SortSum, t.SortMin, t.SortExpSum},
        {"\nFor the Sampling Strategy...", t.SampMax, t.SampSum, t.SampMin, t.SampExpSum},
        {"\nFor the Zero Inspection Strategy...", t.ZeroMax, t.ZeroSum, t.ZeroMin, t.ZeroExpSum},
    };
    for (const auto& s : strategies) {
        ReportPrintf(s.title);
        ReportPrintf("\nMaximum Observed Cost = %8.2lf", s.max);
        ReportPrintf("\nAverage Observed Cost = %8.2lf", s.average);
        ReportPrintf("\nMinimum Observed Cost = %8.2lf", s.min);
        ReportPrintf("\nAverage Expected Cost = %8.2lf", s.expected);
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
        ReportPrintf("\n Sample/Remainder Nonconformance Correlation = %6s", kUndefinedCorrelation);
    }
    FlushReport();
}

}  // namespace frontend
