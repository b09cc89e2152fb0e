/*
 * Answers `design --csp1` and `oc` for the three plans that look back, turning option strings into
 * checked numbers, calling the formulas in `sampling`, and printing the result as text or one JSON
 * object. ContinuousForm only recognises the form, and the two commands read the whole line again
 * themselves. Both commands follow one path: read the options, check them, compute, build the
 * output in a string, write it once and derive the exit status from FinishOutput. In the oc
 * command each later bound rests on a value parsed before it, so the order of the checks matters.
 */
#include "batch/continuous_command.h"

#include <algorithm>

#include "batch/command_support.h"
#include "batch/design_options.h"
#include "batch/json.h"
#include "sampling/continuous.h"
#include "sampling/curve_points.h"
#include "sampling/oc_models.h"

namespace batch {

namespace {

// One set of ids serves both option tables, so a lookup such as the one in Fraction works on a
// line read with either. Ids of its own start at kOwnIds, and Help takes the shared kHelpId
// because both tables include the common kHelpOption.
enum class ContinuousOption {
    Csp1 = kOwnIds,
    Chain,
    SkipLot,
    Aoql,
    Fraction,
    Clearance,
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
using O = ContinuousOption;

// clang-format off
constexpr cli::Option kCsp1Flag{
    .Name = "csp1", .Help = "a CSP-1 plan for continuous production (Dodge)", .Id = cli::IdOf(O::Csp1)};
// Shared by both tables, which is why the help speaks of units and of lots. The limits it names
// are enforced in Fraction, not by the table.
constexpr cli::Option kFractionOption{
    .Name = "fraction", .Short = 'f', .Value = "F",
    .Help = "the fraction inspected in the sampling phase (CSP-1) or of the lots (skip-lot), 0 < F < 1",
    .Id = cli::IdOf(O::Fraction)};
constexpr cli::Option kJsonOption{
    .Name = "json", .Help = "the result as one JSON object on stdout", .Id = cli::IdOf(O::Json)};

constexpr cli::Option kDesignCsp1Options[] = {
    kCsp1Flag,
    {.Name = "aoql", .Value = "X", .Help = "the largest average outgoing quality allowed",
     .Id = cli::IdOf(O::Aoql)},
    kFractionOption,
    kJsonOption,
    kHelpOption,
};

// Holds the options of all three forms together, so reading a line does not tell whether they fit
// each other. OcContinuousCommand makes those checks after reading.
constexpr cli::Option kOcContinuousOptions[] = {
    kCsp1Flag,
    {.Name = "chain", .Value = "I",
     .Help = "chain sampling ChSP-1: accept 1 nonconforming when the I samples before had none",
     .Id = cli::IdOf(O::Chain)},
    {.Name = "skip-lot", .Help = "skip-lot SkSP-2 over the reference plan -n, -c",
     .Id = cli::IdOf(O::SkipLot)},
    kFractionOption,
    {.Name = "clearance", .Short = 'i', .Value = "I",
     .Help = "CSP-1 and skip-lot: the clearance number", .Id = cli::IdOf(O::Clearance)},
    {.Name = "sample-size", .Short = 'n', .Value = "n",
     .Help = "chain and skip-lot: the sample of each lot", .Id = cli::IdOf(O::SampleSize)},
    {.Name = "accept", .Short = 'c', .Value = "c", .Help = "skip-lot: the reference plan's c",
     .Id = cli::IdOf(O::Accept)},
    {.Name = "lot-size", .Short = 'N', .Value = "N",
     .Help = "chain: items in a lot, n + 1..100000: adds AOQ and ATI", .Id = cli::IdOf(O::LotSize)},
    {.Name = "from", .Value = "P", .Help = "the first P of the table [0]", .Id = cli::IdOf(O::From)},
    {.Name = "to", .Value = "P", .Help = "the last P of the table, up to 1 [0.50]",
     .Id = cli::IdOf(O::To)},
    {.Name = "step", .Value = "S", .Help = "the step of P [0.01]; at most 10001 rows",
     .Id = cli::IdOf(O::Step)},
    {.Name = "csv", .Value = "FILE", .Help = "the table as CSV, its columns as the text's",
     .Id = cli::IdOf(O::Csv)},
    kJsonOption,
    kHelpOption,
};
// clang-format on

int Fail(Streams io, const char* command, std::string (*help)(), const std::string& error,
         cli::OptionResult read = cli::OptionResult::Error) {
    // Serves two kinds of stop: a reading that ended in something other than Run passes its own
    // result, while a check made after reading leaves `read` at its default, Error.
    return AnswerReading(read, command, help, {}, error, io);
}

// Reads -f for CSP-1 and skip-lot. On false, `error` holds the message for the caller to print,
// whether the option is absent or out of range.
bool Fraction(const cli::CommandLine& line, double& f, std::string& error) {
    const cli::Given* o = line.Find(O::Fraction);
    if (o == nullptr) {
        error = "the plan needs its fraction: -f F";
        return false;
    }
    // Both ends are open: at f = 0 the sampling phase's v = 1 / (f P) has no finite value, and at
    // f = 1 the factor 1 - f makes every AOQ zero.
    return ParseReal(*o, 0, Bound::Open, 1, Bound::Open, f, error);
}

}  // namespace

// The forms are tried in the order of the list, not of the arguments: {"--chain=5", "--csp1"}
// gives "csp1". A line naming several forms is therefore still sent on, and OcContinuousCommand
// rejects it.
std::string ContinuousForm(const std::vector<std::string>& args) {
    for (const char* form : {"csp1", "chain", "skip-lot"}) {
        for (const std::string& a : args) {
            // rfind with position 0 is a prefix test. "--chain" and "--chain=5" match, while
            // "--chains" does not, since the name must end or be followed by "=".
            if (a == std::string("--") + form || a.rfind(std::string("--") + form + "=", 0) == 0)
                return form;
        }
    }
    return "";
}

std::string DesignCsp1Help() {
    return "Usage: korvelan-batch design --csp1 --aoql X -f F [--json]\n"
           "The CSP-1 plan for continuous production (Dodge): inspect every unit until i\n"
           "in a row are conforming, then a fraction f of the units at random until one is\n"
           "nonconforming, and back to every unit; each nonconforming unit found is\n"
           "replaced. The least clearance number i whose AOQL, the largest over P of\n"
           "AOQ = P (1 - f) q^i / (f + (1 - f) q^i) with q = 1 - P, is at most X.\n\n" +
           cli::HelpLines(kDesignCsp1Options, 24);
}

std::string OcContinuousHelp() {
    return "Usage: korvelan-batch oc --csp1 -i I -f F              [range] [--csv FILE] [--json]\n"
           "       korvelan-batch oc --chain I -n N [-N LOT]       [range] [--csv FILE] [--json]\n"
           "       korvelan-batch oc --skip-lot -i I -f F -n N -c C [range] [--csv FILE] [--json]\n"
           "CSP-1 (Dodge's formulas, u = (1 - q^i) / (P q^i) units screened and v = 1 / (f P)\n"
           "sampled in turn): the average fraction inspected AFI = (u + f v) / (u + v), the\n"
           "fraction of units passed while sampling PA = v / (u + v), AOQ = P (1 - f) PA and\n"
           "the AOQL. Chain sampling ChSP-1: PA = P0 + P1 P0^i (binomial P0, P1 of 0 and 1 in\n"
           "n); with a lot, AOQ = PA P (N - n) / N and ATI = n + (1 - PA)(N - n). Skip-lot\n"
           "SkSP-2 over the binomial reference plan (n, c) of acceptance probability Pr:\n"
           "PA = (f Pr + (1 - f) Pr^i) / (f + (1 - f) Pr^i) and the fraction of lots\n"
           "inspected AFI = f / (f + (1 - f) Pr^i).\n\n" +
           cli::HelpLines(kOcContinuousOptions, 24);
}

// Searches for the least clearance number and reports the AOQL it reaches. A search that finds
// nothing still prints a full answer, and only the exit status and the empty figures tell it
// apart.
int DesignCsp1Command(const std::vector<std::string>& args, Streams io) {
    cli::CommandLine line;
    std::string error;
    // Anything but Run ends the command here, with the reader's own result passed on to choose the
    // answer.
    if (const cli::OptionResult read = ReadCommandLine(args, kDesignCsp1Options, line, error);
        read != cli::OptionResult::Run) {
        return Fail(io, "design", DesignCsp1Help, error, read);
    }
    double limit = 0, f = 0;
    const cli::Given* aoql = line.Find(O::Aoql);
    if (aoql == nullptr) return Fail(io, "design", DesignCsp1Help, "a CSP-1 design needs --aoql X");
    // The || stops at the first failure, so `error` describes the first bad value and is not
    // overwritten by the second.
    if (!ParseReal(*aoql, 0, Bound::Open, 1, Bound::Open, limit, error) ||
        !Fraction(line, f, error)) {
        return Fail(io, "design", DesignCsp1Help, error);
    }
    // Zero means that no clearance number up to kMostClearance meets the limit. Every later use of
    // `i` and `reached` tests for it, and Csp1Aoql is called only with a positive i.
    const long i = sampling::DesignCsp1(limit, f);
    const sampling::CspLimit reached = i > 0 ? sampling::Csp1Aoql(i, f) : sampling::CspLimit{};
    std::string out;
    if (line.Has(O::Json)) {
        json::Builder j;
        // The keys are the same whether or not the design is met; without a plan i, aoql and
        // aoql_at are null, so a reader of the JSON tests "met" rather than the presence of a key.
        j.Add("design", json::String("csp1"))
            .Add("met", i > 0 ? "true" : "false")
            .Add("i", i > 0 ? json::Number(i) : "null")
            .Add("f", json::Number(f))
            .Add("aoql", i > 0 ? json::Number(reached.Aoql) : "null")
            .Add("aoql_at", i > 0 ? json::Number(reached.At) : "null");
        out = j.Text() + "\n";
    } else {
        Append(out, "CSP-1 design: AOQL at most %g, sampling fraction f = %g\n\n", limit, f);
        if (i == 0) {
            Append(out, "No clearance number up to %ld meets this.\n", sampling::kMostClearance);
        } else {
            Append(out, "i = %ld (every unit inspected until %ld in a row are conforming)\n", i, i);
            Append(out, "%-28s %10.6g  at P = %.6f\n", "AOQL", reached.Aoql, reached.At);
        }
    }
    std::fputs(out.c_str(), io.out);
    const int status = FinishOutput(io);
    // A failure to write comes first. After a good write, an unmet design still returns kFailure,
    // so scripts can tell it from a found plan.
    return status != kSuccess ? status : i > 0 ? kSuccess : kFailure;
}

// Settles the form, parses the numbers it needs, evaluates every row, then writes the CSV and
// finally stdout. All usage errors are returned before any file is written.
int OcContinuousCommand(const std::vector<std::string>& args, Streams io) {
    cli::CommandLine line;
    std::string error;
    if (const cli::OptionResult read = ReadCommandLine(args, kOcContinuousOptions, line, error);
        read != cli::OptionResult::Run) {
        return Fail(io, "oc", OcContinuousHelp, error, read);
    }
    const auto fail = [&](const std::string& message) {
        return Fail(io, "oc", OcContinuousHelp, message);
    };
    // Each Has counts as 0 or 1, so the sum must be exactly 1: none and several are refused by the
    // same message. From here on, neither csp nor chain means skip-lot.
    const int forms = line.Has(O::Csp1) + line.Has(O::Chain) + line.Has(O::SkipLot);
    if (forms != 1) return fail("give one of --csp1, --chain and --skip-lot");
    const bool csp = line.Has(O::Csp1), chain = line.Has(O::Chain);
    long i = 0, n = 0, c = 0, lot = 0;
    double f = 0;
    // `i` comes from --chain itself for chain sampling and from -i for the other two. Chain
    // sampling has no fraction, so f stays 0 and is left out of its output.
    if (chain) {
        if (!ParseCount(*line.Find(O::Chain), 1, sampling::kMostClearance, i, error))
            return fail(error);
    } else {
        const cli::Given* o = line.Find(O::Clearance);
        if (o == nullptr) return fail("the plan needs its clearance number: -i I");
        if (!ParseCount(*o, 1, sampling::kMostClearance, i, error) || !Fraction(line, f, error))
            return fail(error);
    }
    if (!csp) {
        const cli::Given* o = line.Find(O::SampleSize);
        if (o == nullptr) return fail("the plan needs its sample size: -n N");
        // The upper bound leaves room for a lot of at least n + 1 items within kLargestLot. It
        // also keeps the range of -N checked below from being empty.
        if (!ParseCount(*o, 1, kLargestLot - 1, n, error)) return fail(error);
    }
    if (!csp && !chain) {
        const cli::Given* o = line.Find(O::Accept);
        if (o == nullptr) return fail("the reference plan needs its acceptance number: -c C");
        // c stops at n - 1 because a sample of n cannot hold more than n nonconforming items, so c
        // = n would accept every lot. With n = 1 only c = 0 passes.
        if (!ParseCount(*o, 0, n - 1, c, error)) return fail(error);
    }
    // Must come after n is parsed, because n + 1 is the lower bound. That makes lot - n at least 1
    // whenever lot is set; lot = 0 stands for no lot given.
    if (const cli::Given* o = line.Find(O::LotSize); o != nullptr) {
        if (!chain) return fail("-N adds AOQ and ATI to chain sampling only");
        if (!ParseCount(*o, n + 1, kLargestLot, lot, error)) return fail(error);
    }
    // CSP-1 skipped the parsing of -n and -c above, so they are refused here instead of being
    // silently ignored.
    for (const O unused : {O::Accept, O::SampleSize}) {
        if (csp && line.Has(unused)) return fail("CSP-1 takes no sample size or acceptance number");
    }
    FractionRangeOptions range;
    if (!ParseFractionRange(line.Find(O::From), line.Find(O::To), line.Find(O::Step), range,
                            error)) {
        return fail(error);
    }
    std::vector<NamedFile> files{StandardOutput(io)};
    const cli::Given* csv = line.Find(O::Csv);
    if (csv != nullptr) files.push_back({csv->Written, csv->Value});
    // Compares the CSV's name with standard output before anything is written, so that the table
    // and the report cannot be sent over each other.
    if (error = SameFileError(files); !error.empty()) return fail(error);

    // Every form's row: P, PA, and the columns that apply to it.
    struct Row {
        // Columns that a form lacks stay 0 in its rows. The hasAfi, hasAoq and hasAti flags below
        // keep those zeros from being printed as results.
        double P, PA, Afi, Aoq, Ati;
    };
    const sampling::OcModel binomial{sampling::Distribution::Binomial, 0};
    // Computes one row at p for the chosen form. The table and the search for the curve's points
    // both use it, so the two cannot disagree about PA.
    const auto evaluate = [&](double p) {
        Row r{p, 0, 0, 0, 0};
        if (csp) {
            const sampling::CspPoint point = sampling::EvaluateCsp1(i, f, p);
            r.PA = point.Pa;
            r.Afi = point.Afi;
            r.Aoq = point.Aoq;
        } else if (chain) {
            r.PA = sampling::ChainAccept(static_cast<int>(n), i, p);
            if (lot > 0) {
                // Rejected lots are taken as fully inspected. With n = 10, lot = 100, p = 0.1 and
                // PA = 0.5, AOQ is 0.5 * 0.1 * 90 / 100 = 0.045 and ATI is 10 + 0.5 * 90 = 55. The
                // cast keeps the division in floating point.
                r.Aoq = r.PA * p * static_cast<double>(lot - n) / lot;
                r.Ati = n + (1 - r.PA) * static_cast<double>(lot - n);
            }
        } else {
            // Two steps: the binomial chance that the reference plan accepts a lot, then the
            // skip-lot rule on top. By the help's formulas, Pr = 0.9, i = 2 and f = 0.5 give PA =
            // 0.855 / 0.905, about 0.945, and AFI = 0.5 / 0.905, about 0.552.
            const double reference = binomial.First(static_cast<int>(n), p).AtMost(c);
            const sampling::SkipLotPoint point = sampling::SkipLot(reference, i, f);
            r.PA = point.Pa;
            r.Afi = point.Afi;
        }
        return r;
    };
    std::vector<Row> rows;
    for (double p : range.Values) rows.push_back(evaluate(p));
    // These flags decide the columns for the CSV, the JSON and the text alike. A new column needs
    // its flag tested in all three, and in both header and rows.
    const bool hasAfi = !chain, hasAoq = csp || lot > 0, hasAti = chain && lot > 0;
    std::optional<sampling::CspLimit> limit;
    if (csp) limit = sampling::Csp1Aoql(i, f);
    // CSP-1 gets no P95, P50 or P10, since its PA is a share of units passed while sampling and
    // not the chance of accepting a lot. Its summary is the AOQL instead.
    const sampling::CurvePoints points =
        csp ? sampling::CurvePoints{}
            : sampling::ReadFallingCurve([&](double p) { return evaluate(p).PA; });
    const std::string form = csp ? "csp1" : chain ? "chain" : "skip-lot";
    if (csv != nullptr) {
        std::string table = std::string("P,PA") + (hasAfi ? ",AFI" : "") + (hasAoq ? ",AOQ" : "") +
                            (hasAti ? ",ATI" : "") + "\n";
        for (const Row& r : rows) {
            // 17 significant digits are enough to read a double back unchanged, so the CSV loses
            // nothing that the rounded text table drops.
            Append(table, "%s,%.17g", ShortestNumber(r.P).c_str(), r.PA);
            if (hasAfi) Append(table, ",%.17g", r.Afi);
            if (hasAoq) Append(table, ",%.17g", r.Aoq);
            if (hasAti) Append(table, ",%.17g", r.Ati);
            table += '\n';
        }
        // The CSV is written before stdout, so a failure here returns with no report printed.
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
            point.Add("P", json::Number(r.P)).Add("PA", json::Number(r.PA));
            if (hasAfi) point.Add("AFI", json::Number(r.Afi));
            if (hasAoq) point.Add("AOQ", json::Number(r.Aoq));
            if (hasAti) point.Add("ATI", json::Number(r.Ati));
            list.Add(point.Text());
        }
        json::Builder j;
        j.Add("plan", json::String(form)).Add("i", json::Number(i));
        if (!chain) j.Add("f", json::Number(f));
        if (!csp) j.Add("n", json::Number(n));
        if (!csp && !chain) j.Add("c", json::Number(c));
        if (chain) j.Add("lot_size", lot > 0 ? json::Number(lot) : "null");
        j.Add("points", list.Text());
        // `limit` is set for CSP-1 only, so the aoql keys are absent for the other forms, not
        // null.
        if (limit) j.Add("aoql", json::Number(limit->Aoql)).Add("aoql_at", json::Number(limit->At));
        if (!csp) {
            j.Add("p95", json::NumberOrNull(points.P95))
                .Add("p50", json::NumberOrNull(points.P50))
                .Add("p10", json::NumberOrNull(points.P10));
        }
        out = j.Text() + "\n";
    } else {
        if (csp) {
            Append(out, "CSP-1 with clearance number i = %ld and sampling fraction f = %s\n\n", i,
                   ShortestNumber(f).c_str());
        } else if (chain) {
            Append(out, "Chain sampling ChSP-1: n = %ld, i = %ld%s\n\n", n, i,
                   lot > 0 ? (", lots of N = " + std::to_string(lot)).c_str() : "");
        } else {
            Append(out,
                   "Skip-lot SkSP-2: i = %ld, f = %s over the reference plan n = %ld, c = %ld\n\n",
                   i, ShortestNumber(f).c_str(), n, c);
        }
        // Leaves room for the sign-free number and a gap: 2 decimals give width 6, 4 decimals give
        // 8. The floor of 6 keeps coarse steps aligned.
        const int width = std::max(6, range.Decimals + 4);
        // Each optional heading is 11 characters wide, matching the space and the 10-wide number
        // in the rows below. Change both together.
        Append(out, "%*s %10s%s%s%s\n", width, "P", "PA", hasAfi ? "        AFI" : "",
               hasAoq ? "        AOQ" : "", hasAti ? "        ATI" : "");
        for (const Row& r : rows) {
            Append(out, "%*.*f %10.6f", width, range.Decimals, r.P, r.PA);
            if (hasAfi) Append(out, " %10.6f", r.Afi);
            if (hasAoq) Append(out, " %10.5g", r.Aoq);
            if (hasAti) Append(out, " %10.2f", r.Ati);
            out += '\n';
        }
        out += '\n';
        if (limit) {
            Append(out, "AOQL %.6g at P = %.6f (the largest AOQ over every P)\n", limit->Aoql,
                   limit->At);
            out += "(PA: the fraction of the units passed while sampling)\n";
        } else {
            out += CurvePointLines(points, false);
            if (!chain) out += "(AFI: the fraction of the lots inspected)\n";
        }
    }
    std::fputs(out.c_str(), io.out);
    return FinishOutput(io);
}

}  // namespace batch
