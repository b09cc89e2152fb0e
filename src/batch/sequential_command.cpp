/*
 * Answers `design --sequential` and `oc --sequential`. Each command reads its options, settles one
 * sequential plan (h1, h2, s and a truncation), evaluates it at fractions nonconforming and prints
 * a table or one JSON object. Both take the four risk options through ParseRisks and describe the
 * lines through LinesText; the oc command can also be given the lines directly. Bad options leave
 * through Fail before any evaluation or output. The text for stdout is gathered in one string and
 * put out last, so a CSV file that cannot be written ends the oc command before stdout gets its
 * result.
 */
#include "batch/sequential_command.h"

#include <algorithm>

#include "batch/command_support.h"
#include "batch/design_options.h"
#include "batch/json.h"
#include "sampling/curve_points.h"
#include "sampling/sequential.h"

namespace batch {

namespace {

// Help is pinned to kHelpId while the others count up from kOwnIds. A new option therefore goes
// before Help: one placed after it would count on from kHelpId.
enum class SequentialOption {
    Sequential = kOwnIds,
    Aql,
    Alpha,
    Rql,
    Beta,
    H1,
    H2,
    Slope,
    Truncate,
    From,
    To,
    Step,
    Csv,
    Json,
    Help = kHelpId,
};
using O = SequentialOption;

// clang-format off
constexpr cli::Option kSequentialFlag{
    .Name = "sequential", .Help = "an item-by-item sequential plan (Wald's test)",
    .Id = cli::IdOf(O::Sequential)};
// Both option tables below take these entries by index, so an entry added here appears in neither
// until it is listed there too.
constexpr cli::Option kRiskOptions[] = {
    {.Name = "aql", .Value = "P", .Help = "the acceptable quality level p1", .Id = cli::IdOf(O::Aql)},
    {.Name = "alpha", .Value = "A", .Help = "the producer's risk at p1", .Id = cli::IdOf(O::Alpha)},
    {.Name = "rql", .Value = "P", .Help = "the rejectable quality level p2", .Id = cli::IdOf(O::Rql)},
    {.Name = "beta", .Value = "B", .Help = "the consumer's risk at p2", .Id = cli::IdOf(O::Beta)},
};
constexpr cli::Option kJsonOption{
    .Name = "json", .Help = "the result as one JSON object on stdout", .Id = cli::IdOf(O::Json)};

// There is no --truncate here: a design keeps the truncation that DesignSequential gives it.
constexpr cli::Option kDesignSequentialOptions[] = {
    kSequentialFlag, kRiskOptions[0], kRiskOptions[1], kRiskOptions[2], kRiskOptions[3],
    kJsonOption, kHelpOption,
};
// --truncate serves both ways of giving the plan: needed with the lines, a replacement for the
// design's own value with the risks. The defaults in brackets are plain help text and must be
// changed by hand when the real ones change.
constexpr cli::Option kOcSequentialOptions[] = {
    kSequentialFlag, kRiskOptions[0], kRiskOptions[1], kRiskOptions[2], kRiskOptions[3],
    {.Name = "h1", .Value = "H1", .Help = "the acceptance line's intercept: accept when d <= -H1 + s m",
     .Id = cli::IdOf(O::H1)},
    {.Name = "h2", .Value = "H2", .Help = "the rejection line's intercept: reject when d >= H2 + s m",
     .Id = cli::IdOf(O::H2)},
    {.Name = "slope", .Short = 's', .Value = "S", .Help = "the lines' slope s", .Id = cli::IdOf(O::Slope)},
    {.Name = "truncate", .Value = "M",
     .Help = "the walk ends at M items: accepted below the midline [3 x the single plan's n]",
     .Id = cli::IdOf(O::Truncate)},
    {.Name = "from", .Value = "P", .Help = "the first P of the table [0]", .Id = cli::IdOf(O::From)},
    {.Name = "to", .Value = "P", .Help = "the last P of the table, up to 1 [0.50]",
     .Id = cli::IdOf(O::To)},
    {.Name = "step", .Value = "S", .Help = "the step of P [0.01]; at most 10001 rows",
     .Id = cli::IdOf(O::Step)},
    {.Name = "csv", .Value = "FILE", .Help = "the table as CSV: P,PA,ASN,PA_wald,ASN_wald",
     .Id = cli::IdOf(O::Csv)},
    kJsonOption,
    kHelpOption,
};
// clang-format on

constexpr long kMostTruncation = 100000;

// The four risk options, all or none; `given` says which.
bool ParseRisks(const cli::CommandLine& line, sampling::SequentialRisks& r, bool& given,
                std::string& error) {
    // The order is relied on below: all[0] and all[2] are the two quality levels quoted in the
    // --rql message.
    const cli::Given* all[] = {line.Find(O::Aql), line.Find(O::Alpha), line.Find(O::Rql),
                               line.Find(O::Beta)};
    // Find gives null for an option that is not on the line, so the lambda's conversion to bool
    // counts those present. --aql with --beta alone gives 2, which is neither none nor all, and is
    // refused.
    const int count = static_cast<int>(
        std::count_if(std::begin(all), std::end(all), [](const cli::Given* g) { return g; }));
    // Set before the checks, so that a true result with `given` false tells the caller that no
    // risks were asked for and `r` was left alone.
    given = count > 0;
    if (count == 0) return true;
    if (count < 4) {
        error = "a sequential plan from risks needs all of --aql, --alpha, --rql and --beta";
        return false;
    }
    // Every bound is open, so 0 and 1 are refused: at either end the logarithms in the design
    // formulas would meet a zero or a division by zero. The chain stops at the first bad value,
    // whose message is the one kept.
    if (!ParseReal(*all[0], 0, Bound::Open, 1, Bound::Open, r.Aql, error) ||
        !ParseReal(*all[1], 0, Bound::Open, 1, Bound::Open, r.Alpha, error) ||
        !ParseReal(*all[2], 0, Bound::Open, 1, Bound::Open, r.Rql, error) ||
        !ParseReal(*all[3], 0, Bound::Open, 1, Bound::Open, r.Beta, error)) {
        return false;
    }
    // With p2 = p1 the divisor D of the design formulas is ln 1 = 0, and with p2 below p1 it turns
    // negative.
    if (r.Rql <= r.Aql) {
        error = "--rql " + all[2]->Value + " must be above --aql " + all[0]->Value;
        return false;
    }
    // h1 and h2 are positive only while 1 - alpha is above beta. Alpha 0.6 with beta 0.5 would
    // give ln(0.4 / 0.5), below 0, and the acceptance line would lie above the rejection line; at
    // a sum of exactly 1 the two lines coincide.
    if (r.Alpha + r.Beta >= 1) {
        error = "alpha + beta must be below 1: the two points ask for no test";
        return false;
    }
    return true;
}

std::string LinesText(const sampling::SequentialPlan& plan) {
    std::string out;
    Append(out, "h1 = %.6f, h2 = %.6f, s = %.6f\n", plan.H1, plan.H2, plan.S);
    Append(out, "after m items with d nonconforming: accept when d <= %.6f + %.6f m,\n", -plan.H1,
           plan.S);
    Append(out, "reject when d >= %.6f + %.6f m, otherwise go on; at m = %d the lot is accepted\n",
           plan.H2, plan.S, plan.Truncation);
    Append(out, "when d is below the midline %.6f m + %.6f, rejected otherwise.\n", plan.S,
           (plan.H2 - plan.H1) / 2);
    return out;
}

// The way out for every reading that does not end in Run. `read` is Error unless the caller passes
// on what ReadCommandLine returned, which lets a request for help go the same way. The help comes
// as a function, so its text is built only when called for.
int Fail(Streams io, const char* command, std::string (*help)(), const std::string& error,
         cli::OptionResult read = cli::OptionResult::Error) {
    return AnswerReading(read, command, help, {}, error, io);
}

}  // namespace

// The flag takes no value, so the whole word is compared and a form such as --sequential=1 does
// not match. It works on the raw arguments because the answer decides which option table they are
// parsed with.
bool AsksForSequential(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), "--sequential") != args.end();
}

// By these formulas p1 = 0.01, alpha = 0.05, p2 = 0.05 and beta = 0.10 give D about 1.651, h1
// about 1.364, h2 about 1.751 and s about 0.0250. With no nonconforming item the lot is then
// accepted at m = 55, the first m where s m reaches h1.
std::string DesignSequentialHelp() {
    return "Usage: korvelan-batch design --sequential --aql P1 --alpha A --rql P2 --beta B\n"
           "                             [--json]\n"
           "Wald's sequential test of P, item by item: after m items with d nonconforming,\n"
           "accept when d <= -h1 + s m, reject when d >= h2 + s m, go on otherwise, with\n"
           "D = ln(p2 (1 - p1) / (p1 (1 - p2))), h1 = ln((1 - alpha) / beta) / D,\n"
           "h2 = ln((1 - beta) / alpha) / D and s = ln((1 - p1) / (1 - p2)) / D.\n"
           "Truncation: the walk ends at three times the n of the single binomial plan\n"
           "of the same two points, where the lot is accepted when d is below the\n"
           "midline s m + (h2 - h1) / 2. The truncated plan's exact PA at both points is\n"
           "shown, with the P at PA 0.95, 0.50 and 0.10.\n\n" +
           cli::HelpLines(kDesignSequentialOptions, 24);
}

// --truncate stands twice in the usage because it is required with the lines and optional with the
// risks. Wald's columns need the risks because WaldApproximation works from those, not from the
// lines.
std::string OcSequentialHelp() {
    return "Usage: korvelan-batch oc --sequential (--aql P1 --alpha A --rql P2 --beta B |\n"
           "                         --h1 H1 --h2 H2 -s S --truncate M) [--truncate M]\n"
           "                         [--from P] [--to P] [--step S] [--csv FILE] [--json]\n"
           "The OC and ASN curves of a sequential plan: exactly, for the walk truncated at\n"
           "M items (the distribution of the count carried item by item), and beside them\n"
           "Wald's approximations of the untruncated test (from the risks only).\n\n" +
           cli::HelpLines(kOcSequentialOptions, 24);
}

int DesignSequentialCommand(const std::vector<std::string>& args, Streams io) {
    cli::CommandLine line;
    std::string error;
    if (const cli::OptionResult read = ReadCommandLine(args, kDesignSequentialOptions, line, error);
        read != cli::OptionResult::Run) {
        return Fail(io, "design", DesignSequentialHelp, error, read);
    }
    sampling::SequentialRisks risks;
    bool given = false;
    if (!ParseRisks(line, risks, given, error))
        return Fail(io, "design", DesignSequentialHelp, error);
    // ParseRisks lets a line with none of the four pass, since oc can do without them; a design
    // has nothing else to start from.
    if (!given) {
        return Fail(io, "design", DesignSequentialHelp,
                    "a sequential design needs --aql, --alpha, --rql and --beta");
    }
    const sampling::SequentialPlan plan = sampling::DesignSequential(risks);
    const auto at = [&](double p) { return sampling::EvaluateSequential(plan, p); };
    // These are the figures of the truncated plan, so PA at the AQL need not be exactly 1 - alpha,
    // nor PA at the RQL exactly beta: Wald's lines meet the risks only approximately, and the
    // truncation shifts them again.
    const sampling::SequentialPoint aql = at(risks.Aql), rql = at(risks.Rql);
    // The curve is handed over as a function of P, not as a table, so each P that is tried costs a
    // full evaluation of the plan.
    const sampling::CurvePoints points =
        sampling::ReadFallingCurve([&](double p) { return at(p).PA; });
    std::string out;
    if (line.Has(O::Json)) {
        json::Builder j;
        j.Add("design", json::String("sequential"))
            .Add("h1", json::Number(plan.H1))
            .Add("h2", json::Number(plan.H2))
            .Add("s", json::Number(plan.S))
            .Add("truncation", json::Number(static_cast<long>(plan.Truncation)))
            .Add("pa_aql", json::Number(aql.PA))
            .Add("pa_rql", json::Number(rql.PA))
            .Add("asn_aql", json::Number(aql.ASN))
            .Add("asn_rql", json::Number(rql.ASN))
            .Add("p95", json::NumberOrNull(points.P95))
            .Add("p50", json::NumberOrNull(points.P50))
            .Add("p10", json::NumberOrNull(points.P10));
        out = j.Text() + "\n";
    } else {
        Append(out, "Sequential design (Wald): AQL %g with alpha %g, RQL %g with beta %g\n\n",
               risks.Aql, risks.Alpha, risks.Rql, risks.Beta);
        out += LinesText(plan);
        Append(out, "\n%-28s %10.6f  ASN %.2f\n", "PA at the AQL", aql.PA, aql.ASN);
        Append(out, "%-28s %10.6f  ASN %.2f\n\n", "PA at the RQL", rql.PA, rql.ASN);
        out += CurvePointLines(points, false);
    }
    std::fputs(out.c_str(), io.out);
    return FinishOutput(io);
}

int OcSequentialCommand(const std::vector<std::string>& args, Streams io) {
    cli::CommandLine line;
    std::string error;
    if (const cli::OptionResult read = ReadCommandLine(args, kOcSequentialOptions, line, error);
        read != cli::OptionResult::Run) {
        return Fail(io, "oc", OcSequentialHelp, error, read);
    }
    // Leaves out `read`, so each of these exits is answered as an error.
    const auto fail = [&](const std::string& message) {
        return Fail(io, "oc", OcSequentialHelp, message);
    };
    sampling::SequentialRisks risks;
    bool fromRisks = false;
    if (!ParseRisks(line, risks, fromRisks, error)) return fail(error);
    // --truncate is not counted, since it goes with either way of giving the plan.
    const bool fromLines = line.Has(O::H1) || line.Has(O::H2) || line.Has(O::Slope);
    // Equal flags mean both ways at once or neither. --aql and its three companions with --h1 give
    // true and true; --truncate alone gives false and false.
    if (fromRisks == fromLines) {
        return fail(
            "give the plan one way: --aql, --alpha, --rql and --beta, or --h1, --h2, -s "
            "and --truncate");
    }
    sampling::SequentialPlan plan;
    if (fromRisks) {
        plan = sampling::DesignSequential(risks);
    } else {
        const cli::Given* h1 = line.Find(O::H1);
        const cli::Given* h2 = line.Find(O::H2);
        const cli::Given* s = line.Find(O::Slope);
        // fromLines is already true with one of the three, so completeness is tested here. The
        // truncation is required as well: lines alone give no risks from which to derive one.
        if (h1 == nullptr || h2 == nullptr || s == nullptr || !line.Has(O::Truncate)) {
            return fail("a sequential plan by its lines needs --h1, --h2, -s and --truncate");
        }
        // Positive intercepts keep the acceptance line below the rejection line. The slope stays
        // under 1 because d is at most m: from 1 upwards d could never reach H2 + s m.
        if (!ParseReal(*h1, 0, Bound::Open, 1e6, Bound::Closed, plan.H1, error) ||
            !ParseReal(*h2, 0, Bound::Open, 1e6, Bound::Closed, plan.H2, error) ||
            !ParseReal(*s, 0, Bound::Open, 1, Bound::Open, plan.S, error)) {
            return fail(error);
        }
    }
    // Comes after both branches, so with the risks it replaces the design's truncation.
    // kMostTruncation keeps the cast to int lossless.
    if (const cli::Given* o = line.Find(O::Truncate); o != nullptr) {
        long m = 0;
        if (!ParseCount(*o, 1, kMostTruncation, m, error)) return fail(error);
        plan.Truncation = static_cast<int>(m);
    }
    FractionRangeOptions range;
    if (!ParseFractionRange(line.Find(O::From), line.Find(O::To), line.Find(O::Step), range,
                            error)) {
        return fail(error);
    }
    // The walk's work goes with the items times the counts that go on.
    const double work = static_cast<double>(plan.Truncation) * (plan.H1 + plan.H2 + 2) *
                        static_cast<double>(range.Values.size());
    // The strip between the lines is H1 + H2 wide at every m. For M = 100000, H1 + H2 = 8 and 51
    // values the work is 100000 x 10 x 51 = 5.1e7 and passes; with 10001 values it is about 1e10
    // and is refused before any walk starts.
    if (work > 2e9) {
        return fail("the walk of " + std::to_string(plan.Truncation) +
                    " items at these values of P takes too long: use fewer values or a shorter "
                    "truncation");
    }
    // Standard output is put in the list too, so a --csv that names the file stdout goes to counts
    // as a clash. An empty SameFileError means there is none.
    std::vector<NamedFile> files{StandardOutput(io)};
    const cli::Given* csv = line.Find(O::Csv);
    if (csv != nullptr) files.push_back({csv->Written, csv->Value});
    if (error = SameFileError(files); !error.empty()) return fail(error);

    // Wald is empty for a plan given by its lines, and also at a P where WaldApproximation returns
    // nothing, so each output tests it row by row.
    struct Row {
        double P;
        sampling::SequentialPoint Exact;
        std::optional<sampling::SequentialPoint> Wald;
    };
    std::vector<Row> rows;
    for (double p : range.Values) {
        rows.push_back({p, sampling::EvaluateSequential(plan, p),
                        fromRisks ? sampling::WaldApproximation(risks, p) : std::nullopt});
    }
    // Read from the curve itself and not from the rows, so these points do not depend on --from,
    // --to or --step.
    const sampling::CurvePoints points = sampling::ReadFallingCurve(
        [&](double p) { return sampling::EvaluateSequential(plan, p).PA; });
    if (csv != nullptr) {
        std::string table = fromRisks ? "P,PA,ASN,PA_wald,ASN_wald\n" : "P,PA,ASN\n";
        for (const Row& r : rows) {
            // 17 significant digits let a double be read back unchanged. P goes through
            // ShortestNumber instead, as %.17g would show 0.1 as 0.10000000000000001.
            Append(table, "%s,%.17g,%.17g", ShortestNumber(r.P).c_str(), r.Exact.PA, r.Exact.ASN);
            if (fromRisks) {
                if (r.Wald) {
                    Append(table, ",%.17g,%.17g", r.Wald->PA, r.Wald->ASN);
                } else {
                    // Two empty fields keep the row at the header's five columns.
                    table += ",,";
                }
            }
            table += '\n';
        }
        if (const int status = WriteTextFile(io.err, "CSV file", csv->Value, table);
            status != kSuccess) {
            return status;
        }
    }
    std::string out;
    if (line.Has(O::Json)) {
        json::Builder list(true);
        for (const Row& r : rows) {
            json::Builder point;
            point.Add("P", json::Number(r.P))
                .Add("PA", json::Number(r.Exact.PA))
                .Add("ASN", json::Number(r.Exact.ASN));
            // Here the two keys are left out when there is no approximation, where the CSV keeps
            // empty fields.
            if (r.Wald) {
                point.Add("PA_wald", json::Number(r.Wald->PA))
                    .Add("ASN_wald", json::Number(r.Wald->ASN));
            }
            list.Add(point.Text());
        }
        json::Builder j;
        j.Add("plan", json::String("sequential"))
            .Add("h1", json::Number(plan.H1))
            .Add("h2", json::Number(plan.H2))
            .Add("s", json::Number(plan.S))
            .Add("truncation", json::Number(static_cast<long>(plan.Truncation)))
            .Add("points", list.Text())
            .Add("p95", json::NumberOrNull(points.P95))
            .Add("p50", json::NumberOrNull(points.P50))
            .Add("p10", json::NumberOrNull(points.P10));
        out = j.Text() + "\n";
    } else {
        out += "Operating characteristic of the sequential plan\n";
        out += LinesText(plan);
        // P is at most 1, so it takes one digit, the point and its decimals; the 4 leaves two
        // blanks more. Two decimals give a width of 6, four give 8.
        const int width = std::max(6, range.Decimals + 4);
        Append(out, "\n%*s %10s %10s%s\n", width, "P", "PA", "ASN",
               fromRisks ? "    PA Wald   ASN Wald" : "");
        for (const Row& r : rows) {
            Append(out, "%*.*f %10.6f %10.2f", width, range.Decimals, r.P, r.Exact.PA, r.Exact.ASN);
            if (r.Wald) Append(out, " %10.6f %10.2f", r.Wald->PA, r.Wald->ASN);
            out += '\n';
        }
        out += '\n';
        out += CurvePointLines(points, false);
    }
    std::fputs(out.c_str(), io.out);
    return FinishOutput(io);
}

}  // namespace batch
