/*
 * Runs three commands over normal-theory variables sampling: finding a plan from two risk points,
 * tabulating a plan's operating characteristic, and deciding a lot from measurements. Each command
 * parses its arguments against its own option table, checks the values, calls the sampling library
 * for the mathematics, then builds its whole output as one string, JSON or text, before writing
 * it. A refused argument goes through Usage and ends the command before anything is computed from
 * it. The commands share no mutable state; what they have in common is the set of option ids, the
 * parsing helpers and the curve points in the output.
 */
#include "batch/variables_command.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "batch/command_support.h"
#include "batch/design_options.h"
#include "batch/json.h"
#include "cli/input_file.h"
#include "sampling/curve_points.h"
#include "sampling/variables.h"

namespace batch {

namespace {

// One set of ids serves the three option tables below, so an id such as K or Sigma appears in more
// than one of them. Sigma changes meaning with the command: the word known or unknown for design
// and oc, a number for decide. Help takes the shared id so that it matches kHelpOption.
enum class VariablesOption {
    Variables = kOwnIds,
    Sigma,
    Aql,
    Alpha,
    Rql,
    Beta,
    SampleSize,
    K,
    LotSize,
    From,
    To,
    Step,
    Csv,
    Json,
    Values,
    Lsl,
    Usl,
    Help = kHelpId,
};
using O = VariablesOption;

// clang-format off
constexpr cli::Option kVariablesFlag{
    .Name = "variables", .Help = "a variables plan (normal model, one specification limit)",
    .Id = cli::IdOf(O::Variables)};
// The table entry does not restrict the value; ParseSigma does that. The decide table has its own
// entry of the same name and id, because it takes a number there.
constexpr cli::Option kSigmaOption{
    .Name = "sigma", .Value = "known|unknown",
    .Help = "the process's standard deviation known, or estimated by the sample's s",
    .Id = cli::IdOf(O::Sigma)};
constexpr cli::Option kJsonOption{
    .Name = "json", .Help = "the result as one JSON object on stdout", .Id = cli::IdOf(O::Json)};

// The parser and the help text both read this table, so an option added here reaches both. It
// cannot express that the four risk values are mandatory; Required enforces that after parsing.
constexpr cli::Option kDesignVariablesOptions[] = {
    kVariablesFlag,
    kSigmaOption,
    {.Name = "aql", .Value = "P", .Help = "the acceptable quality level (fraction beyond the limit)",
     .Id = cli::IdOf(O::Aql)},
    {.Name = "alpha", .Value = "A", .Help = "the producer's risk: PA(AQL) = 1 - A",
     .Id = cli::IdOf(O::Alpha)},
    {.Name = "rql", .Value = "P", .Help = "the rejectable quality level", .Id = cli::IdOf(O::Rql)},
    {.Name = "beta", .Value = "B", .Help = "the consumer's risk: PA(RQL) <= B",
     .Id = cli::IdOf(O::Beta)},
    kJsonOption,
    kHelpOption,
};

// The short names -n and -N differ only in case: the first is the sample, the second the lot. The
// bracketed defaults are help text, and changing them here does not change the range that
// ParseFractionRange builds.
constexpr cli::Option kOcVariablesOptions[] = {
    kVariablesFlag,
    kSigmaOption,
    {.Name = "sample-size", .Short = 'n', .Value = "n", .Help = "items measured (2 or more for an unknown sigma)",
     .Id = cli::IdOf(O::SampleSize)},
    {.Name = "k", .Short = 'k', .Value = "K", .Help = "the acceptance constant: accept when Q >= K",
     .Id = cli::IdOf(O::K)},
    {.Name = "lot-size", .Short = 'N', .Value = "N",
     .Help = "items in a lot, n + 1..100000: adds AOQ and ATI", .Id = cli::IdOf(O::LotSize)},
    {.Name = "from", .Value = "P", .Help = "the first P of the table [0]", .Id = cli::IdOf(O::From)},
    {.Name = "to", .Value = "P", .Help = "the last P of the table, up to 1 [0.50]",
     .Id = cli::IdOf(O::To)},
    {.Name = "step", .Value = "S", .Help = "the step of P [0.01]; at most 10001 rows",
     .Id = cli::IdOf(O::Step)},
    {.Name = "csv", .Value = "FILE", .Help = "the table as CSV: P,PA (and AOQ,ATI with -N)",
     .Id = cli::IdOf(O::Csv)},
    kJsonOption,
    kHelpOption,
};

// That exactly one of the two limits must be given is checked in DecideCommand, not here.
constexpr cli::Option kDecideOptions[] = {
    {.Name = "values", .Value = "FILE",
     .Help = "the sample's measurements, one number a line ('#' starts a comment)",
     .Id = cli::IdOf(O::Values)},
    {.Name = "lsl", .Value = "X", .Help = "the lower specification limit", .Id = cli::IdOf(O::Lsl)},
    {.Name = "usl", .Value = "Y", .Help = "the upper specification limit", .Id = cli::IdOf(O::Usl)},
    {.Name = "k", .Short = 'k', .Value = "K", .Help = "the acceptance constant: accept when Q >= K",
     .Id = cli::IdOf(O::K)},
    {.Name = "sigma", .Value = "S",
     .Help = "the process's known standard deviation; without it the sample's s",
     .Id = cli::IdOf(O::Sigma)},
    kJsonOption,
    kHelpOption,
};
// clang-format on

bool ParseSigma(const cli::CommandLine& line, sampling::Sigma& sigma, std::string& error) {
    const cli::Given* o = line.Find(O::Sigma);
    // There is no default, because the two cases lead to different plans and different
    // distributions.
    if (o == nullptr) {
        error = "a variables plan needs --sigma known or --sigma unknown";
        return false;
    }
    if (o->Value == "known") {
        sigma = sampling::Sigma::Known;
    } else if (o->Value == "unknown") {
        sigma = sampling::Sigma::Unknown;
    } else {
        error = "bad value '" + o->Value + "' for " + o->Written + ": expected known or unknown";
        return false;
    }
    return true;
}

// A required real option within (low, high).
bool Required(const cli::CommandLine& line, O id, const char* name, double low, double high,
              double& value, std::string& error) {
    const cli::Given* o = line.Find(id);
    if (o == nullptr) {
        error = std::string("a variables design needs --") + name;
        return false;
    }
    // Both ends are open, so 0 and 1 themselves are refused: the normal quantile behind the plan
    // is infinite there.
    return ParseReal(*o, low, Bound::Open, high, Bound::Open, value, error);
}

// Gives back the same words ParseSigma accepts, so a printed value can be passed to --sigma again.
const char* SigmaName(sampling::Sigma sigma) {
    return sigma == sampling::Sigma::Known ? "known" : "unknown";
}

// A point that has no value is written as null, so the three keys are present in both commands'
// JSON. Add takes ready JSON text as its value, which is why numbers and strings are converted
// first.
void CurvePointsJson(json::Builder& out, const sampling::CurvePoints& points) {
    out.Add("p95", json::NumberOrNull(points.P95))
        .Add("p50", json::NumberOrNull(points.P50))
        .Add("p10", json::NumberOrNull(points.P10));
}

// A sample's measurements: a million lines of numbers at most.
constexpr size_t kMostMeasurementBytes = 32u << 20;

// Serves help requests as well as errors. Callers pass on the parser's own result when reading
// stopped the command, and OptionResult::Error for a fault found later, so both end the same way.
int Usage(Streams io, const char* command, std::string (*help)(), const std::string& error,
          cli::OptionResult read) {
    return AnswerReading(read, command, help, {}, error, io);
}

}  // namespace

// Compares whole arguments before any parsing takes place, so a joined form such as --variables=x
// does not count.
bool AsksForVariables(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), "--variables") != args.end();
}

// The option lines come from the table, but the usage lines and the prose are written by hand and
// must be kept in step with it.
std::string DesignVariablesHelp() {
    return "Usage: korvelan-batch design --variables --sigma known|unknown --aql P1 --alpha A\n"
           "                             --rql P2 --beta B [--json]\n"
           "A variables plan for a normal characteristic with one specification limit, by\n"
           "the k-method: measure n items and accept when Q = (USL - mean) / sigma (or\n"
           "(mean - LSL) / sigma) is at least k; with an unknown sigma the sample's s\n"
           "stands for it. P is the fraction beyond the limit. The plan is the least n\n"
           "whose k holds the producer's point exactly, PA(AQL) = 1 - alpha, with\n"
           "PA(RQL) <= beta: the producer's risk is the one a contract states, and n\n"
           "rounded up meets the consumer's point with room to spare. Known sigma in\n"
           "closed form; unknown sigma from the noncentral t with n - 1 degrees of\n"
           "freedom. Also the P at which PA is 0.95, 0.50 and 0.10.\n\n" +
           cli::HelpLines(kDesignVariablesOptions, 24);
}

// The known-sigma formula gives a quick check on results: where z_P equals k the argument of Phi
// is 0, so PA is 0.5 whatever n is. With k = 1.645 that happens at P of about 0.05.
std::string OcVariablesHelp() {
    return "Usage: korvelan-batch oc --variables --sigma known|unknown -n N -k K [-N LOT]\n"
           "                         [--from P] [--to P] [--step S] [--csv FILE] [--json]\n"
           "The operating characteristic of the variables plan (n, k): for each P, the\n"
           "fraction beyond the limit, PA = Phi((z_P - k) sqrt(n)) with a known sigma and\n"
           "P(T >= k sqrt(n)) with T noncentral t (n - 1 degrees of freedom, noncentrality\n"
           "z_P sqrt(n)) with an unknown one, z_P = Phi^-1(1 - P). With a lot of N items\n"
           "and rectification: AOQ = PA P (N - n) / N and ATI = n + (1 - PA)(N - n).\n\n" +
           cli::HelpLines(kOcVariablesOptions, 24);
}

int DesignVariablesCommand(const std::vector<std::string>& args, Streams io) {
    cli::CommandLine line;
    std::string error;
    // Anything but Run ends the command here, a help request included.
    if (const cli::OptionResult read = ReadCommandLine(args, kDesignVariablesOptions, line, error);
        read != cli::OptionResult::Run) {
        return Usage(io, "design", DesignVariablesHelp, error, read);
    }
    sampling::Sigma sigma{};
    sampling::VariablesRisks risks;
    // The chain stops at the first failure, so error holds the message for that option alone, in
    // the order sigma, aql, alpha, rql, beta.
    if (!ParseSigma(line, sigma, error) ||
        !Required(line, O::Aql, "aql", 0, 1, risks.Aql, error) ||
        !Required(line, O::Alpha, "alpha", 0, 1, risks.Alpha, error) ||
        !Required(line, O::Rql, "rql", 0, 1, risks.Rql, error) ||
        !Required(line, O::Beta, "beta", 0, 1, risks.Beta, error)) {
        return Usage(io, "design", DesignVariablesHelp, error, cli::OptionResult::Error);
    }
    // Equal levels are refused too, since a single fraction cannot have two different acceptance
    // probabilities. Find cannot return null in this branch, because Required has already
    // succeeded for both options.
    if (risks.Rql <= risks.Aql) {
        error = "--rql " + line.Find(O::Rql)->Value + " must be above --aql " +
                line.Find(O::Aql)->Value;
    } else if (1 - risks.Alpha <= risks.Beta) {
        // PA falls as P grows, so it must be higher at the AQL than at the RQL. With alpha 0.1 and
        // beta 0.95 the curve would have to rise from 0.90 towards 0.95, which this test refuses.
        error = "1 - alpha must be above beta: the two points ask for no plan";
    }
    // Relies on error still being empty after the successful parses above.
    if (!error.empty()) return Usage(io, "design", DesignVariablesHelp, error, cli::OptionResult::Error);
    const sampling::VariablesPlan plan = sampling::DesignVariables(risks, sigma);
    // Reads the three points from the plan's full-precision k, not from the six decimals printed
    // below.
    const sampling::CurvePoints points = sampling::ReadFallingCurve(
        [&](double p) { return sampling::VariablesAccept(plan.n, plan.k, sigma, p); });
    std::string out;
    if (line.Has(O::Json)) {
        json::Builder j;
        // An unmet design still yields a complete object, so a reader has to look at met before
        // using n and k.
        j.Add("design", json::String("variables"))
            .Add("sigma", json::String(SigmaName(sigma)))
            .Add("met", plan.Met ? "true" : "false")
            .Add("n", json::Number(static_cast<long>(plan.n)))
            .Add("k", json::Number(plan.k))
            .Add("pa_aql", json::Number(plan.PaAql))
            .Add("pa_rql", json::Number(plan.PaRql));
        CurvePointsJson(j, points);
        out = j.Text() + "\n";
    } else {
        Append(out,
               "Variables design (normal, one limit, sigma %s): AQL %g with alpha %g, RQL %g with "
               "beta %g\n\n",
               SigmaName(sigma), risks.Aql, risks.Alpha, risks.Rql, risks.Beta);
        // When no plan qualifies, n is the largest size tried, and the lines that follow describe
        // that closest plan.
        if (!plan.Met) Append(out, "No plan with n up to %d meets this. The closest:\n", plan.n);
        Append(out, "n = %d, k = %.6f (accept when Q >= k)\n", plan.n, plan.k);
        out += "k holds the producer's point exactly; n, rounded up, meets the consumer's.\n\n";
        Append(out, "%-28s %10.6f  (1 - alpha = %g)\n", "PA at the AQL", plan.PaAql,
               1 - risks.Alpha);
        Append(out, "%-28s %10.6f  (at most %g)\n\n", "PA at the RQL", plan.PaRql, risks.Beta);
        out += CurvePointLines(points, false);
    }
    std::fputs(out.c_str(), io.out);
    const int status = FinishOutput(io);
    // A failed write takes precedence over the design's own result. An unmet plan returns kFailure
    // even though its output was written in full.
    return status != kSuccess ? status : plan.Met ? kSuccess : kFailure;
}

int OcVariablesCommand(const std::vector<std::string>& args, Streams io) {
    cli::CommandLine line;
    std::string error;
    if (const cli::OptionResult read = ReadCommandLine(args, kOcVariablesOptions, line, error);
        read != cli::OptionResult::Run) {
        return Usage(io, "oc", OcVariablesHelp, error, read);
    }
    const auto fail = [&](const std::string& message) {
        return Usage(io, "oc", OcVariablesHelp, message, cli::OptionResult::Error);
    };
    sampling::Sigma sigma{};
    if (!ParseSigma(line, sigma, error)) return fail(error);
    const cli::Given* nGiven = line.Find(O::SampleSize);
    const cli::Given* kGiven = line.Find(O::K);
    if (nGiven == nullptr || kGiven == nullptr) {
        return fail("a variables plan needs -n SIZE and -k CONSTANT");
    }
    // The sample's s has n - 1 degrees of freedom, so one item is enough only when sigma is known.
    const long lowest = sigma == sampling::Sigma::Unknown ? 2 : 1;
    long n = 0, lot = 0;
    double k = 0;
    // Stopping one short of the largest lot leaves room for a lot bigger than the sample: with the
    // limit of 100000 in the help, n = 99999 still allows N = 100000.
    if (!ParseCount(*nGiven, lowest, kLargestLot - 1, n, error)) return fail(error);
    // A negative k is meaningful: it accepts some samples whose mean lies beyond the limit.
    if (!ParseReal(*kGiven, -20, Bound::Closed, 20, Bound::Closed, k, error)) return fail(error);
    if (const cli::Given* o = line.Find(O::LotSize); o != nullptr) {
        // Must come after n is parsed, since n + 1 is the lower bound. A given lot is therefore
        // positive, which lets lot == 0 mean that none was given in the rest of the function.
        if (!ParseCount(*o, n + 1, kLargestLot, lot, error)) return fail(error);
    }
    FractionRangeOptions range;
    // Options that were not given arrive as null pointers.
    if (!ParseFractionRange(line.Find(O::From), line.Find(O::To), line.Find(O::Step), range,
                            error)) {
        return fail(error);
    }
    std::string csvPath;
    std::vector<NamedFile> files{StandardOutput(io)};
    if (const cli::Given* o = line.Find(O::Csv); o != nullptr) {
        csvPath = o->Value;
        files.push_back({o->Written, o->Value});
    }
    // Checked before anything is written, so that the CSV file and the standard output do not end
    // up in the same file.
    if (error = SameFileError(files); !error.empty()) return fail(error);

    const int items = static_cast<int>(n);
    // The table and the curve points share this function, so they describe the same plan.
    const auto accept = [&](double p) { return sampling::VariablesAccept(items, k, sigma, p); };
    struct Row {
        double P, PA, AOQ, ATI;
    };
    std::vector<Row> rows;
    for (double p : range.Values) {
        const double pa = accept(p);
        // Without a lot this is -n, but then neither use of it below is evaluated.
        const double rest = static_cast<double>(lot - n);
        // With n = 10, N = 1000, P = 0.02 and PA = 0.9, the rest is 990: AOQ = 0.9 * 0.02 * 990 /
        // 1000 = 0.01782 and ATI = 10 + 0.1 * 990 = 109.
        rows.push_back({p, pa, lot > 0 ? pa * p * rest / lot : 0.0,
                        lot > 0 ? n + (1 - pa) * rest : 0.0});
    }
    // Works on the curve itself rather than on the rows, so a narrow or coarse table does not
    // change these points.
    const sampling::CurvePoints points = sampling::ReadFallingCurve(accept);
    if (!csvPath.empty()) {
        std::string csv = lot > 0 ? "P,PA,AOQ,ATI\n" : "P,PA\n";
        for (const Row& r : rows) {
            // Seventeen significant digits let a reader recover the exact double, where the text
            // table rounds to six decimals.
            Append(csv, "%s,%.17g", ShortestNumber(r.P).c_str(), r.PA);
            if (lot > 0) Append(csv, ",%.17g,%.17g", r.AOQ, r.ATI);
            csv += '\n';
        }
        // The CSV goes out first, so if it cannot be written the command ends with nothing on the
        // standard output.
        if (const int status = WriteTextFile(io.err, "CSV file", csvPath, csv); status != kSuccess)
            return status;
    }
    std::string out;
    if (line.Has(O::Json)) {
        // The argument makes this builder a list, whose Add takes a value without a key.
        json::Builder list(true);
        for (const Row& r : rows) {
            json::Builder point;
            point.Add("P", json::Number(r.P)).Add("PA", json::Number(r.PA));
            // Without a lot these keys are left out of each point, while the lot_size key below
            // stays and holds null.
            if (lot > 0) point.Add("AOQ", json::Number(r.AOQ)).Add("ATI", json::Number(r.ATI));
            list.Add(point.Text());
        }
        json::Builder j;
        j.Add("plan", json::String("variables"))
            .Add("sigma", json::String(SigmaName(sigma)))
            .Add("lot_size", lot > 0 ? json::Number(lot) : "null")
            .Add("n", json::Number(n))
            .Add("k", json::Number(k))
            .Add("points", list.Text());
        CurvePointsJson(j, points);
        out = j.Text() + "\n";
    } else {
        // The temporary strings behind the c_str() calls live until the end of this full
        // expression, so the pointers are valid while Append formats them. Moving one into a const
        // char* variable first would leave it dangling.
        Append(out, "Operating characteristic of the variables plan n = %ld, k = %s (sigma %s)%s\n\n",
               n, ShortestNumber(k).c_str(), SigmaName(sigma),
               lot > 0 ? (" on lots of N = " + std::to_string(lot)).c_str() : "");
        // A fraction takes its decimals plus two characters for "0.", so adding 4 keeps two spaces
        // in front. Two decimals give 6, four give 8.
        const int width = std::max(6, range.Decimals + 4);
        // The heading's spacing matches the row formats: one space and a field of ten for each of
        // the last two columns. Change them together.
        Append(out, "%*s %10s%s\n", width, "P", "PA", lot > 0 ? "        AOQ        ATI" : "");
        for (const Row& r : rows) {
            Append(out, "%*.*f %10.6f", width, range.Decimals, r.P, r.PA);
            if (lot > 0) Append(out, " %10.5g %10.2f", r.AOQ, r.ATI);
            out += '\n';
        }
        out += '\n';
        out += CurvePointLines(points, false);
    }
    std::fputs(out.c_str(), io.out);
    return FinishOutput(io);
}

// Two checks on the formula for s: Q = 0 gives x = 1/2 and an estimate of one half. With n = 4 and
// Q = 1, x = 1/2 - 2/6 = 1/6, and since I_x(1, 1) = x the estimate is also 1/6.
std::string DecideHelp() {
    return "Usage: korvelan-batch decide --values FILE (--lsl X | --usl Y) -k K [--sigma S]\n"
           "                             [--json]\n"
           "Decides a lot by the variables plan's k-method from the sample's measurements:\n"
           "the mean, the standard deviation s (n - 1), the quality index Q = (USL - mean)\n"
           "/ sigma or (mean - LSL) / sigma (s without --sigma), accept when Q >= k, and\n"
           "the estimated fraction beyond the limit (minimum variance unbiased: with a\n"
           "known sigma Phi(-Q sqrt(n / (n - 1))); with s, I_x((n - 2) / 2, (n - 2) / 2),\n"
           "x = max(0, 1/2 - Q sqrt(n) / (2 (n - 1))), from 3 measurements on).\n\n" +
           cli::HelpLines(kDecideOptions, 24);
}

// Copies the table out for callers elsewhere, since the array itself is private to this file.
std::vector<cli::Option> DecideOptions() {
    return {std::begin(kDecideOptions), std::end(kDecideOptions)};
}

int DecideCommand(const std::vector<std::string>& args, Streams io) {
    cli::CommandLine line;
    std::string error;
    if (const cli::OptionResult read = ReadCommandLine(args, kDecideOptions, line, error);
        read != cli::OptionResult::Run) {
        return Usage(io, "decide", DecideHelp, error, read);
    }
    const auto fail = [&](const std::string& message) {
        return Usage(io, "decide", DecideHelp, message, cli::OptionResult::Error);
    };
    const cli::Given* values = line.Find(O::Values);
    const cli::Given* lsl = line.Find(O::Lsl);
    const cli::Given* usl = line.Find(O::Usl);
    const cli::Given* kGiven = line.Find(O::K);
    if (values == nullptr) return fail("decide needs the measurements: --values FILE");
    // The two tests are equal when both limits are missing and also when both are given, so one
    // comparison refuses both cases.
    if ((lsl == nullptr) == (usl == nullptr)) return fail("give one limit: --lsl X or --usl Y");
    if (kGiven == nullptr) return fail("decide needs the acceptance constant: -k K");
    // Keeps limits and sigma finite and below the largest double, about 1.8e308.
    const double big = 1e300;
    double limit = 0, k = 0;
    if (!ParseReal(usl ? *usl : *lsl, -big, Bound::Closed, big, Bound::Closed, limit, error) ||
        !ParseReal(*kGiven, -20, Bound::Closed, 20, Bound::Closed, k, error)) {
        return fail(error);
    }
    // Stays empty when s is to be estimated. A given value must be above 0, because Q divides by
    // it.
    std::optional<double> sigma;
    if (const cli::Given* o = line.Find(O::Sigma); o != nullptr) {
        double s = 0;
        if (!ParseReal(*o, 0, Bound::Open, big, Bound::Closed, s, error)) return fail(error);
        sigma = s;
    }
    std::string text;
    // The file is opened only after the options have been checked, so a mistyped option is
    // reported without reading up to 32 MiB.
    if (!cli::ReadInputFile("measurements file", values->Value, kMostMeasurementBytes, text, error)) {
        return fail(error);
    }
    std::vector<double> measured;
    if (!sampling::ParseMeasurements(text, measured, error)) {
        return fail("--values " + values->Value + ": " + error);
    }
    // These are the smallest samples the estimated fraction is defined for: n - 1 is a divisor
    // when sigma is known, and (n - 2) / 2 must be above 0 when s is used.
    const size_t least = sigma ? 2 : 3;
    if (measured.size() < least) {
        return fail("--values " + values->Value + ": " + std::to_string(measured.size()) +
                    " measurement(s); at least " + std::to_string(least) +
                    (sigma ? "" : " without --sigma"));
    }
    // The third argument tells which side the limit is on, and so the sign of Q.
    const sampling::VariablesDecision d =
        sampling::DecideVariables(measured, limit, usl != nullptr, k, sigma);
    // Sd comes out of the decision, so this test has to follow it, and d is then discarded.
    // Writing it as !(Sd > 0) also catches a NaN. With a given sigma, identical measurements are
    // acceptable.
    if (!sigma && !(d.Sd > 0)) {
        return fail("--values " + values->Value +
                    ": every measurement is the same, so s is 0 and Q has no value; give --sigma");
    }
    std::string out;
    if (line.Has(O::Json)) {
        json::Builder j;
        j.Add("decision", json::String(d.Accept ? "accept" : "reject"))
            .Add("n", json::Number(static_cast<long>(measured.size())))
            .Add("mean", json::Number(d.Mean))
            .Add("sd", json::Number(d.Sd))
            .Add("quality_index", json::Number(d.QualityIndex))
            .Add("k", json::Number(k))
            .Add("fraction_outside", json::Number(d.FractionOutside));
        out = j.Text() + "\n";
    } else {
        Append(out, "%zu measurements against the %s limit %s, k = %s, sigma %s\n\n",
               measured.size(), usl ? "upper" : "lower", ShortestNumber(limit).c_str(),
               ShortestNumber(k).c_str(),
               sigma ? ("known " + ShortestNumber(*sigma)).c_str() : "estimated by s");
        Append(out, "%-36s %.6g\n", "mean", d.Mean);
        Append(out, "%-36s %.6g\n", "standard deviation s", d.Sd);
        Append(out, "%-36s %.6f\n", "quality index Q", d.QualityIndex);
        Append(out, "%-36s %.6g\n\n", "estimated fraction beyond the limit", d.FractionOutside);
        // A tie accepts: Q equal to k is shown as ">=".
        Append(out, "%s: Q %s k\n", d.Accept ? "Accept" : "Reject", d.Accept ? ">=" : "<");
    }
    std::fputs(out.c_str(), io.out);
    // A rejected lot is not a failure of the command, so the status reflects only the output. A
    // script has to read the decision itself.
    return FinishOutput(io);
}

}  // namespace batch
