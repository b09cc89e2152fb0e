// korvelan-batch oc: the operating characteristic of a plan, as a table,
// CSV and a chart.
#include "batch/command_support.h"
#include "batch/oc_curve.h"
#include "batch/pictures.h"

namespace batch {

namespace {

constexpr cli::Option kOcOptions[] = {
    {.Name = "sample-size", .Short = 'n', .Value = "n", .Help = "items in the sample"},
    {.Name = "accept", .Short = 'c', .Value = "c", .Help = "acceptance number"},
    {.Name = "lot-size", .Short = 'N', .Value = "N", .Help = "items in a lot [20]"},
    {.Name = "csv", .Value = "FILE", .Help = "the table as CSV: P,PA,AOQ,ATI"},
    {.Name = "png",
     .Value = "FILE",
     .Help = "a 640x480 chart of the OC curve in the program's chart style"},
    kHelpOption,
};

}  // namespace

std::string OcHelp() {
    return "Usage: korvelan-batch oc -n N -c C [--lot-size N] [--png FILE] [--csv FILE]\n"
           "The operating characteristic of the single sampling plan (n, c) on lots of N\n"
           "items (default 20), for P = 0.00, 0.01, ..., 0.50: the acceptance probability PA,\n"
           "the average outgoing quality AOQ = PA P (N - n) / N and the average total\n"
           "inspection ATI = n + (1 - PA)(N - n) per lot. N, n and c pass the scenario rules.\n\n" +
           cli::HelpLines(kOcOptions, 24);
}

int OcCommand(const std::vector<std::string>& args, Streams io) {
    cli::CommandLine line;
    std::string error;
    if (!cli::Parse(args, kOcOptions, line, error) || !cli::NoOperands(line, error)) {
        return UsageError(io.err, "oc", error);
    }
    if (line.Has("help")) {
        std::fputs(OcHelp().c_str(), io.out);
        return FinishOutput(io);
    }
    if (!line.Has("sample-size") || !line.Has("accept")) {
        return UsageError(io.err, "oc", "oc needs the plan: -n SIZE and -c NUMBER");
    }
    ScenarioSettings settings;
    std::vector<std::string> noFiles;  // oc has no --scenario
    if (!TakeScenarioOptions(line, settings, noFiles, error)) {
        return UsageError(io.err, "oc", error);
    }
    std::vector<NamedFile> files;
    for (const char* output : {"csv", "png"}) {
        if (const cli::Given* o = line.Find(output); o != nullptr) {
            files.push_back({o->Written, o->Value});
        }
    }
    if (const std::string clash = SameFileError(files); !clash.empty()) {
        return UsageError(io.err, "oc", clash);
    }
    const engine::SamplingScenario s = BuildAndNote(settings, false, io.err);
    const std::vector<OcPoint> curve =
        OperatingCharacteristic(s.LotSize, s.SampleSize, s.AcceptNumber);
    if (const cli::Given* o = line.Find("csv"); o != nullptr) {
        OutputFile csv(CreateOutput(o->Value));
        if (!csv) return WriteError(io.err, "CSV file", o->Value);
        std::fputs("P,PA,AOQ,ATI\n", csv.Get());
        for (const OcPoint& p : curve) {
            std::fprintf(csv.Get(), "%.2f,%.17g,%.17g,%.17g\n", p.P, p.PA, p.AOQ, p.ATI);
        }
        if (!csv.Close()) return WriteError(io.err, "CSV file", o->Value);
    }
    if (const cli::Given* o = line.Find("png"); o != nullptr) {
        WarnAboutFonts(io.err);
        PictureTarget target;
        if (!target.Check(o->Value)) return WriteError(io.err, "chart", o->Value);
        std::string why;
        if (!WriteOcChart(o->Value, s.LotSize, s.SampleSize, s.AcceptNumber, curve, why)) {
            std::fprintf(io.err, "korvelan-batch: cannot write the chart: %s\n", why.c_str());
            return kFailure;
        }
    }
    std::fprintf(io.out, "Operating characteristic of n = %d, c = %d on lots of N = %d\n\n",
                 s.SampleSize, s.AcceptNumber, s.LotSize);
    std::fprintf(io.out, "%6s %10s %10s %10s\n", "P", "PA", "AOQ", "ATI");
    for (const OcPoint& p : curve) {
        std::fprintf(io.out, "%6.2f %10.6f %10.6f %10.2f\n", p.P, p.PA, p.AOQ, p.ATI);
    }
    return FinishOutput(io);
}

}  // namespace batch
