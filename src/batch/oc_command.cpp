// korvelan-batch oc: the operating characteristic of a plan, as a table,
// CSV and a chart.
#include "batch/command_support.h"
#include "batch/oc_curve.h"
#include "batch/pictures.h"

namespace batch {

std::string OcHelp() {
    return "Usage: korvelan-batch oc -n N -c C [--lot-size N] [--png FILE] [--csv FILE]\n"
           "The operating characteristic of the single sampling plan (n, c) on lots of N\n"
           "items (default 20), for P = 0.00, 0.01, ..., 0.50: the acceptance probability PA,\n"
           "the average outgoing quality AOQ = PA P (N - n) / N and the average total\n"
           "inspection ATI = n + (1 - PA)(N - n) per lot. N, n and c pass the scenario rules.\n\n"
           "  -n, --sample-size n   items in the sample\n"
           "  -c, --accept c        acceptance number\n"
           "  -N, --lot-size N      items in a lot [20]\n"
           "  --csv FILE            the table as CSV: P,PA,AOQ,ATI\n"
           "  --png FILE            a 640x480 chart of the OC curve in the program's chart style\n"
           "  -h, --help            this text\n";
}

int OcCommand(const std::vector<std::string>& args, Streams io) {
    const std::vector<OptionSpec> specs = With({}, {{"sample-size", 'n', true},
                                                    {"accept", 'c', true},
                                                    {"lot-size", 'N', true},
                                                    {"png", 0, true},
                                                    {"csv", 0, true}});
    std::vector<ParsedOption> parsed;
    std::string error;
    if (!ParseOptions(args, specs, parsed, error)) return UsageError(io.err, "oc", error);
    if (Has(parsed, "help")) {
        std::fputs(OcHelp().c_str(), io.out);
        return kSuccess;
    }
    if (!Has(parsed, "sample-size") || !Has(parsed, "accept")) {
        return UsageError(io.err, "oc", "oc needs the plan: -n SIZE and -c NUMBER");
    }
    ScenarioSettings settings;
    std::vector<std::string> files;
    if (!TakeScenarioOptions(parsed, settings, files, error)) {
        return UsageError(io.err, "oc", error);
    }
    const engine::SamplingScenario s = BuildAndNote(settings, false, io.err);
    const std::vector<OcPoint> curve =
        OperatingCharacteristic(s.LotSize, s.SampleSize, s.AcceptNumber);
    if (const ParsedOption* o = Last(parsed, "csv"); o != nullptr) {
        OutputFile csv(std::fopen(o->value.c_str(), "w"));
        if (!csv) return WriteError(io.err, "CSV file", o->value);
        std::fputs("P,PA,AOQ,ATI\n", csv.Get());
        for (const OcPoint& p : curve) {
            std::fprintf(csv.Get(), "%.2f,%.17g,%.17g,%.17g\n", p.P, p.PA, p.AOQ, p.ATI);
        }
        if (!csv.Close()) return WriteError(io.err, "CSV file", o->value);
    }
    if (const ParsedOption* o = Last(parsed, "png"); o != nullptr) {
        WarnAboutFonts(io.err);
        std::string why;
        if (!WriteOcChart(o->value, s.LotSize, s.SampleSize, s.AcceptNumber, curve, why)) {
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
