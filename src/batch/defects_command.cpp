/*
 * Designs and evaluates single sampling plans on nonconformities per unit, where the count in a
 * sample of n units is Poisson with mean n u. Both commands read and check their options, then
 * take every probability of the curve from Accept. TopOfCurve bounds the range searched for the
 * points where PA reaches given levels, and for the AOQL. Results are gathered in a string and
 * printed once as text or JSON; the oc command writes its CSV before that.
 */
#include "batch/defects_command.h"

#include <algorithm>
#include <cmath>

#include "batch/command_support.h"
#include "batch/design_options.h"
#include "batch/json.h"
#include "sampling/curve_points.h"
#include "sampling/design.h"
#include "sampling/oc_models.h"
#include "sampling/peak.h"

namespace batch {

namespace {

// Both option tables draw on this one set of ids. Help equals the shared kHelpId so that the
// common kHelpOption works in either table.
enum class DefectsOption {
    Defects = kOwnIds,
    Aql,
    Alpha,
    Rql,
    Beta,
    SampleSize,
    Accept,
    LotSize,
    From,
    To,
    Step,
    Csv,
    Json,
    Help = kHelpId,
};
using O = DefectsOption;

// The largest mean per unit taken: far past where any plan accepts.
constexpr double kMostPerUnit = 1000.0;
// Bounds both the design's search and the -n of the oc command. It also keeps n well inside an
// int, to which Accept narrows it.
constexpr long kMostSample = 100000;

// clang-format off
constexpr cli::Option kDefectsFlag{
    .Name = "defects", .Help = "nonconformities per unit (Poisson counts per item)",
    .Id = cli::IdOf(O::Defects)};
constexpr cli::Option kJsonOption = JsonOption(cli::IdOf(O::Json));

constexpr cli::Option kDesignDefectsOptions[] = {
    kDefectsFlag,
    {.Name = "aql", .Value = "U", .Help = "the acceptable nonconformities per unit",
     .Id = cli::IdOf(O::Aql)},
    {.Name = "alpha", .Value = "A", .Help = "the producer's risk: PA(AQL) >= 1 - A",
     .Id = cli::IdOf(O::Alpha)},
    {.Name = "rql", .Value = "U", .Help = "the rejectable nonconformities per unit",
     .Id = cli::IdOf(O::Rql)},
    {.Name = "beta", .Value = "B", .Help = "the consumer's risk: PA(RQL) <= B",
     .Id = cli::IdOf(O::Beta)},
    kJsonOption,
    kHelpOption,
};
constexpr cli::Option kOcDefectsOptions[] = {
    kDefectsFlag,
    {.Name = "sample-size", .Short = 'n', .Value = "n", .Help = "units in the sample",
     .Id = cli::IdOf(O::SampleSize)},
    {.Name = "accept", .Short = 'c', .Value = "c",
     .Help = "accept when the sample holds at most c nonconformities",
     .Id = cli::IdOf(O::Accept)},
    {.Name = "lot-size", .Short = 'N', .Value = "N",
     .Help = "units in a lot, n + 1..100000: adds AOQ and ATI", .Id = cli::IdOf(O::LotSize)},
    {.Name = "from", .Value = "U", .Help = "the first u of the table [0]", .Id = cli::IdOf(O::From)},
    {.Name = "to", .Value = "U", .Help = "the last u of the table, up to 1000 [0.50]",
     .Id = cli::IdOf(O::To)},
    {.Name = "step", .Value = "S", .Help = "the step of u [0.01]; at most 10001 rows",
     .Id = cli::IdOf(O::Step)},
    {.Name = "csv", .Value = "FILE", .Help = "the table as CSV: u,PA (and AOQ,ATI with -N)",
     .Id = cli::IdOf(O::Csv)},
    kJsonOption,
    kHelpOption,
};
// clang-format on

const sampling::OcModel kPoisson{sampling::Distribution::Poisson, 0};

// The chance that a sample holds at most c nonconformities. For n = 10, u = 0.1 and c = 1 the mean
// is 1, so the result is 2 / e, about 0.736.
double Accept(long n, long c, double u) {
    return kPoisson.First(static_cast<int>(n), u).AtMost(c);
}

// Where PA has fallen below 1e-30: the top of every search of the curve.
double TopOfCurve(long n, long c) {
    // Doubles from 1 until acceptance is negligible. With n = 1 and c = 0, PA is e^-u: at 64 it is
    // still about 1.6e-28, so the result is 128.
    double top = 1.0;
    while (top < kMostPerUnit && Accept(n, c, top) > 1e-30) top *= 2;
    // Doubling can step past the limit, from 512 to 1024; the cap brings that back to 1000. A plan
    // with a large c may then still accept at the top, so PA there is not certain to be small.
    return std::min(top, kMostPerUnit);
}

}  // namespace

// Looks for the bare flag anywhere in the arguments, as an exact match. The rest of the line is
// left for the command's own reading.
bool AsksForDefects(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), "--defects") != args.end();
}

std::string DesignDefectsHelp() {
    return "Usage: korvelan-batch design --defects --aql U1 --alpha A --rql U2 --beta B [--json]\n"
           "A single plan on nonconformities: a sample of n units is accepted when it holds\n"
           "at most c nonconformities, each unit's count Poisson with mean u, so the\n"
           "sample's is Poisson with mean n u. The plan of least n with PA(AQL) >= 1 - alpha\n"
           "and PA(RQL) <= beta and for that n the least c, as the two-point design of a\n"
           "fraction, except that u may exceed 1 and c may exceed n.\n\n" +
           cli::HelpLines(kDesignDefectsOptions, 24);
}

std::string OcDefectsHelp() {
    return "Usage: korvelan-batch oc --defects -n N -c C [-N LOT] [--from U] [--to U]\n"
           "                         [--step S] [--csv FILE] [--json]\n"
           "The operating characteristic of a plan on nonconformities: PA(u), the Poisson\n"
           "probability of at most c in a sample of n units of u nonconformities per unit\n"
           "(u from 0 to 1000); with a lot, AOQ = PA u (N - n) / N nonconformities per unit\n"
           "going out (rejected lots sorted and every nonconformity found mended) and\n"
           "ATI = n + (1 - PA)(N - n). In the JSON and CSV the column of u is named P.\n\n" +
           cli::HelpLines(kOcDefectsOptions, 24);
}

// Finds the plan for two risk points and reports it. Three outcomes are kept apart: a plan that
// meets both risks, a closest plan that does not, and no plan at all.
int DesignDefectsCommand(const std::vector<std::string>& args, Streams io) {
    cli::CommandLine line;
    // A status of zero or more means the command is already answered and is its exit status; a
    // negative one means go on.
    if (const int status =
            ReadOwnOptions(args, kDesignDefectsOptions, "design", DesignDefectsHelp, io, line);
        status >= 0)
        return status;
    std::string error;
    const auto fail = [&](const std::string& m) {
        return CommandUsageError(io, "design", DesignDefectsHelp, m);
    };
    sampling::TwoPointRisks risks;
    // Each entry refers to a member of `risks`, so the loop below parses straight into it. The
    // entries' order also decides which missing or bad option is reported first.
    const struct {
        O Id;
        const char* Name;
        double High;
        double& Value;
    } values[] = {{O::Aql, "aql", kMostPerUnit, risks.Aql},
                  {O::Alpha, "alpha", 1, risks.Alpha},
                  {O::Rql, "rql", kMostPerUnit, risks.Rql},
                  {O::Beta, "beta", 1, risks.Beta}};
    for (const auto& v : values) {
        const cli::Given* o = line.Find(v.Id);
        if (o == nullptr) return fail(std::string("a design on nonconformities needs --") + v.Name);
        // Both ends are open, so no risk can be 0 or 1 and neither quality can be 0 or
        // kMostPerUnit itself.
        if (!ParseReal(*o, 0, Bound::Open, v.High, Bound::Open, v.Value, error)) return fail(error);
    }
    // Equal values are refused too, as one point cannot stand for both good and bad quality. The
    // Find results can be used unchecked because the loop above returned if either option was
    // missing.
    if (risks.Rql <= risks.Aql) {
        return fail("--rql " + line.Find(O::Rql)->Value + " must be above --aql " +
                    line.Find(O::Aql)->Value);
    }
    const sampling::DesignedPlan plan = sampling::DesignOnCounts(risks, kMostSample);
    // Not the same as plan.Met: a plan may be present as the closest one without meeting the
    // risks. `found` guards the figures, Met decides the verdict and the exit status.
    const bool found = plan.n > 0;
    sampling::CurvePoints points;
    if (found) {
        points = sampling::ReadFallingCurve([&](double u) { return Accept(plan.n, plan.c, u); },
                                            TopOfCurve(plan.n, plan.c));
    }
    std::string out;
    if (line.Has(O::Json)) {
        // Without a plan the numbers are written as null, so that a zero n or an r of 1 is not
        // taken for a result.
        const auto whole = [&](long v) { return found ? json::Number(v) : "null"; };
        json::Builder j;
        j.Add("design", json::String("two-point"))
            .Add("defects", "true")
            .Add("met", plan.Met ? "true" : "false")
            .Add("n", whole(plan.n))
            .Add("c", whole(plan.c))
            .Add("r", whole(plan.c + 1))
            .Add("pa_aql", found ? json::Number(plan.PaAql) : "null")
            .Add("pa_rql", found ? json::Number(plan.PaRql) : "null")
            .Add("p95", json::NumberOrNull(points.P95))
            .Add("p50", json::NumberOrNull(points.P50))
            .Add("p10", json::NumberOrNull(points.P10));
        out = j.Text() + "\n";
    } else {
        Append(out,
               "Two-point design on nonconformities per unit: AQL %g with alpha %g, RQL %g with "
               "beta %g\n\n",
               risks.Aql, risks.Alpha, risks.Rql, risks.Beta);
        // Printed ahead of the closest plan, so its figures are not read as a solution. If nothing
        // was found, this sentence is the whole answer.
        if (!plan.Met) {
            Append(out, "No plan with n up to %ld meets this.%s\n", kMostSample,
                   found ? " The closest found:" : "");
        }
        if (found) {
            Append(out, "n = %d, c = %d (accept at most c nonconformities in the sample)\n\n",
                   plan.n, plan.c);
            Append(out, "%-28s %10.6f  (at least %g)\n", "PA at the AQL", plan.PaAql,
                   1 - risks.Alpha);
            Append(out, "%-28s %10.6f  (at most %g)\n\n", "PA at the RQL", plan.PaRql, risks.Beta);
            std::string lines = CurvePointLines(points, false);
            // The curve's axis is u, not P.
            for (size_t at = 0; (at = lines.find("P at PA", at)) != std::string::npos;)
                lines.replace(at, 1, "u");
            out += lines;
        }
    }
    std::fputs(out.c_str(), io.out);
    const int status = FinishOutput(io);
    // An output error outranks the result; otherwise a plan that is only the closest one still
    // returns kFailure.
    return status != kSuccess ? status : plan.Met ? kSuccess : kFailure;
}

// Tabulates PA over the range of u, with AOQ and ATI when a lot is given, and adds the summary
// points and the AOQL. The CSV, the JSON points and the text table all come from one PointTable.
int OcDefectsCommand(const std::vector<std::string>& args, Streams io) {
    cli::CommandLine line;
    if (const int status = ReadOwnOptions(args, kOcDefectsOptions, "oc", OcDefectsHelp, io, line);
        status >= 0)
        return status;
    std::string error;
    const auto fail = [&](const std::string& m) {
        return CommandUsageError(io, "oc", OcDefectsHelp, m);
    };
    const cli::Given* nGiven = line.Find(O::SampleSize);
    const cli::Given* cGiven = line.Find(O::Accept);
    if (nGiven == nullptr || cGiven == nullptr)
        return fail("oc needs the plan: -n SIZE and -c NUMBER");
    long n = 0, c = 0, lot = 0;
    // Any c: a sample of n units may hold more than n nonconformities.
    if (!ParseCount(*nGiven, 1, kMostSample, n, error) ||
        !ParseCount(*cGiven, 0, 1000000, c, error)) {
        return fail(error);
    }
    if (const cli::Given* o = line.Find(O::LotSize); o != nullptr) {
        // Needs n parsed first. The lower bound n + 1 makes the uninspected rest at least one
        // unit, while lot = 0 continues to mean that no lot was given.
        if (!ParseCount(*o, n + 1, kLargestLot, lot, error)) return fail(error);
    }
    FractionRangeOptions range;
    // The extra argument raises the top of the range to kMostPerUnit, since u is a mean count and
    // may exceed 1.
    if (!ParseFractionRange(line.Find(O::From), line.Find(O::To), line.Find(O::Step), range, error,
                            kMostPerUnit)) {
        return fail(error);
    }
    std::vector<NamedFile> files{StandardOutput(io)};
    const cli::Given* csv = line.Find(O::Csv);
    if (csv != nullptr) files.push_back({csv->Written, csv->Value});
    if (error = SameFileError(files); !error.empty()) return fail(error);

    // Without a lot this is -n and has no meaning, so every use of it stands behind a test of lot
    // > 0.
    const double rest = static_cast<double>(lot - n);
    PointTable table;
    table.Columns = {{"PA"}};
    // The columns must be added in the order in which the rows below append their values, AOQ and
    // then ATI, because only position links a value to its heading.
    if (lot > 0) table.Columns.insert(table.Columns.end(), {{"AOQ", "%10.5g"}, {"ATI", "%10.2f"}});
    for (double u : range.Values) {
        const double pa = Accept(n, c, u);
        // A row starts with u, which has no entry in Columns. With n = 10, c = 1, u = 0.1 and a
        // lot of 110, PA is about 0.736, so AOQ is 0.736 * 0.1 * 100 / 110, about 0.067, and ATI
        // is 10 + 0.264 * 100, about 36.4.
        table.Rows.push_back({u, pa});
        if (lot > 0)
            table.Rows.back().insert(table.Rows.back().end(),
                                     {pa * u * rest / lot, n + (1 - pa) * rest});
    }
    // Independent of --from and --to: the summary points and the AOQL describe the whole curve,
    // even when the table shows a small part of it.
    const double top = TopOfCurve(n, c);
    const sampling::CurvePoints points =
        sampling::ReadFallingCurve([&](double u) { return Accept(n, c, u); }, top);
    // The AOQL: AOQ over u on [0, top], a grid then golden section (AOQ of a
    // Poisson plan has one maximum).
    sampling::Peak aoql;
    if (lot > 0) {
        const auto aoq = [&](double u) { return Accept(n, c, u) * u * rest / lot; };
        // The tolerance scales with the range searched: 1e-13 for a top of 1, 1.28e-11 for a top
        // of 128.
        aoql = sampling::FindPeak(aoq, 0.0, top, 1024, 1e-13 * top);
    }
    if (csv != nullptr) {
        // Stops before stdout is touched if the CSV cannot be written, so no report appears for a
        // failed run.
        if (const int status = WriteTextFile(io.err, "CSV file", csv->Value, table.Csv());
            status != kSuccess) {
            return status;
        }
    }
    std::string out;
    if (line.Has(O::Json)) {
        json::Builder j;
        // The keys aoql, aoql_at and lot_size are present in any case and null without a lot,
        // unlike the AOQ and ATI columns, which the table then leaves out.
        j.Add("distribution", json::String("poisson"))
            .Add("defects", "true")
            .Add("lot_size", lot > 0 ? json::Number(lot) : "null")
            .Add("n", json::Number(n))
            .Add("c", json::Number(c))
            .Add("r", json::Number(c + 1))
            .Add("points", table.JsonPoints())
            .Add("aoql", lot > 0 ? json::Number(aoql.Value) : "null")
            .Add("aoql_at", lot > 0 ? json::Number(aoql.At) : "null")
            .Add("p95", json::NumberOrNull(points.P95))
            .Add("p50", json::NumberOrNull(points.P50))
            .Add("p10", json::NumberOrNull(points.P10));
        out = j.Text() + "\n";
    } else {
        Append(out,
               "Operating characteristic of n = %ld, c = %ld on nonconformities per unit u%s\n\n",
               n, c, lot > 0 ? (", lots of N = " + std::to_string(lot)).c_str() : "");
        out += table.Text(std::max(6, range.Decimals + 4), range.Decimals, "u");
        out += '\n';
        if (lot > 0) Append(out, "AOQL %.6g at u = %.6f\n", aoql.Value, aoql.At);
        std::string lines = CurvePointLines(points, false);
        for (size_t at = 0; (at = lines.find("P at PA", at)) != std::string::npos;)
            lines.replace(at, 1, "u");
        lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
        out += lines;
    }
    std::fputs(out.c_str(), io.out);
    return FinishOutput(io);
}

}  // namespace batch
