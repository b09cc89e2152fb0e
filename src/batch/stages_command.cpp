/*
 * Answers `design --stages`. ParseStagesRequest reads and checks the options, ComputeStages turns
 * the request into a report, and StagesJson or StagesText renders it for stdout. The search itself
 * is done by sampling::DesignStages; the code here sets its limit on items, refuses points that
 * lie too close together before it starts, and sets the single plan of the same points beside the
 * result. Bad options are a usage error, while a search that meets no plan is an ordinary result:
 * it is still printed, and the exit status tells of it.
 */
#include "batch/stages_command.h"

#include <algorithm>

#include "batch/command_support.h"
#include "batch/design_options.h"
#include "batch/json.h"
#include "sampling/curve_points.h"
#include "sampling/design.h"
#include "sampling/stage_design.h"

namespace batch {

namespace {

// Help is pinned to kHelpId, so a new option goes before it to be numbered from kOwnIds.
enum class StagesOption {
    Stages = kOwnIds,
    Aql,
    Alpha,
    Rql,
    Beta,
    LotSize,
    Distribution,
    Json,
    Help = kHelpId,
};
using O = StagesOption;

// clang-format off
constexpr cli::Option kStagesOptions[] = {
    {.Name = "stages", .Value = "K", .Help = "the stages of the plan, 2 (double) to 7",
     .Id = cli::IdOf(O::Stages)},
    {.Name = "aql", .Value = "P", .Help = "the acceptable quality level", .Id = cli::IdOf(O::Aql)},
    {.Name = "alpha", .Value = "A", .Help = "the producer's risk: PA(AQL) >= 1 - A",
     .Id = cli::IdOf(O::Alpha)},
    {.Name = "rql", .Value = "P", .Help = "the rejectable quality level", .Id = cli::IdOf(O::Rql)},
    {.Name = "beta", .Value = "B", .Help = "the consumer's risk: PA(RQL) <= B",
     .Id = cli::IdOf(O::Beta)},
    {.Name = "lot-size", .Short = 'N', .Value = "N",
     .Help = "items in a lot, 3..100000: all stages draw fewer (needed by the\n"
             "hypergeometric; without it at most 100000 items in all)",
     .Id = cli::IdOf(O::LotSize)},
    {.Name = "distribution", .Value = "MODEL",
     .Help = "binomial (the default), hypergeometric or poisson",
     .Id = cli::IdOf(O::Distribution)},
    {.Name = "json", .Help = "one JSON object on stdout: n, c, r (lists), pa_aql, pa_rql,\n"
                             "asn_aql, asn_rql", .Id = cli::IdOf(O::Json)},
    kHelpOption,
};
// clang-format on

struct StagesRequest {
    int Stages = 2;
    sampling::TwoPointRisks Risks;
    sampling::OcModel Model;
    bool Json = false;
    std::vector<std::string> Notes;
};

// The id must be listed in kStagesOptions, because the search result is dereferenced directly; the
// five required ids asked for below are.
const cli::Option& OptionOf(O id) {
    return *std::find_if(std::begin(kStagesOptions), std::end(kStagesOptions),
                         [&](const cli::Option& o) { return o.Id == cli::IdOf(id); });
}

// Returns Run with the request complete, or Help or Error, when the request may be only partly
// filled. The unnamed Streams is not used; it gives the function the parameters that ReadRequest
// passes to its parser.
cli::OptionResult ParseStagesRequest(const std::vector<std::string>& args, Streams,
                                     StagesRequest& request, std::string& error) {
    using enum cli::OptionResult;
    cli::CommandLine line;
    if (const cli::OptionResult read = ReadCommandLine(args, kStagesOptions, line, error);
        read != Run) {
        return read;
    }
    // Done before any value is read, so the Find calls for these five can be dereferenced below
    // without a null test. The first one missing, in this order, is the one reported.
    for (const O need : {O::Stages, O::Aql, O::Alpha, O::Rql, O::Beta}) {
        if (!line.Has(need)) {
            error = std::string("a multi-stage design needs --") + OptionOf(need).Name;
            return Error;
        }
    }
    // Kept as a long beside the request's int, because it also sets the least lot size further
    // down.
    long stages = 0;
    if (!ParseCount(*line.Find(O::Stages), sampling::kFewestDesignStages,
                    sampling::kMostDesignStages, stages, error)) {
        return Error;
    }
    request.Stages = static_cast<int>(stages);
    sampling::TwoPointRisks& risks = request.Risks;
    // Value is a reference, so the loop writes straight into request.Risks. Only the RQL may be 1
    // itself, a lot with every item nonconforming; the sequential design refuses that value
    // because its formulas take ln(1 - p2).
    const struct {
        O Option;
        Bound HighBound;
        double& Value;
    } reals[] = {{O::Aql, Bound::Open, risks.Aql},
                 {O::Alpha, Bound::Open, risks.Alpha},
                 {O::Rql, Bound::Closed, risks.Rql},
                 {O::Beta, Bound::Open, risks.Beta}};
    for (const auto& real : reals) {
        if (!ParseReal(*line.Find(real.Option), 0, Bound::Open, 1, real.HighBound, real.Value,
                       error)) {
            return Error;
        }
    }
    // Equality is refused too, since --aql 0.02 with --rql 0.02 names one point and not two. The
    // message quotes the values as they were given.
    if (risks.Rql <= risks.Aql) {
        error = "--rql " + line.Find(O::Rql)->Value + " must be above --aql " +
                line.Find(O::Aql)->Value;
        return Error;
    }
    sampling::OcModel& model = request.Model;
    if (const cli::Given* o = line.Find(O::Distribution); o != nullptr) {
        if (!ParseDistributionOption(*o, model.Kind, error)) return Error;
    }
    // 0 stands for no lot size given, here and in model.LotSize.
    long lotSize = 0;
    if (const cli::Given* o = line.Find(O::LotSize); o != nullptr) {
        // All stages together must draw fewer items than the lot holds, and each draws at least
        // one, so three stages need a lot of 4 or more.
        if (!ParseCount(*o, stages + 1, kLargestLot, lotSize, error)) return Error;
    }
    model.LotSize = lotSize;
    if (model.Kind == sampling::Distribution::Hypergeometric) {
        if (lotSize == 0) {
            error = "the hypergeometric needs the lot size: -N N";
            return Error;
        }
        // A lot holds a whole number of nonconforming items, so the hypergeometric judges each
        // point at a rounded count. In a lot of 100 a P of 0.012 means 1.2 items and is taken as
        // 1; 0.004 means 0.4 items, comes to 0 and is refused, as no nonconforming item would be
        // left to judge.
        for (const O point : {O::Aql, O::Rql}) {
            const cli::Given* given = line.Find(point);
            const double p = point == O::Aql ? risks.Aql : risks.Rql;
            if (std::string note = RoundingNote(given->Written.c_str(), p, lotSize);
                !note.empty()) {
                request.Notes.push_back(std::move(note));
            }
            if (model.Defectives(p) == 0) {
                error = given->Written + " " + given->Value +
                        " is less than half an item of a lot of " + std::to_string(lotSize) +
                        ": too few items for the hypergeometric";
                return Error;
            }
        }
    }
    // The single plan serves as a measure of how hard the search would be: its c grows as the two
    // points move together. The limit on items is the one ComputeStages uses, and the two must
    // stay alike for this to be the single plan that is later reported. When no single plan meets
    // the points, the test is passed over and the request goes on.
    const sampling::DesignedPlan single = sampling::DesignTwoPoint(
        risks, model, lotSize > 0 ? lotSize - 1 : sampling::kMostItemsWithoutLot);
    if (single.Met && single.c > sampling::kMostSingleAcceptance) {
        error = "--aql " + line.Find(O::Aql)->Value + " and --rql " + line.Find(O::Rql)->Value +
                " are so close that the single plan needs c = " + std::to_string(single.c) +
                " (n = " + std::to_string(single.n) +
                "): a multi-stage design is searched for points whose single plan has c up to " +
                std::to_string(sampling::kMostSingleAcceptance);
        return Error;
    }
    request.Json = line.Has(O::Json);
    return Run;
}

struct StagesReport {
    StagesRequest Asked;
    sampling::StageDesign Design;
    sampling::DesignedPlan Single;  // the single plan of the same points, for comparison
    sampling::CurvePoints Points;
    // The most items all stages together may draw.
    long MostItems = 0;
};

StagesReport ComputeStages(const StagesRequest& request) {
    StagesReport report;
    report.Asked = request;
    const sampling::OcModel& model = request.Model;
    // A lot of 500 gives 499, as at least one item must stay undrawn.
    report.MostItems = model.LotSize > 0 ? model.LotSize - 1 : sampling::kMostItemsWithoutLot;
    report.Design = sampling::DesignStages(request.Risks, model, report.MostItems, request.Stages);
    report.Single = sampling::DesignTwoPoint(request.Risks, model, report.MostItems);
    // Found says that there is a plan to show, Met that it satisfies both points; the closest plan
    // of a failed search is found but not met. The curve is read for either kind, and without a
    // plan Points keeps its defaults.
    if (report.Design.Found) {
        report.Points = sampling::ReadCurvePoints(
            report.Design.Plan, model, model.LotSize > 0 ? model.LotSize : report.MostItems + 1);
    }
    return report;
}

// Gives one clause for each point missed, joined by a semicolon, and an empty text when both are
// met. With alpha 0.05 and a PA of 0.93 at the AQL, 0.07 is above 0.05 and the text reads "PA
// 0.93, 0.02 below the 0.95 asked".
std::string Missed(const StagesReport& report) {
    const sampling::TwoPointRisks& risks = report.Asked.Risks;
    const sampling::StageDesign& d = report.Design;
    std::string out;
    if (1 - d.PaAql > risks.Alpha) {
        Append(out, "the AQL point: PA %.6g, %.3g below the %.6g asked", d.PaAql,
               (1 - risks.Alpha) - d.PaAql, 1 - risks.Alpha);
    }
    if (d.PaRql > risks.Beta) {
        Append(out, "%sthe RQL point: PA %.6g, %.3g above the %.6g allowed",
               out.empty() ? "" : "; ", d.PaRql, d.PaRql - risks.Beta, risks.Beta);
    }
    return out;
}

std::string Searched(const StagesReport& report) {
    const sampling::StageDesign& d = report.Design;
    const int stages = report.Asked.Stages;
    std::string out;
    // For s = 0.025, n = 50, below = 2 and above = 2 in a plan of three stages, stage 1 has
    // floor(1.25) = 1, so a_1 = -1 and r_1 = 3; stage 2 has floor(2.5) = 2, so a_2 = 0 and r_2 =
    // 4. An a_k of -1 means that the stage cannot accept, since no count is below 0.
    Append(out,
           "Searched: %d stages of n items each, %d n <= %ld; before the last stage the\n"
           "numbers on Wald's lines of slope s = %.6f, a_k = max(-1, floor(s k n) - below)\n"
           "and r_k = floor(s k n) + above; the last stage accepts up to c.\n",
           stages, stages, report.MostItems, d.Slope);
    // May be less than MostItems because the stages are equal: of 499 items three stages can take
    // 166 each, 498 in all.
    const long most = static_cast<long>(d.MostStageSize) * stages;
    // The least stage size that could work is already above the largest allowed, so there was
    // nothing to price.
    if (d.LeastStageSize > d.MostStageSize) {
        Append(out, "No test on as many as %ld items meets both points: no plan was priced.\n",
               most);
        return out;
    }
    Append(out, "n from %d (no test on fewer items meets both points) ", d.LeastStageSize);
    // The first stage is always drawn in full, so a plan's ASN is at least n. Once a plan with an
    // ASN of 60.4 is known, no n from 61 on can do better, and the search may end at 60.
    if (d.Met && d.LastStageSize < d.MostStageSize) {
        Append(out, "to %d: from n = %d\non the ASN, at least n, is no smaller.", d.LastStageSize,
               d.LastStageSize + 1);
    } else {
        Append(out, "to %d.", d.MostStageSize);
    }
    Append(out, " %ld plans priced.\n", d.PlansTried);
    return out;
}

std::string IntList(const std::vector<int>& values) {
    json::Builder list(true);
    for (int v : values) list.Add(json::Number(static_cast<long>(v)));
    return list.Text();
}

std::string StagesJson(const StagesReport& report) {
    const sampling::StageDesign& d = report.Design;
    // Without a plan these figures have no meaning and become null. The keys stay, so apart from
    // "missed" a reader finds the same set whatever the outcome.
    const auto figure = [&](double v) { return d.Found ? json::Number(v) : "null"; };
    json::Builder out;
    out.Add("design", json::String("two-point"))
        .Add("stages", json::Number(static_cast<long>(report.Asked.Stages)))
        .Add("distribution", json::String(sampling::DistributionName(report.Asked.Model.Kind)))
        .Add("met", d.Met ? "true" : "false")
        .Add("n", d.Found ? IntList(d.Plan.SampleSizes) : "null")
        .Add("c", d.Found ? IntList(d.Plan.Accept) : "null")
        .Add("r", d.Found ? IntList(d.Plan.Reject) : "null")
        .Add("pa_aql", figure(d.PaAql))
        .Add("pa_rql", figure(d.PaRql))
        .Add("asn_aql", figure(d.AsnAql))
        .Add("asn_rql", figure(d.AsnRql))
        .Add("p95", json::NumberOrNull(report.Points.P95))
        .Add("p50", json::NumberOrNull(report.Points.P50))
        .Add("p10", json::NumberOrNull(report.Points.P10))
        .Add("slope", json::Number(d.Slope))
        .Add("below", d.Found ? json::Number(static_cast<long>(d.Below)) : "null")
        .Add("above", d.Found ? json::Number(static_cast<long>(d.Above)) : "null")
        .Add("least_n", json::Number(static_cast<long>(d.LeastStageSize)))
        .Add("most_n", json::Number(static_cast<long>(d.MostStageSize)))
        .Add("plans_priced", json::Number(d.PlansTried))
        .Add("single_n",
             report.Single.Met ? json::Number(static_cast<long>(report.Single.n)) : "null")
        .Add("single_c",
             report.Single.Met ? json::Number(static_cast<long>(report.Single.c)) : "null");
    // Written only when a plan is shown, since the shortfall is worked out from that plan's PA.
    if (!d.Met && d.Found) out.Add("missed", json::String(Missed(report)));
    return out.Text() + "\n";
}

std::string StagesText(const StagesReport& report) {
    const StagesRequest& asked = report.Asked;
    const sampling::StageDesign& d = report.Design;
    std::string out;
    Append(out, "Two-point design, %d stages (%s): AQL %g with alpha %g, RQL %g with beta %g\n",
           asked.Stages, sampling::DistributionName(asked.Model.Kind), asked.Risks.Aql,
           asked.Risks.Alpha, asked.Risks.Rql, asked.Risks.Beta);
    // With no plan at all there is no table or PA to print, so the text ends here with the account
    // of the search.
    if (!d.Met && !d.Found) {
        out += "\nNo plan of the space meets this, nor the AQL point alone.\n\n";
        return out + Searched(report);
    }
    if (!d.Met) {
        out +=
            "\nNo plan of the space meets this. The closest shown has the largest stages, no\n"
            "acceptance before the last stage, the highest rejection numbers the space\n"
            "allows and the least c that meets the AQL point.\nIt misses " +
            Missed(report) + ".\n";
    }
    out += "\n  stage  sample  cumulative  accept  reject\n";
    for (int k = 0; k < d.Plan.Stages(); ++k) {
        // A negative acceptance number prints as a dash: the lot cannot be accepted at that stage.
        const std::string accept =
            d.Plan.Accept[k] < 0 ? std::string("-") : std::to_string(d.Plan.Accept[k]);
        Append(out, "  %5d  %6d  %10ld  %6s  %6d\n", k + 1, d.Plan.SampleSizes[k],
               d.Plan.Cumulative(k), accept.c_str(), d.Plan.Reject[k]);
    }
    out += "\n";
    Append(out, "%-28s %10.6f  (at least %g)\n", "PA at the AQL", d.PaAql, 1 - asked.Risks.Alpha);
    Append(out, "%-28s %10.6f  (at most %g)\n", "PA at the RQL", d.PaRql, asked.Risks.Beta);
    Append(out, "%-28s %10.2f\n", "ASN at the AQL", d.AsnAql);
    Append(out, "%-28s %10.2f\n", "ASN at the RQL", d.AsnRql);
    if (report.Single.Met) {
        // A single plan draws its whole sample each time, so its n can be set directly against the
        // two ASN figures above.
        Append(out, "%-28s %10d  (n = %d, c = %d)\n", "Single plan's sample", report.Single.n,
               report.Single.n, report.Single.c);
    }
    out += '\n';
    out +=
        CurvePointLines(report.Points, asked.Model.Kind == sampling::Distribution::Hypergeometric);
    out += '\n';
    out += Searched(report);
    return out;
}

}  // namespace

// Takes both `--stages 3` and `--stages=3`. Calling rfind with position 0 compares only the start
// of the word, so the text further inside an argument does not count.
bool AsksForStages(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(), [](const std::string& a) {
        return a == "--stages" || a.rfind("--stages=", 0) == 0;
    });
}

// The range of K is written out here and in the option's help, while ParseStagesRequest takes it
// from kFewestDesignStages and kMostDesignStages; a change there needs both texts changed.
std::string DesignStagesHelp() {
    return "Usage: korvelan-batch design --stages K --aql P1 --alpha A --rql P2 --beta B\n"
           "                             [-N N] [--distribution MODEL] [--json]\n"
           "Designs a double (K = 2) or multiple (K = 3..7) sampling plan: of the plans\n"
           "searched, the one of least average sample number (ASN) at the AQL with\n"
           "PA(AQL) >= 1 - alpha and PA(RQL) <= beta; ties go to the smaller n.\n"
           "Plans searched: K stages of n items each; before the last stage the\n"
           "cumulative acceptance and rejection numbers are a_k = max(-1, floor(s k n) -\n"
           "below) and r_k = floor(s k n) + above, on Wald's lines of slope s between the\n"
           "two points; the last stage accepts up to c and rejects from c + 1. For K = 2\n"
           "these are every double plan of two equal samples. Every n, below, above and c\n"
           "is searched whose plan could meet the points with a smaller ASN.\n"
           "Exit status 1 when no plan of the space meets both points; the closest plan\n"
           "is shown.\n\n" +
           cli::HelpLines(kStagesOptions, 24);
}

int DesignStagesCommand(const std::vector<std::string>& args, Streams io) {
    StagesRequest request;
    // A status of 0 or more means that the command is already answered, by the help or an error; a
    // negative one means that the request is ready to compute.
    if (const int status =
            ReadRequest(ParseStagesRequest, args, "design", DesignStagesHelp, io, request);
        status >= 0) {
        return status;
    }
    const StagesReport report = ComputeStages(request);
    // The temporary string lives until the end of the whole statement, so the pointer from c_str()
    // stays valid while fputs reads it.
    std::fputs(request.Json ? StagesJson(report).c_str() : StagesText(report).c_str(), io.out);
    // The JSON carries the same news in "met", so stderr gets this line only beside the table.
    if (!request.Json && !report.Design.Met) {
        std::fprintf(io.err,
                     "korvelan-batch: design: no %d-stage plan of the space meets the "
                     "requirement\n",
                     request.Stages);
    }
    const int status = FinishOutput(io);
    // A failure to finish the output comes first. Otherwise an unmet requirement gives kFailure,
    // even though the closest plan was printed.
    return status != kSuccess ? status : report.Design.Met ? kSuccess : kFailure;
}

}  // namespace batch
