// korvelan-batch oc: the operating characteristic of a plan of one or more
// stages under any of the three models, as a table, CSV, JSON and a chart.
#include "batch/oc_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "batch/command_support.h"
#include "batch/json.h"
#include "batch/variables_command.h"
#include "engine/acceptance.h"

namespace batch {

namespace {

// -n, -c and -N are the scenario's own options.
enum class OcOption {
    SampleSize = static_cast<int>(Key::SampleSize),
    Accept = static_cast<int>(Key::Accept),
    LotSize = static_cast<int>(Key::LotSize),
    // The options from here on count up from kOwnIds, which keeps them apart from the shared ids
    // above; a new one goes in before Help, whose id is fixed.
    Reject = kOwnIds,
    Distribution,
    From,
    To,
    Step,
    Csv,
    Json,
    Png,
    Curve,
    Aql,
    Rql,
    Help = kHelpId,
};

// clang-format off
constexpr cli::Option kOcOptions[] = {
    {.Name = "sample-size", .Short = 'n', .Value = "n",
     .Help = "items in the sample; for several stages the size of each: 50,50",
     .Id = cli::IdOf(OcOption::SampleSize)},
    {.Name = "accept", .Short = 'c', .Value = "c",
     .Help = "acceptance number; for several stages the cumulative ones: 1,4\n"
             "(-1: no acceptance at that stage)",
     .Id = cli::IdOf(OcOption::Accept)},
    {.Name = "reject", .Short = 'r', .Value = "r",
     .Help = "for several stages the cumulative rejection numbers: 5,5 (the\n"
             "last is c + 1)",
     .Id = cli::IdOf(OcOption::Reject)},
    {.Name = "lot-size", .Short = 'N', .Value = "N", .Help = "items in a lot [20]",
     .Id = cli::IdOf(OcOption::LotSize)},
    {.Name = "distribution", .Value = "MODEL",
     .Help = "binomial (type B, the default), hypergeometric (type A: D = P N\n"
             "of the lot's items nonconforming, rounded to whole items with a\n"
             "note) or poisson",
     .Id = cli::IdOf(OcOption::Distribution)},
    {.Name = "from", .Value = "P", .Help = "the first P of the table [0]",
     .Id = cli::IdOf(OcOption::From)},
    {.Name = "to", .Value = "P", .Help = "the last P of the table, up to 1 [0.50]",
     .Id = cli::IdOf(OcOption::To)},
    {.Name = "step", .Value = "S", .Help = "the step of P [0.01]; at most 10001 rows",
     .Id = cli::IdOf(OcOption::Step)},
    {.Name = "csv", .Value = "FILE",
     .Help = "the table as CSV: P,PA,AOQ,ATI (and ASN for several stages)",
     .Id = cli::IdOf(OcOption::Csv)},
    {.Name = "json", .Help = "the plan, the table and the AOQL as one JSON object on stdout",
     .Id = cli::IdOf(OcOption::Json)},
    {.Name = "png", .Value = "FILE",
     .Help = "a 640x480 chart of the curve in the program's chart style",
     .Id = cli::IdOf(OcOption::Png)},
    {.Name = "curve", .Value = "KIND", .Help = "the curve of --png: oc (PA, the default), aoq, ati or asn",
     .Id = cli::IdOf(OcOption::Curve)},
    {.Name = "aql", .Value = "P", .Help = "marks the AQL on the chart",
     .Id = cli::IdOf(OcOption::Aql)},
    {.Name = "rql", .Value = "P", .Help = "marks the RQL (LTPD) on the chart",
     .Id = cli::IdOf(OcOption::Rql)},
    kHelpOption,
};
// clang-format on

std::string List(const std::vector<int>& values) {
    std::string text;
    // The comma goes before every value but the first, so {50, 50} gives "50,50", the form in
    // which -n, -c and -r are typed.
    for (size_t k = 0; k < values.size(); ++k) text += (k ? "," : "") + std::to_string(values[k]);
    return text;
}

std::string JsonList(const std::vector<int>& values) {
    json::Builder list(true);
    for (int v : values) list.Add(json::Number(static_cast<long>(v)));
    return list.Text();
}

// The evaluations of the plan that the AOQL search takes on top of the table's,
// whatever the values of P: a grid, the bisection for the last P that accepts,
// and the narrowing about the maximum.
constexpr double kAoqlEvaluations = 600;

// Empty when the figures of a staged plan fit the time one oc may take,
// otherwise a message naming what to reduce.
std::string StageWorkError(const sampling::StagePlan& plan, sampling::Distribution kind,
                           size_t values) {
    // The cost of one evaluation times their number: 51 values of P count as 651 evaluations. The
    // AOQL share is added even without a lot size, when ComputeOc runs no AOQL search.
    const double work = sampling::StageWork(plan, kind) * (values + kAoqlEvaluations);
    if (work <= sampling::kMostStageWork) return "";
    char text[300];
    std::snprintf(text, sizeof text,
                  "the %d-stage plan at %zu values of P takes about %.2g steps; at most %.2g are "
                  "taken: use fewer values (--step), narrower bands between the acceptance and "
                  "rejection numbers or fewer stages",
                  plan.Stages(), values, work, sampling::kMostStageWork);
    return text;
}

// Empty when n and c make a plan on lots of `lotSize` items (0: none
// given), otherwise what is wrong with them.
std::string SinglePlanError(int n, int c, long lotSize) {
    // A sample must leave at least one item of the lot unsampled: with N = 20, n may be 19 but not
    // 20.
    const long most = lotSize > 0 ? lotSize - 1 : kLargestLot;
    if (n > most) {
        return "sample size " + std::to_string(n) + " is beyond " + std::to_string(most) +
               (lotSize > 0 ? " (the lot size " + std::to_string(lotSize) + " - 1)"
                            : " (the largest sample without a lot size)");
    }
    // The parser lets -1 through because a stage of a longer plan may have no acceptance; a single
    // sample has to be able to accept, so it is turned down here.
    if (c < 0) return "the acceptance number must be at least 0, not " + std::to_string(c);
    // A sample of n items holds at most n nonconforming ones, so n = 5 with c = 5 could never
    // reject. With c at least 0, passing this test also means that n is at least 1.
    if (c >= n) {
        return "acceptance number " + std::to_string(c) + " accepts every sample of " +
               std::to_string(n) + ": it must be below the sample size";
    }
    return "";
}

}  // namespace

// The limits and formulas are plain text here, while the parser takes its limits from kLargestLot
// and SinglePlanError and ComputeOc has the single binomial formulas in code. A change to either
// side has to be made in both.
std::string OcHelp() {
    return "Usage: korvelan-batch oc -n N -c C [-r R] [--lot-size N] [--distribution MODEL]\n"
           "                         [--from P] [--to P] [--step S] [--csv FILE] [--json]\n"
           "                         [--png FILE] [--curve KIND] [--aql P] [--rql P]\n"
           "The operating characteristic of a sampling plan, taken as given: n, c and the\n"
           "lot size N (2..100000) as typed, n up to N - 1 (or 100000 without N), c below n.\n"
           "For each P the acceptance probability PA and, with N, the average outgoing\n"
           "quality AOQ and the average total inspection ATI per lot, with rectification\n"
           "(rejected lots are sorted, every nonconforming item found is replaced). For a\n"
           "single binomial or Poisson plan AOQ = PA P (N - n) / N; the hypergeometric\n"
           "(which needs N) takes the exact E[(D - X) 1{accepted}] / N, the nonconforming\n"
           "items left in the unsampled rest of accepted lots; ATI = n + (1 - PA)(N - n).\n"
           "A plan of several stages (-n 50,50 -c 1,4 -r 5,5) draws stage after stage\n"
           "until the count found so far is at most c (accept) or at least r (reject); its\n"
           "table adds the average sample number ASN. Under the table the AOQL (with N),\n"
           "the largest AOQ over every P, found by a search that converges on it, and the\n"
           "P at which PA is 0.95, 0.50 and 0.10. In --json a one-stage plan given without\n"
           "-r has n, c and r as numbers, any other as lists of one per stage.\n"
           "  korvelan-batch oc --variables --help   the curve of a variables plan (n, k)\n\n" +
           cli::HelpLines(kOcOptions, 24);
}

// Copies the table, which is local to this source file, for callers that need the options
// themselves.
std::vector<cli::Option> OcOptions() {
    return {std::begin(kOcOptions), std::end(kOcOptions)};
}

// Works in two passes: first each option is read on its own, then the rules that tie options
// together are checked, so their order on the command line does not matter. The request is filled
// in as reading goes on and may be half filled when Error is returned; use it only after Run.
cli::OptionResult ParseOcRequest(const std::vector<std::string>& args, Streams io,
                                 OcRequest& request, std::string& error) {
    using enum cli::OptionResult;
    cli::CommandLine line;
    // Help and errors both leave here, before the plan is demanded, so that asking for help
    // without -n and -c is not answered with a usage error.
    if (const cli::OptionResult read = ReadCommandLine(args, kOcOptions, line, error);
        read != Run) {
        return read;
    }
    if (!line.Has(OcOption::SampleSize) || !line.Has(OcOption::Accept)) {
        error = "oc needs the plan: -n SIZE and -c NUMBER";
        return Error;
    }
    sampling::StagePlan& plan = request.Plan;
    // The lowest values differ: a stage needs at least one item, while an acceptance number of -1
    // stands for a stage that cannot accept.
    if (!ParseWholeList(*line.Find(OcOption::SampleSize), 1, plan.SampleSizes, error) ||
        !ParseWholeList(*line.Find(OcOption::Accept), -1, plan.Accept, error)) {
        return Error;
    }
    // Giving -r makes even a one-stage plan count as staged: "-n 5 -c 1" is single, "-n 5 -c 1 -r
    // 2" is not, and its report then has the ASN column and lists in the JSON. "-n 50 -c 1,4" is
    // not single either, so it must come with -r.
    const bool single =
        plan.Stages() == 1 && plan.Accept.size() == 1 && !line.Has(OcOption::Reject);
    request.Single = single;
    // A single plan without -r passes with Reject still empty; StagePlan::Single sets up the whole
    // plan further down.
    if (const cli::Given* r = line.Find(OcOption::Reject); r != nullptr) {
        if (!ParseWholeList(*r, 1, plan.Reject, error)) return Error;
    } else if (!single) {
        error = "a plan of several stages needs its rejection numbers: -r R1,R2,...";
        return Error;
    }
    // 0 stands for no lot size. A typed one is at least 2, so the two cannot be confused.
    long lotSize = 0;
    if (const cli::Given* o = line.Find(OcOption::LotSize); o != nullptr) {
        if (!ParseCount(*o, 2, kLargestLot, lotSize, error)) return Error;
    }
    if (const cli::Given* o = line.Find(OcOption::Distribution); o != nullptr) {
        if (!ParseDistributionOption(*o, request.Model.Kind, error)) return Error;
    }
    // An option that was not given arrives as a null pointer. The values of P that come out of
    // this are the rows of the table, and their number also enters the work estimate below.
    if (!ParseFractionRange(line.Find(OcOption::From), line.Find(OcOption::To),
                            line.Find(OcOption::Step), request.Range, error)) {
        return Error;
    }
    if (const cli::Given* o = line.Find(OcOption::Curve); o != nullptr) {
        static const struct {
            const char* Name;
            CurveKind Kind;
        } kKinds[] = {{"oc", CurveKind::Oc},
                      {"aoq", CurveKind::Aoq},
                      {"ati", CurveKind::Ati},
                      {"asn", CurveKind::Asn}};
        // The name has to match exactly, so "OC" in capitals is an error.
        const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                       [&](const auto& k) { return o->Value == k.Name; });
        if (kind == std::end(kKinds)) {
            error =
                "bad value '" + o->Value + "' for " + o->Written + ": expected oc, aoq, ati or asn";
            return Error;
        }
        request.Curve = kind->Kind;
    }
    // Each entry refers to a field of the request, so the loop writes straight into it. The
    // optional stays empty when the option is absent, which keeps a mark at P = 0 distinct from no
    // mark.
    const struct {
        OcOption Option;
        std::optional<double>& Mark;
    } marks[] = {{OcOption::Aql, request.Aql}, {OcOption::Rql, request.Rql}};
    for (const auto& mark : marks) {
        if (const cli::Given* o = line.Find(mark.Option); o != nullptr) {
            double value = 0;
            if (!ParseReal(*o, 0, Bound::Closed, 1, Bound::Closed, value, error)) return Error;
            mark.Mark = value;
        }
    }
    request.Json = line.Has(OcOption::Json);
    // Standard output heads the list, so the output files are compared with it as well as with
    // each other; otherwise the table could end up inside the CSV file or the chart.
    std::vector<NamedFile> files{StandardOutput(io)};
    const struct {
        OcOption Option;
        std::string& Path;
    } outputs[] = {{OcOption::Csv, request.CsvPath}, {OcOption::Png, request.PngPath}};
    // The option goes into the list as the user wrote it, together with its path, so that a clash
    // can be reported in the user's own terms.
    for (const auto& output : outputs) {
        if (const cli::Given* o = line.Find(output.Option); o != nullptr) {
            files.push_back({o->Written, o->Value});
            output.Path = o->Value;
        }
    }
    // The assignment in the condition also clears the error when the check finds nothing, as in
    // the checks further down.
    if (error = SameFileError(files); !error.empty()) return Error;
    // Without N there is no count D of nonconforming items to draw from, so this model cannot do
    // without a lot, unlike the binomial and the Poisson.
    if (request.Model.Kind == sampling::Distribution::Hypergeometric && lotSize == 0) {
        error = "the hypergeometric needs the lot size: -N N";
        return Error;
    }
    // Both figures describe what happens to the rest of the lot after sampling. The test looks at
    // --curve alone, so it applies even when no --png is given.
    if (lotSize == 0 && (request.Curve == CurveKind::Aoq || request.Curve == CurveKind::Ati)) {
        error = std::string("the ") + (request.Curve == CurveKind::Aoq ? "AOQ" : "ATI") +
                " curve needs the lot size: -N N";
        return Error;
    }
    // Once SinglePlanError has passed n and c, the plan is rebuilt by StagePlan::Single, so that
    // later code finds all its lists filled, including the rejection number that OcJson reads. A
    // staged plan stays as typed and must pass CheckStages before its work is estimated; a single
    // plan has no such estimate.
    if (single) {
        if (error = SinglePlanError(plan.SampleSizes[0], plan.Accept[0], lotSize); !error.empty()) {
            return Error;
        }
        plan = sampling::StagePlan::Single(plan.SampleSizes[0], plan.Accept[0]);
    } else if (error = sampling::CheckStages(plan, lotSize); !error.empty()) {
        return Error;
    } else if (error = StageWorkError(plan, request.Model.Kind, request.Range.Values.size());
               !error.empty()) {
        return Error;
    }
    // Stored as it is, 0 included: HasLot and ComputeOc read 0 as no lot given.
    request.Model.LotSize = lotSize;
    return Run;
}

namespace {

// The value that the chart's curve shows for a row of the table.
double CurveValue(CurveKind kind, const sampling::StageOc& r) {
    // Oc leaves the switch for the return at the end, which gives the function a value on every
    // path.
    switch (kind) {
        case CurveKind::Aoq:
            return r.AOQ;
        case CurveKind::Ati:
            return r.ATI;
        case CurveKind::Asn:
            return r.ASN;
        case CurveKind::Oc:
            break;
    }
    return r.PA;
}

}  // namespace

// Expects a request that ParseOcRequest accepted. Every row starts from EvaluatePlan; a
// hypergeometric row then gets its true P, and a single binomial row gets the engine's PA. The
// AOQL, the curve points and the values at the marks are worked out separately afterwards, since
// they need not fall on a P of the table.
OcReport ComputeOc(const OcRequest& request) {
    OcReport report;
    report.Asked = request;
    const sampling::StagePlan& plan = request.Plan;
    const sampling::OcModel& model = request.Model;
    // Without a lot (binomial, Poisson) PA and ASN do not depend on N; the
    // evaluation still wants one, and its AOQ and ATI are not shown.
    const long lotSize = model.LotSize > 0 ? model.LotSize : plan.Total() + 1;
    const bool hyper = model.Kind == sampling::Distribution::Hypergeometric;
    // A single binomial plan the program itself could run takes the engine's
    // own acceptance probability, as the program's runs use it.
    const bool engineBinomial = request.Single && model.Kind == sampling::Distribution::Binomial &&
                                plan.SampleSizes[0] < engine::kLotSizeHigh;
    for (double p : request.Range.Values) {
        sampling::StageOc row = sampling::EvaluatePlan(plan, model, lotSize, p);
        if (hyper) {
            // The row is shown at the fraction the lot can really have: with N = 20, P = 0.13 asks
            // for 2.6 items, is taken as D = 3 and becomes 0.15. The tolerance keeps the rounding
            // error of the division from counting as a moved P.
            const double exactP = static_cast<double>(model.Defectives(p)) / lotSize;
            if (std::fabs(exactP - p) > 1e-12) ++report.Moved;
            row.P = exactP;
        }
        // P = 0 and P = 1 keep the figures of EvaluatePlan; the engine is asked only for values
        // strictly between them.
        if (engineBinomial && p > 0.0 && p < 1.0) {
            const int n = plan.SampleSizes[0];
            const double rest = lotSize - n;
            // The parser has made sure that c is below n, and engineBinomial that n is below
            // kLotSizeHigh, which bounds both numbers before they are cut to 16 bits.
            row.PA = engine::AcceptProbability(static_cast<int16_t>(plan.Accept[0]),
                                               static_cast<int16_t>(n), p, 1.0 - p);
            // AOQ and ATI follow from PA and have to be redone to agree with the new one. For N =
            // 20, n = 5, c = 1 and P = 0.1, PA is 0.91854, so AOQ = 0.91854 * 0.1 * 15 / 20 =
            // 0.06889 and ATI = 5 + 0.08146 * 15 = 6.22.
            row.AOQ = row.PA * p * rest / lotSize;
            row.ATI = n + (1.0 - row.PA) * rest;
        }
        report.Rows.push_back(row);
    }
    // Without a lot Aoql keeps its initial state, so the writers test HasLot before they show it.
    if (model.LotSize > 0) report.Aoql = sampling::FindAoql(plan, model, lotSize);
    report.Points = sampling::ReadCurvePoints(plan, model, lotSize);
    // Only the chart uses the values at the AQL and RQL, so they are not computed without --png.
    if (!request.PngPath.empty()) {
        const auto at = [&](double p) {
            return CurveValue(request.Curve, sampling::EvaluatePlan(plan, model, lotSize, p));
        };
        if (request.Aql) report.CurveAtAql = at(*request.Aql);
        if (request.Rql) report.CurveAtRql = at(*request.Rql);
    }
    return report;
}

namespace {

// "n = 5, c = 1", or "the 2-stage plan n = 50,50, c = 1,4, r = 5,5" (`named`
// false leaves out "the 2-stage plan").
std::string PlanName(const OcRequest& request, bool named) {
    const sampling::StagePlan& plan = request.Plan;
    // Follows Single rather than the number of stages, so a one-stage plan typed with -r is named
    // with its rejection number too.
    if (request.Single) {
        return "n = " + std::to_string(plan.SampleSizes[0]) +
               ", c = " + std::to_string(plan.Accept[0]);
    }
    return (named ? "the " + std::to_string(plan.Stages()) + "-stage plan " : std::string()) +
           "n = " + List(plan.SampleSizes) + ", c = " + List(plan.Accept) +
           ", r = " + List(plan.Reject);
}

}  // namespace

std::string OcRoundingNote(const OcReport& report) {
    if (report.Moved == 0) return "";
    std::string note;
    Append(note,
           "hypergeometric: %d of the %zu values of P are not a whole number of the %ld items; "
           "each is shown as D / N with D = round(P N)",
           report.Moved, report.Rows.size(), report.Asked.Model.LotSize);
    return note;
}

// The flags `stages` and `lot` choose the columns in the header and again in each row, and the two
// must stay in step: a single plan with a lot gives P,PA,AOQ,ATI, a staged one without a lot
// P,PA,ASN. PA and the averages have 17 digits, enough to read back as the same double.
std::string OcCsv(const OcReport& report) {
    const bool stages = !report.Asked.Single;
    const bool lot = report.HasLot();
    std::string text =
        std::string("P,PA") + (lot ? ",AOQ,ATI" : "") + (stages ? ",ASN" : "") + "\n";
    for (const sampling::StageOc& r : report.Rows) {
        // P as the shortest text that reads back to the same double, so
        // 0.1 stays 0.1 and D / N keeps every digit.
        Append(text, "%s,%.17g", ShortestNumber(r.P).c_str(), r.PA);
        if (lot) Append(text, ",%.17g,%.17g", r.AOQ, r.ATI);
        if (stages) Append(text, ",%.17g", r.ASN);
        text += '\n';
    }
    return text;
}

CurveChart OcChart(const OcReport& report) {
    const OcRequest& asked = report.Asked;
    static const struct {
        CurveKind Kind;
        const char* Name;
        const char* Title;
    } kTitles[] = {{CurveKind::Oc, "PA", "Operating Characteristic"},
                   {CurveKind::Aoq, "AOQ", "Average Outgoing Quality"},
                   {CurveKind::Ati, "ATI", "Average Total Inspection"},
                   {CurveKind::Asn, "ASN", "Average Sample Number"}};
    CurveChart chart;
    // Only the entry for the curve asked for sets the name and the title; a new CurveKind without
    // an entry here would leave both empty.
    for (const auto& t : kTitles) {
        if (asked.Curve != t.Kind) continue;
        chart.YName = t.Name;
        chart.Title = std::string(asked.Single ? "    " : "") + t.Title + " of " +
                      PlanName(asked, false) + (asked.Single ? " for Lots of N = " : ", N = ") +
                      std::to_string(asked.Model.LotSize);
    }
    double largest = 0;
    for (const sampling::StageOc& r : report.Rows) {
        const double value = CurveValue(asked.Curve, r);
        chart.X.push_back(r.P);
        chart.Y.push_back(value);
        largest = std::max(largest, value);
    }
    // The axis runs over the P that were asked for, not the D / N of the rows. front and back need
    // at least one value in the range.
    chart.XFrom = asked.Range.Values.front();
    chart.XTo = asked.Range.Values.back();
    // PA is a probability, so its axis ends at 1 whatever the rows hold, and charts of different
    // plans can be compared; the other curves take their top from the largest value in the table.
    chart.YTop = asked.Curve == CurveKind::Oc ? 1.0 : RoundTop(largest);
    // ComputeOc sets these values when a chart is asked for, so the 0 only stands in if a report
    // made without --png is drawn.
    if (asked.Aql) chart.Marks.push_back({"AQL", *asked.Aql, report.CurveAtAql.value_or(0)});
    if (asked.Rql) chart.Marks.push_back({"RQL", *asked.Rql, report.CurveAtRql.value_or(0)});
    // The parser refuses this curve without a lot size, so the AOQL has been computed by the time
    // it is marked.
    if (asked.Curve == CurveKind::Aoq) {
        chart.Marks.push_back({"AOQL", report.Aoql.At, report.Aoql.Aoql});
    }
    return chart;
}

// Each point is built as an object of its own and added to the array as raw text. Figures that
// need a lot are left out of the points when there is none, while the keys lot_size, aoql and
// aoql_at stay in the outer object as null.
std::string OcJson(const OcReport& report) {
    const OcRequest& asked = report.Asked;
    const sampling::StagePlan& plan = asked.Plan;
    const bool lot = report.HasLot();
    json::Builder points(true);
    for (const sampling::StageOc& r : report.Rows) {
        json::Builder point;
        point.Add("P", json::Number(r.P)).Add("PA", json::Number(r.PA));
        if (lot) point.Add("AOQ", json::Number(r.AOQ)).Add("ATI", json::Number(r.ATI));
        if (!asked.Single) point.Add("ASN", json::Number(r.ASN));
        points.Add(point.Text());
    }
    json::Builder out;
    out.Add("distribution", json::String(sampling::DistributionName(asked.Model.Kind)))
        .Add("lot_size", lot ? json::Number(asked.Model.LotSize) : "null");
    // A reader has to expect two shapes: 5 for a single plan, [5] for a one-stage plan given with
    // -r.
    if (asked.Single) {
        out.Add("n", json::Number(static_cast<long>(plan.SampleSizes[0])))
            .Add("c", json::Number(static_cast<long>(plan.Accept[0])))
            .Add("r", json::Number(static_cast<long>(plan.Reject[0])));
    } else {
        out.Add("n", JsonList(plan.SampleSizes))
            .Add("c", JsonList(plan.Accept))
            .Add("r", JsonList(plan.Reject));
    }
    out.Add("points", points.Text())
        .Add("aoql", lot ? json::Number(report.Aoql.Aoql) : "null")
        .Add("aoql_at", lot ? json::Number(report.Aoql.At) : "null")
        .Add("p95", json::NumberOrNull(report.Points.P95))
        .Add("p50", json::NumberOrNull(report.Points.P50))
        .Add("p10", json::NumberOrNull(report.Points.P10));
    // The key is there only when there is something to say. The rounding note for hypergeometric P
    // is not included; OcCommand sends it to stderr.
    if (const std::string note = OcModelNote(report); !note.empty()) {
        out.Add("note", json::String(note));
    }
    return out.Text() + "\n";
}

std::string OcText(const OcReport& report) {
    const OcRequest& asked = report.Asked;
    const bool stages = !asked.Single;
    const bool lot = report.HasLot();
    const bool hyper = asked.Model.Kind == sampling::Distribution::Hypergeometric;
    std::string out;
    const std::string lotPart =
        lot ? " on lots of N = " + std::to_string(asked.Model.LotSize) : std::string();
    const std::string modelPart =
        asked.Model.Kind == sampling::Distribution::Binomial
            ? std::string()
            : std::string(" (") + sampling::DistributionName(asked.Model.Kind) + ")";
    Append(out, "Operating characteristic of %s%s%s\n", PlanName(asked, true).c_str(),
           lotPart.c_str(), modelPart.c_str());
    if (!lot) out += "(no lot size given: PA alone; -N N adds the AOQ, the ATI and the AOQL)\n";
    out += '\n';
    // A moved P is a fraction D / N that may need more digits than the step: at N = 40, P = 0.03
    // becomes 1 / 40, which two decimals would cut short and four show as 0.0250.
    const int decimals = asked.Range.Decimals + (hyper && report.Moved > 0 ? 2 : 0);
    // The two digits before and at the decimal point leave two columns of margin: 4 decimals give
    // a width of 8. The floor of 6 applies up to 2 decimals.
    const int width = std::max(6, decimals + 4);
    // The headings are padded by hand to eleven characters, the space and ten columns that each
    // figure takes in the rows below; change the two together.
    Append(out, "%*s %10s%s%s\n", width, "P", "PA", lot ? "        AOQ        ATI" : "",
           stages ? "        ASN" : "");
    for (const sampling::StageOc& r : report.Rows) {
        Append(out, "%*.*f %10.6f", width, decimals, r.P, r.PA);
        // AOQ in significant digits: a few parts per million stay readable.
        if (lot) Append(out, " %10.5g %10.2f", r.AOQ, r.ATI);
        if (stages) Append(out, " %10.2f", r.ASN);
        out += '\n';
    }
    out += '\n';
    if (lot) {
        Append(out, "AOQL %.6g at P = %.6f (the largest AOQ over every P)\n", report.Aoql.Aoql,
               report.Aoql.At);
    }
    out += CurvePointLines(report.Points, hyper);
    if (const std::string note = OcModelNote(report); !note.empty()) out += "Note: " + note + "\n";
    return out;
}

std::string OcModelNote(const OcReport& report) {
    // The lot is tested before Aoql.At is read, because without one no AOQL was computed. The
    // limit itself still counts as small: the note appears only above it.
    if (report.Asked.Model.Kind != sampling::Distribution::Poisson || !report.HasLot() ||
        report.Aoql.At <= kPoissonStretched) {
        return "";
    }
    std::string note;
    Append(note,
           "the AOQL falls at P = %.6f, where the Poisson model (mean n P) stands in poorly for "
           "the binomial: it holds for small P (say P <= %.2f)",
           report.Aoql.At, kPoissonStretched);
    return note;
}

int OcCommand(const std::vector<std::string>& args, Streams io) {
    // Decided before anything is parsed, because the parser below would insist on -c.
    if (AsksForVariables(args)) return OcVariablesCommand(args, io);
    OcRequest request;
    // A status of 0 or more is the exit status of a command that is already over, after help or a
    // usage error; a negative one means the request is ready to compute.
    if (const int status = ReadRequest(ParseOcRequest, args, "oc", OcHelp, io, request);
        status >= 0) {
        return status;
    }
    const OcReport report = ComputeOc(request);
    // Goes to stderr, so that the table or the JSON object on stdout stays free of it.
    if (const std::string note = OcRoundingNote(report); !note.empty()) {
        std::fprintf(io.err, "korvelan-batch: %s\n", note.c_str());
    }
    // The files come before the table: if one cannot be written the command ends with its status
    // and prints nothing on stdout. A CSV file already written stays in place when the chart
    // fails.
    if (!request.CsvPath.empty()) {
        if (const int status = WriteTextFile(io.err, "CSV file", request.CsvPath, OcCsv(report));
            status != kSuccess) {
            return status;
        }
    }
    if (!request.PngPath.empty()) {
        WarnAboutFonts(io.err);
        PictureTarget target;
        // The path is checked before the chart is put together, so a target that fails the check
        // ends the command without any drawing.
        if (!target.Check(request.PngPath)) return WriteError(io.err, "chart", request.PngPath);
        if (const int status = WriteChart(io.err, request.PngPath, OcChart(report));
            status != kSuccess) {
            return status;
        }
    }
    // The temporary strings live until the end of the whole statement, so the pointer from c_str
    // is still valid while fputs reads it.
    std::fputs(request.Json ? OcJson(report).c_str() : OcText(report).c_str(), io.out);
    return FinishOutput(io);
}

}  // namespace batch
