// korvelan-batch design: a single sampling plan from requirements, the
// two-point design or a Dodge-Romig plan, as text or JSON, with its OC curve.
#include "batch/design_command.h"

#include <algorithm>
#include <cmath>

#include "batch/command_support.h"
#include "batch/continuous_command.h"
#include "batch/defects_command.h"
#include "batch/design_options.h"
#include "batch/json.h"
#include "batch/sequential_command.h"
#include "batch/stages_command.h"
#include "batch/variables_command.h"
#include "sampling/multistage.h"

namespace batch {

namespace {

constexpr long kSampleWithoutLot = 100000;  // the largest n tried when no lot is given

// The ids run on from kOwnIds in this order, and Help takes the shared kHelpId. The table below
// ties each id to its spelling, so a new option needs a row there as well as an enumerator here.
enum class DesignOption {
    Aql = kOwnIds,
    Alpha,
    Rql,
    Beta,
    Ltpd,
    Aoql,
    ProcessAverage,
    LotSize,
    Distribution,
    Json,
    Png,
    Help = kHelpId,
};

// clang-format off
constexpr cli::Option kDesignOptions[] = {
    {.Name = "aql", .Value = "P", .Help = "two-point design: the acceptable quality level",
     .Id = cli::IdOf(DesignOption::Aql)},
    {.Name = "alpha", .Value = "A", .Help = "the producer's risk: PA(AQL) >= 1 - A",
     .Id = cli::IdOf(DesignOption::Alpha)},
    {.Name = "rql", .Value = "P", .Help = "two-point design: the rejectable quality level (LTPD)",
     .Id = cli::IdOf(DesignOption::Rql)},
    {.Name = "beta", .Value = "B", .Help = "the consumer's risk: PA(RQL), PA(LTPD) <= B",
     .Id = cli::IdOf(DesignOption::Beta)},
    {.Name = "ltpd", .Value = "P", .Help = "Dodge-Romig: the lot tolerance percent defective, as a\n"
                                          "fraction",
     .Id = cli::IdOf(DesignOption::Ltpd)},
    {.Name = "aoql", .Value = "L", .Help = "Dodge-Romig: the largest average outgoing quality allowed",
     .Id = cli::IdOf(DesignOption::Aoql)},
    {.Name = "process-average", .Value = "P",
     .Help = "Dodge-Romig: the process average, where the ATI is made least",
     .Id = cli::IdOf(DesignOption::ProcessAverage)},
    {.Name = "lot-size", .Short = 'N', .Value = "N",
     .Help = "items in a lot, 2..100000 (needed by Dodge-Romig and the\n"
             "hypergeometric; the binomial and Poisson two-point design try n\n"
             "up to N - 1, or up to 100000 without it)",
     .Id = cli::IdOf(DesignOption::LotSize)},
    {.Name = "distribution", .Value = "MODEL",
     .Help = "binomial (the default), hypergeometric or poisson",
     .Id = cli::IdOf(DesignOption::Distribution)},
    {.Name = "json", .Help = "one JSON object on stdout: n, c, r, pa_aql, pa_rql,\n"
                             "pa_process_average, ati, aoql, aoql_at",
     .Id = cli::IdOf(DesignOption::Json)},
    {.Name = "png", .Value = "FILE",
     .Help = "the plan's OC curve with the AQL and RQL (LTPD) marked",
     .Id = cli::IdOf(DesignOption::Png)},
    kHelpOption,
};
// clang-format on

}  // namespace

std::string DesignHelp() {
    return "Usage: korvelan-batch design --aql P1 --alpha A --rql P2 --beta B [-N N]\n"
           "       korvelan-batch design --ltpd P --beta B --process-average P -N N\n"
           "       korvelan-batch design --aoql L --process-average P -N N\n"
           "          [--distribution MODEL] [--json] [--png FILE]\n"
           "Designs a single sampling plan (n, c), rejection number r = c + 1.\n"
           "Two-point: the plan of least n with PA(AQL) >= 1 - alpha and PA(RQL) <= beta,\n"
           "and for that n the least c.\n"
           "Dodge-Romig, with rectification (rejected lots sorted): the plan of least average\n"
           "total inspection ATI = n + (1 - PA(p))(N - n) at the process average p, subject\n"
           "to PA(LTPD) <= beta, or to the plan's AOQL <= L.\n"
           "Exit status 1 when no plan within the lot meets the requirement; the closest\n"
           "plan found is shown.\n"
           "  korvelan-batch design --variables --help   a variables plan (n, k)\n"
           "  korvelan-batch design --sequential --help  a sequential plan (Wald)\n"
           "  korvelan-batch design --csp1 --help        a CSP-1 plan for continuous "
           "production\n"
           "  korvelan-batch design --stages K --help    a double or multiple plan\n\n" +
           cli::HelpLines(kDesignOptions, 24);
}

std::vector<cli::Option> DesignOptions() {
    return {std::begin(kDesignOptions), std::end(kDesignOptions)};
}

namespace {

// "--aql" for DesignOption::Aql.
std::string Written(DesignOption id) {
    for (const cli::Option& option : kDesignOptions) {
        if (option.Id == cli::IdOf(id)) return std::string("--") + option.Name;
    }
    // Only an id without a row in the table gets here, and a message built from it would lack the
    // option's name.
    return "";
}

}  // namespace

// The checks go from the shape of the command to its values: which design, which options go with
// it, the model and lot, the real numbers, then the rules between them. The later steps lean on
// the earlier ones, so the order matters. On Error the request may be partly filled.
cli::OptionResult ParseDesignRequest(const std::vector<std::string>& args, Streams io,
                                     DesignRequest& request, std::string& error) {
    using enum cli::OptionResult;
    using O = DesignOption;
    cli::CommandLine line;
    // Help and a misread command line both leave here, with whatever ReadCommandLine put in error.
    if (const cli::OptionResult read = ReadCommandLine(args, kDesignOptions, line, error);
        read != Run) {
        return read;
    }
    // Exactly one of these three options picks the design. None and more than one are both errors,
    // each with its own message.
    const int kinds = line.Has(O::Aql) + line.Has(O::Ltpd) + line.Has(O::Aoql);
    if (kinds != 1) {
        error = kinds == 0 ? "design needs --aql (two-point), --ltpd or --aoql (Dodge-Romig)"
                           : "give one of --aql, --ltpd and --aoql";
        return Error;
    }
    const DesignKind kind = line.Has(O::Aql)    ? DesignKind::TwoPoint
                            : line.Has(O::Ltpd) ? DesignKind::Ltpd
                                                : DesignKind::Aoql;
    request.Kind = kind;
    // What each kind needs, and what it must not be given.
    const struct {
        DesignKind For;
        O Named;
        std::vector<O> Needs, Refuses;
    } kRules[] = {
        {DesignKind::TwoPoint, O::Aql, {O::Alpha, O::Rql, O::Beta}, {O::ProcessAverage}},
        {DesignKind::Ltpd, O::Ltpd, {O::Beta, O::ProcessAverage, O::LotSize}, {O::Alpha, O::Rql}},
        {DesignKind::Aoql, O::Aoql, {O::ProcessAverage, O::LotSize}, {O::Alpha, O::Rql, O::Beta}},
    };
    // Exactly one rule matches the kind. What is missing is reported before what does not belong,
    // and only the first problem is named: --ltpd without --beta gives "--ltpd needs --beta",
    // while a complete --ltpd command with --alpha gives "--alpha has no meaning with --ltpd".
    for (const auto& rule : kRules) {
        if (rule.For != kind) continue;
        for (const O need : rule.Needs) {
            if (!line.Has(need)) {
                error = Written(rule.Named) + " needs " + Written(need);
                return Error;
            }
        }
        for (const O refuse : rule.Refuses) {
            if (line.Has(refuse)) {
                error = Written(refuse) + " has no meaning with " + Written(rule.Named);
                return Error;
            }
        }
    }
    sampling::OcModel& model = request.Model;
    // Without --distribution the model keeps the Kind it was built with. This has to be settled
    // before the hypergeometric checks below.
    if (const cli::Given* o = line.Find(O::Distribution); o != nullptr) {
        if (!ParseDistributionOption(*o, model.Kind, error)) return Error;
    }
    // A lot that is given has at least 2 items, so 0 is free to mean that none was given, here and
    // in the request.
    long lotSize = 0;
    if (const cli::Given* o = line.Find(O::LotSize); o != nullptr) {
        if (!ParseCount(*o, 2, kLargestLot, lotSize, error)) return Error;
    }
    const bool hyper = model.Kind == sampling::Distribution::Hypergeometric;
    // Only the two-point design can fail here, because the rules above already demand a lot size
    // for both Dodge-Romig kinds.
    if (hyper && lotSize == 0) {
        error = "the hypergeometric needs the lot size: -N N";
        return Error;
    }
    // model.Defectives() below takes only a fraction, so the lot has to be in the model before the
    // whole-item checks.
    model.LotSize = lotSize;
    // Value refers to the field of the request, so ParseReal writes straight into it; an option
    // not given leaves its field at 0. An RQL or LTPD of 1 and a process average of 0 are allowed,
    // while the other ends are excluded.
    const struct {
        O Option;
        double Low;
        Bound LowBound;
        double High;
        Bound HighBound;
        double& Value;
    } reals[] = {
        {O::Aql, 0, Bound::Open, 1, Bound::Open, request.Aql},
        {O::Alpha, 0, Bound::Open, 1, Bound::Open, request.Alpha},
        {O::Rql, 0, Bound::Open, 1, Bound::Closed, request.Rql},
        {O::Beta, 0, Bound::Open, 1, Bound::Open, request.Beta},
        {O::Ltpd, 0, Bound::Open, 1, Bound::Closed, request.Ltpd},
        {O::Aoql, 0, Bound::Open, 1, Bound::Open, request.Limit},
        {O::ProcessAverage, 0, Bound::Closed, 1, Bound::Open, request.Average},
    };
    for (const auto& real : reals) {
        const cli::Given* o = line.Find(real.Option);
        if (o != nullptr &&
            !ParseReal(*o, real.Low, real.LowBound, real.High, real.HighBound, real.Value, error))
            return Error;
    }
    // Equal levels are refused as well as reversed ones. Both Find results can be dereferenced
    // because the rules required --rql with --aql, and the message quotes the values as they were
    // typed.
    if (kind == DesignKind::TwoPoint && request.Rql <= request.Aql) {
        error = "--rql " + line.Find(O::Rql)->Value + " must be above --aql " +
                line.Find(O::Aql)->Value;
        return Error;
    }
    // The same order for Dodge-Romig: the process average has to lie strictly below the LTPD.
    // --process-average is certain to be present for this kind.
    if (kind == DesignKind::Ltpd && request.Ltpd <= request.Average) {
        error = "--ltpd " + line.Find(O::Ltpd)->Value + " must be above --process-average " +
                line.Find(O::ProcessAverage)->Value;
        return Error;
    }
    // With N = 500, a P of 0.01 is 5 items and passes silently, 0.0125 is 6.25 items and earns a
    // note that D = 6 is used, and 0.0005 is 0.25 items, which is an error for a risk point.
    if (hyper) {
        // Each point a whole number of the lot's items; a risk point must
        // hold at least one.
        const struct {
            O Option;
            double Value;
            bool RiskPoint;
        } points[] = {{O::Aql, request.Aql, true},
                      {O::Rql, request.Rql, true},
                      {O::Ltpd, request.Ltpd, true},
                      {O::ProcessAverage, request.Average, false}};
        for (const auto& point : points) {
            const cli::Given* given = line.Find(point.Option);
            // An option not given has the value 0 in the request and would otherwise fail the risk
            // point test.
            if (given == nullptr) continue;
            if (std::string note = RoundingNote(given->Written.c_str(), point.Value, lotSize);
                !note.empty()) {
                // Rounding is only noted and parsing goes on. The notes stay in the request even
                // when a later check fails.
                request.Notes.push_back(std::move(note));
            }
            // The process average is exempt, since a process without defectives is a valid point
            // to design at.
            if (point.RiskPoint && model.Defectives(point.Value) == 0) {
                error = given->Written + " " + given->Value +
                        " is less than half an item of a lot of " + std::to_string(lotSize) +
                        ": too few items for the hypergeometric";
                return Error;
            }
        }
    }
    request.Json = line.Has(O::Json);
    if (const cli::Given* png = line.Find(O::Png); png != nullptr) {
        // The result goes straight into error, and an empty string means that there is no clash.
        if (error = SameFileError({StandardOutput(io), {png->Written, png->Value}});
            !error.empty()) {
            return Error;
        }
        request.PngPath = png->Value;
    }
    return Run;
}

// Runs the search for the requested kind, then derives the curve figures from the plan found. It
// reads and writes no files, and the report carries a copy of the request so that the text, JSON
// and chart writers need nothing else. A caller that skips the parser must set Model.LotSize for
// the Dodge-Romig kinds, as it is passed on unchecked.
DesignReport ComputeDesign(const DesignRequest& request) {
    DesignReport report;
    report.Asked = request;
    const sampling::OcModel& model = request.Model;
    const long lotSize = model.LotSize;
    switch (request.Kind) {
        case DesignKind::TwoPoint:
            // The sample must leave at least one item of the lot: N = 500 allows n up to 499.
            // Without a lot the search stops at kSampleWithoutLot.
            report.Plan =
                sampling::DesignTwoPoint({request.Aql, request.Alpha, request.Rql, request.Beta},
                                         model, lotSize > 0 ? lotSize - 1 : kSampleWithoutLot);
            break;
        case DesignKind::Ltpd:
            report.Plan =
                sampling::DesignLtpd(request.Ltpd, request.Beta, request.Average, model, lotSize);
            break;
        case DesignKind::Aoql:
            report.Plan = sampling::DesignAoql(request.Limit, request.Average, model, lotSize);
            break;
    }
    if (report.Found()) {
        // When no lot was given, n + 1 is the smallest lot that is still larger than the sample. A
        // parsed request gets here without a lot only for the binomial and Poisson models, whose
        // PA depends on n, c and p and not on the lot.
        const long lot = lotSize > 0 ? lotSize : report.Plan.n + 1;
        report.Points = sampling::ReadCurvePoints(
            sampling::StagePlan::Single(report.Plan.n, report.Plan.c), model, lot);
    }
    // The curve costs a plan evaluation for each point, so it is computed only when a chart will
    // be drawn.
    if (!request.PngPath.empty() && report.Found()) {
        const sampling::StagePlan single =
            sampling::StagePlan::Single(report.Plan.n, report.Plan.c);
        const long lot = lotSize > 0 ? lotSize : report.Plan.n + 1;
        // For an AOQL design this is Ltpd, which the parser leaves at 0, so it has no say in the
        // maximum below.
        const double riskPoint = request.Kind == DesignKind::TwoPoint ? request.Rql : request.Ltpd;
        // The axis reaches past the points of interest but never beyond P = 1, and covers at least
        // 0 to 0.05. An RQL of 0.08 with an AQL of 0.01 gives 1.5 x 0.08 = 0.12; an LTPD of 0.8
        // would give 1.2 and is cut to 1.
        const double top = std::min(
            1.0, std::max({0.05, 1.5 * riskPoint, 1.5 * request.Limit, 2.0 * request.Average}));
        report.CurveTo = top;
        // The step is 1/200 of the axis, so the curve is equally fine whatever its range: 0.0006
        // for a top of 0.12.
        for (double p : sampling::FractionRange(0.0, top, top / 200)) {
            // Both vectors grow together, as the chart pairs them by index.
            report.CurveP.push_back(p);
            report.CurvePa.push_back(sampling::EvaluatePlan(single, model, lot, p).PA);
        }
    }
    return report;
}

// Expects a report with a plan found and a PngPath in its request; otherwise the curve is empty
// and the marks have no meaning.
CurveChart DesignChart(const DesignReport& report) {
    const DesignRequest& asked = report.Asked;
    const sampling::DesignedPlan& plan = report.Plan;
    const long lotSize = asked.Model.LotSize;
    CurveChart chart;
    chart.X = report.CurveP;
    chart.Y = report.CurvePa;
    chart.XTo = report.CurveTo;
    chart.YName = "PA";
    chart.Title = "    Operating Characteristic of n = " + std::to_string(plan.n) +
                  ", c = " + std::to_string(plan.c) +
                  (lotSize > 0 ? " for Lots of N = " + std::to_string(lotSize) : "");
    const bool twoPoint = asked.Kind == DesignKind::TwoPoint;
    if (twoPoint) chart.Marks.push_back({"AQL", asked.Aql, plan.PaAql});
    // The marks are AQL and RQL for a two-point design, LTPD and p for an LTPD plan, and p alone
    // for an AOQL plan. PaRql holds the PA at the RQL or at the LTPD, whichever the design has.
    if (asked.Kind != DesignKind::Aoql) {
        chart.Marks.push_back(
            {twoPoint ? "RQL" : "LTPD", twoPoint ? asked.Rql : asked.Ltpd, plan.PaRql});
    }
    if (!twoPoint) chart.Marks.push_back({"p", asked.Average, plan.PaProcessAverage});
    return chart;
}

// The set of keys depends on the kind of design and on whether there is a lot. Readers can tell
// the two failures apart: "met" false with numbers is the closest plan, "met" false with a null n
// means that no plan was found.
std::string DesignJson(const DesignReport& report) {
    const DesignRequest& asked = report.Asked;
    const sampling::DesignedPlan& plan = report.Plan;
    const bool found = report.Found();
    // A figure of a plan that was not found is null, not 0.
    const auto figure = [&](double value) { return found ? json::Number(value) : "null"; };
    const auto whole = [&](long value) { return found ? json::Number(value) : "null"; };
    json::Builder out;
    out.Add("design", json::String(asked.Kind == DesignKind::TwoPoint ? "two-point"
                                   : asked.Kind == DesignKind::Ltpd   ? "ltpd"
                                                                      : "aoql"))
        .Add("distribution", json::String(sampling::DistributionName(asked.Model.Kind)))
        .Add("met", plan.Met ? "true" : "false")
        .Add("n", whole(plan.n))
        .Add("c", whole(plan.c))
        .Add("r", whole(plan.c + 1));
    if (asked.Kind == DesignKind::TwoPoint) out.Add("pa_aql", figure(plan.PaAql));
    // An LTPD plan reports its PA at the LTPD under this same key.
    if (asked.Kind != DesignKind::Aoql) out.Add("pa_rql", figure(plan.PaRql));
    if (asked.Kind != DesignKind::TwoPoint) {
        out.Add("pa_process_average", figure(plan.PaProcessAverage)).Add("ati", figure(plan.Ati));
    }
    // The average outgoing quality comes from sorting the rejected lots, so it has no value
    // without a lot size.
    if (asked.Model.LotSize > 0) {
        out.Add("aoql", figure(plan.Aoql)).Add("aoql_at", figure(plan.AoqlAt));
    }
    // Each of these may be absent on its own, even for a plan found, so they do not go through
    // figure().
    out.Add("p95", json::NumberOrNull(report.Points.P95))
        .Add("p50", json::NumberOrNull(report.Points.P50))
        .Add("p10", json::NumberOrNull(report.Points.P10));
    // An AOQL design is not asked for an LTPD, so the P where PA is 0.10 is given as one, with the
    // same value as "p10".
    if (asked.Kind == DesignKind::Aoql) out.Add("ltpd", json::NumberOrNull(report.Points.P10));
    if (!plan.Met && found && asked.Kind == DesignKind::TwoPoint) {
        out.Add("missed", json::String(MissedPoints(report)));
    }
    return out.Text() + "\n";
}

// Meant for a two-point plan that was found but not met. Either point or both may be reported,
// joined by "; ", and the result is empty when neither is missed.
std::string MissedPoints(const DesignReport& report) {
    const DesignRequest& asked = report.Asked;
    const sampling::DesignedPlan& plan = report.Plan;
    std::string out;
    const double aqlShort = (1 - asked.Alpha) - plan.PaAql;
    // With alpha 0.05 and a PA of 0.94, 1 - PA = 0.06 exceeds 0.05, and the text reads "PA 0.94,
    // 0.01 below the 0.95 asked".
    if (1 - plan.PaAql > asked.Alpha) {
        Append(out, "the AQL point: PA %.6g, %.3g below the %.6g asked", plan.PaAql, aqlShort,
               1 - asked.Alpha);
    }
    if (plan.PaRql > asked.Beta) {
        Append(out, "%sthe RQL point: PA %.6g, %.3g above the %.6g allowed",
               out.empty() ? "" : "; ", plan.PaRql, plan.PaRql - asked.Beta, asked.Beta);
    }
    return out;
}

// Names the limit that ComputeDesign searched under, so the two must change together.
std::string DesignSearched(const DesignReport& report) {
    const long lotSize = report.Asked.Model.LotSize;
    return lotSize > 0 ? "within lots of N = " + std::to_string(lotSize)
                       : "with n up to " + std::to_string(kSampleWithoutLot);
}

// Writes the requirement, the verdict if it is not met, the plan, its figures and last the points
// of its curve. The labels share a width of 28 so that the figures line up.
std::string DesignText(const DesignReport& report) {
    const DesignRequest& asked = report.Asked;
    const sampling::DesignedPlan& plan = report.Plan;
    const long lotSize = asked.Model.LotSize;
    const char* modelName = sampling::DistributionName(asked.Model.Kind);
    std::string out;
    switch (asked.Kind) {
        case DesignKind::TwoPoint:
            Append(out, "Two-point design (%s): AQL %g with alpha %g, RQL %g with beta %g\n",
                   modelName, asked.Aql, asked.Alpha, asked.Rql, asked.Beta);
            break;
        case DesignKind::Ltpd:
            Append(out,
                   "Dodge-Romig LTPD plan (%s), lots of N = %ld: LTPD %g with beta %g, process "
                   "average %g\n",
                   modelName, lotSize, asked.Ltpd, asked.Beta, asked.Average);
            break;
        case DesignKind::Aoql:
            Append(out,
                   "Dodge-Romig AOQL plan (%s), lots of N = %ld: AOQL %g, process average %g\n",
                   modelName, lotSize, asked.Limit, asked.Average);
            break;
    }
    if (!plan.Met) {
        Append(out, "\nNo plan %s meets this.%s\n", DesignSearched(report).c_str(),
               report.Found() ? " The closest found:" : "");
        // With no plan at all, n, c and the probabilities are not results, so nothing after the
        // verdict is printed.
        if (!report.Found()) return out;
    }
    if (!plan.Met && asked.Kind == DesignKind::TwoPoint) {
        Append(out, "It meets the AQL point with the least PA at the RQL; it misses %s.\n",
               MissedPoints(report).c_str());
    }
    Append(out, "\nn = %d, c = %d, rejection number r = %d\n\n", plan.n, plan.c, plan.c + 1);
    if (asked.Kind == DesignKind::TwoPoint) {
        Append(out, "%-28s %10.6f  (at least %g)\n", "PA at the AQL", plan.PaAql, 1 - asked.Alpha);
        Append(out, "%-28s %10.6f  (at most %g)\n", "PA at the RQL", plan.PaRql, asked.Beta);
    } else {
        Append(out, "%-28s %10.2f\n", "ATI at the process average", plan.Ati);
        Append(out, "%-28s %10.6f\n", "PA at the process average", plan.PaProcessAverage);
        if (asked.Kind == DesignKind::Ltpd) {
            Append(out, "%-28s %10.6f  (at most %g)\n", "PA at the LTPD", plan.PaRql, asked.Beta);
        }
    }
    if (lotSize > 0) {
        // The AOQL assumes that rejected lots are sorted. The remark is left out for an AOQL
        // design, which is built on that assumption.
        Append(out, "%-28s %10.6f  at P = %.6f%s\n", "AOQL", plan.Aoql, plan.AoqlAt,
               asked.Kind == DesignKind::Aoql ? "" : " (rejected lots sorted)");
    }
    out += '\n';
    out +=
        CurvePointLines(report.Points, asked.Model.Kind == sampling::Distribution::Hypergeometric);
    // The curve may have no point at PA = 0.10; the line is then dropped, and P10 is not
    // dereferenced.
    if (asked.Kind == DesignKind::Aoql && report.Points.P10) {
        Append(out, "%-32s %.10f  (P at PA = 0.10)\n", "The plan's LTPD", *report.Points.P10);
    }
    return out;
}

// The other forms of design have their own options, so they are recognised from the raw arguments
// before this command's parser could reject them. The first match wins, which makes the order of
// the tests count when several forms are asked for at once.
int DesignCommand(const std::vector<std::string>& args, Streams io) {
    if (AsksForVariables(args)) return DesignVariablesCommand(args, io);
    if (AsksForDefects(args)) return DesignDefectsCommand(args, io);
    if (AsksForSequential(args)) return DesignSequentialCommand(args, io);
    if (ContinuousForm(args) == "csp1") return DesignCsp1Command(args, io);
    if (AsksForStages(args)) return DesignStagesCommand(args, io);
    DesignRequest request;
    // A status of 0 or more means that the command is already over, after help or a usage error; a
    // negative one means that the request is ready.
    if (const int status = ReadRequest(ParseDesignRequest, args, "design", DesignHelp, io, request);
        status >= 0) {
        return status;
    }
    // The path is tried before the search, so a picture that cannot be written ends the command
    // before any time is spent on the design.
    if (!request.PngPath.empty()) {
        PictureTarget target;
        if (!target.Check(request.PngPath)) return WriteError(io.err, "chart", request.PngPath);
    }
    const DesignReport report = ComputeDesign(request);
    // The chart comes before the text, so a failure to write it ends the command with nothing on
    // stdout. When no plan was found there is no curve to draw.
    if (!request.PngPath.empty() && report.Found()) {
        WarnAboutFonts(io.err);
        if (const int status = WriteChart(io.err, request.PngPath, DesignChart(report));
            status != kSuccess) {
            return status;
        }
    }
    // The temporary strings live until the end of this statement, so the pointers stay valid
    // throughout the call.
    std::fputs(request.Json ? DesignJson(report).c_str() : DesignText(report).c_str(), io.out);
    // JSON carries the same verdict in "met", so stderr stays quiet there.
    if (!request.Json && !report.Plan.Met) {
        std::fprintf(io.err, "korvelan-batch: design: no plan %s meets the requirement\n",
                     DesignSearched(report).c_str());
    }
    const int status = FinishOutput(io);
    // Failed output outranks the verdict. An unmet requirement gives kFailure in both formats,
    // even though the closest plan was printed.
    return status != kSuccess ? status : report.Plan.Met ? kSuccess : kFailure;
}

}  // namespace batch
