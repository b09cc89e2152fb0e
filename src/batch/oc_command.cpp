// korvelan-batch oc: the operating characteristic of a plan of one or more
// stages under any of the three models, as a table, CSV, JSON and a chart.
#include <cmath>

#include "batch/command_support.h"
#include "batch/curve_chart.h"
#include "batch/design_options.h"
#include "batch/json.h"
#include "engine/acceptance.h"
#include "sampling/aoql.h"
#include "sampling/multistage.h"

namespace batch {

namespace {

// clang-format off
constexpr cli::Option kOcOptions[] = {
    {.Name = "sample-size", .Short = 'n', .Value = "n",
     .Help = "items in the sample; for several stages the size of each: 50,50"},
    {.Name = "accept", .Short = 'c', .Value = "c",
     .Help = "acceptance number; for several stages the cumulative ones: 1,4\n"
             "(-1: no acceptance at that stage)"},
    {.Name = "reject", .Short = 'r', .Value = "r",
     .Help = "for several stages the cumulative rejection numbers: 5,5 (the\n"
             "last is c + 1)"},
    {.Name = "lot-size", .Short = 'N', .Value = "N", .Help = "items in a lot [20]"},
    {.Name = "distribution", .Value = "MODEL",
     .Help = "binomial (type B, the default), hypergeometric (type A: D = P N\n"
             "of the lot's items nonconforming, rounded to whole items with a\n"
             "note) or poisson"},
    {.Name = "from", .Value = "P", .Help = "the first P of the table [0]"},
    {.Name = "to", .Value = "P", .Help = "the last P of the table, up to 1 [0.50]"},
    {.Name = "step", .Value = "S", .Help = "the step of P [0.01]; at most 10001 rows"},
    {.Name = "csv", .Value = "FILE",
     .Help = "the table as CSV: P,PA,AOQ,ATI (and ASN for several stages)"},
    {.Name = "json", .Help = "the plan, the table and the AOQL as one JSON object on stdout"},
    {.Name = "png", .Value = "FILE",
     .Help = "a 640x480 chart of the curve in the program's chart style"},
    {.Name = "curve", .Value = "KIND", .Help = "the curve of --png: oc (PA, the default), aoq, ati or asn"},
    {.Name = "aql", .Value = "P", .Help = "marks the AQL on the chart"},
    {.Name = "rql", .Value = "P", .Help = "marks the RQL (LTPD) on the chart"},
    kHelpOption,
};
// clang-format on

std::string List(const std::vector<int>& values) {
    std::string text;
    for (size_t k = 0; k < values.size(); ++k) text += (k ? "," : "") + std::to_string(values[k]);
    return text;
}

std::string JsonList(const std::vector<int>& values) {
    json::Builder list(true);
    for (int v : values) list.Add(json::Number(static_cast<long>(v)));
    return list.Text();
}

}  // namespace

std::string OcHelp() {
    return "Usage: korvelan-batch oc -n N -c C [-r R] [--lot-size N] [--distribution MODEL]\n"
           "                         [--from P] [--to P] [--step S] [--csv FILE] [--json]\n"
           "                         [--png FILE] [--curve KIND] [--aql P] [--rql P]\n"
           "The operating characteristic of a sampling plan on lots of N items (default\n"
           "20): for each P the acceptance probability PA, the average outgoing quality AOQ\n"
           "and the average total inspection ATI per lot, with rectification (rejected lots\n"
           "are sorted, every nonconforming item found is replaced); for a single plan\n"
           "AOQ = PA P (N - n) / N and ATI = n + (1 - PA)(N - n). A plan of several stages\n"
           "(-n 50,50 -c 1,4 -r 5,5) draws stage after stage until the count found so far\n"
           "is at most c (accept) or at least r (reject); its table adds the average sample\n"
           "number ASN. Under the table the AOQL, the largest AOQ over every P, found by a\n"
           "search that converges on it. N and a single plan's n and c pass the scenario\n"
           "rules.\n\n" +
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
    sampling::StagePlan plan;
    if (!ParseWholeList(*line.Find("sample-size"), 1, plan.SampleSizes, error) ||
        !ParseWholeList(*line.Find("accept"), -1, plan.Accept, error)) {
        return UsageError(io.err, "oc", error);
    }
    const bool single = plan.Stages() == 1 && plan.Accept.size() == 1 && !line.Has("reject");
    if (const cli::Given* r = line.Find("reject"); r != nullptr) {
        if (!ParseWholeList(*r, 1, plan.Reject, error)) return UsageError(io.err, "oc", error);
    } else if (!single) {
        return UsageError(io.err, "oc",
                          "a plan of several stages needs its rejection numbers: -r R1,R2,...");
    }
    // A single plan and the lot size pass the scenario rules as before; the
    // stages of a larger plan are checked as they are.
    cli::CommandLine scenarioPart = line;
    if (!single) {
        std::erase_if(scenarioPart.Options, [](const cli::Given& g) {
            return std::string(g.Spec->Name) == "sample-size" ||
                   std::string(g.Spec->Name) == "accept";
        });
    }
    ScenarioSettings settings;
    std::vector<std::string> noFiles;  // oc has no --scenario
    if (!TakeScenarioOptions(scenarioPart, settings, noFiles, error)) {
        return UsageError(io.err, "oc", error);
    }
    sampling::OcModel model;
    if (const cli::Given* o = line.Find("distribution"); o != nullptr) {
        if (!ParseDistributionOption(*o, model.Kind, error)) return UsageError(io.err, "oc", error);
    }
    FractionRangeOptions range;
    if (!ParseFractionRange(line.Find("from"), line.Find("to"), line.Find("step"), range, error)) {
        return UsageError(io.err, "oc", error);
    }
    const char* curveKind = "oc";
    if (const cli::Given* o = line.Find("curve"); o != nullptr) {
        static const char* kKinds[] = {"oc", "aoq", "ati", "asn"};
        curveKind = nullptr;
        for (const char* kind : kKinds) {
            if (o->Value == kind) curveKind = kind;
        }
        if (curveKind == nullptr) {
            return UsageError(io.err, "oc",
                              "bad value '" + o->Value + "' for " + o->Written +
                                  ": expected oc, aoq, ati or asn");
        }
    }
    double marks[2] = {-1, -1};
    const char* markNames[2] = {"aql", "rql"};
    for (int k = 0; k < 2; ++k) {
        if (const cli::Given* o = line.Find(markNames[k]); o != nullptr) {
            if (!ParseReal(*o, 0, Bound::Closed, 1, Bound::Closed, marks[k], error))
                return UsageError(io.err, "oc", error);
        }
    }
    std::vector<NamedFile> files{StandardOutput(io)};
    for (const char* output : {"csv", "png"}) {
        if (const cli::Given* o = line.Find(output); o != nullptr) {
            files.push_back({o->Written, o->Value});
        }
    }
    if (const std::string clash = SameFileError(files); !clash.empty()) {
        return UsageError(io.err, "oc", clash);
    }
    const engine::SamplingScenario s = BuildAndNote(settings, false, io.err);
    const long lotSize = s.LotSize;
    if (single) {
        plan = sampling::StagePlan::Single(s.SampleSize, s.AcceptNumber);
    } else if (const std::string why = sampling::CheckStages(plan, lotSize); !why.empty()) {
        return UsageError(io.err, "oc", why);
    }
    model.LotSize = lotSize;
    const bool hyper = model.Kind == sampling::Distribution::Hypergeometric;
    const bool engineBinomial = single && model.Kind == sampling::Distribution::Binomial;

    std::vector<sampling::StageOc> rows;
    int moved = 0;
    for (double p : range.Values) {
        sampling::StageOc row = sampling::EvaluatePlan(plan, model, lotSize, p);
        if (hyper) {
            const double exactP = static_cast<double>(model.Defectives(p)) / lotSize;
            if (std::fabs(exactP - p) > 1e-12) ++moved;
            row.P = exactP;
        }
        if (engineBinomial && p > 0.0 && p < 1.0) {
            // The engine's own acceptance probability, as the program's runs use it.
            const int n = plan.SampleSizes[0];
            const double rest = lotSize - n;
            row.PA = engine::AcceptProbability(static_cast<int16_t>(plan.Accept[0]),
                                               static_cast<int16_t>(n), p, 1.0 - p);
            row.AOQ = row.PA * p * rest / lotSize;
            row.ATI = n + (1.0 - row.PA) * rest;
        }
        rows.push_back(row);
    }
    if (moved > 0) {
        std::fprintf(io.err,
                     "korvelan-batch: hypergeometric: %d of the %zu values of P are not a whole "
                     "number of the %ld items; each is shown as D / N with D = round(P N)\n",
                     moved, rows.size(), lotSize);
    }
    const sampling::AoqlPoint aoql = sampling::FindAoql(plan, model, lotSize);

    const std::string planText =
        single
            ? "n = " + std::to_string(plan.SampleSizes[0]) +
                  ", c = " + std::to_string(plan.Accept[0])
            : "the " + std::to_string(plan.Stages()) + "-stage plan n = " + List(plan.SampleSizes) +
                  ", c = " + List(plan.Accept) + ", r = " + List(plan.Reject);
    const bool stages = !single;
    if (const cli::Given* o = line.Find("csv"); o != nullptr) {
        OutputFile csv(CreateOutput(o->Value));
        if (!csv) return WriteError(io.err, "CSV file", o->Value);
        std::fputs(stages ? "P,PA,AOQ,ATI,ASN\n" : "P,PA,AOQ,ATI\n", csv.Get());
        for (const sampling::StageOc& r : rows) {
            std::fprintf(csv.Get(), "%.*f,%.17g,%.17g,%.17g", range.Decimals + (hyper ? 4 : 0), r.P,
                         r.PA, r.AOQ, r.ATI);
            if (stages) std::fprintf(csv.Get(), ",%.17g", r.ASN);
            std::fputc('\n', csv.Get());
        }
        if (!csv.Close()) return WriteError(io.err, "CSV file", o->Value);
    }
    if (const cli::Given* o = line.Find("png"); o != nullptr) {
        WarnAboutFonts(io.err);
        PictureTarget target;
        if (!target.Check(o->Value)) return WriteError(io.err, "chart", o->Value);
        CurveChart chart;
        const std::string kind = curveKind;
        const auto value = [&](const sampling::StageOc& r) {
            return kind == "aoq" ? r.AOQ : kind == "ati" ? r.ATI : kind == "asn" ? r.ASN : r.PA;
        };
        static const struct {
            const char* Kind;
            const char* Name;
            const char* Title;
        } kTitles[] = {{"oc", "PA", "Operating Characteristic"},
                       {"aoq", "AOQ", "Average Outgoing Quality"},
                       {"ati", "ATI", "Average Total Inspection"},
                       {"asn", "ASN", "Average Sample Number"}};
        for (const auto& t : kTitles) {
            if (kind == t.Kind) {
                chart.YName = t.Name;
                const std::string shortPlan = single ? planText
                                                     : "n = " + List(plan.SampleSizes) +
                                                           ", c = " + List(plan.Accept) +
                                                           ", r = " + List(plan.Reject);
                chart.Title = std::string(single ? "    " : "") + t.Title + " of " + shortPlan +
                              (single ? " for Lots of N = " : ", N = ") + std::to_string(lotSize);
            }
        }
        double largest = 0;
        for (const sampling::StageOc& r : rows) {
            chart.X.push_back(r.P);
            chart.Y.push_back(value(r));
            largest = std::max(largest, value(r));
        }
        chart.XFrom = range.Values.front();
        chart.XTo = range.Values.back();
        chart.YTop = kind == "oc" ? 1.0 : RoundTop(largest);
        for (int k = 0; k < 2; ++k) {
            if (marks[k] < 0) continue;
            chart.Marks.push_back({k == 0 ? "AQL" : "RQL", marks[k],
                                   value(sampling::EvaluatePlan(plan, model, lotSize, marks[k]))});
        }
        if (kind == "aoq") chart.Marks.push_back({"AOQL", aoql.At, aoql.Aoql});
        std::string why;
        if (!WriteCurveChart(o->Value, chart, why)) {
            std::fprintf(io.err, "korvelan-batch: cannot write the chart: %s\n",
                         cli::Printable(why).c_str());
            return kFailure;
        }
    }
    if (line.Has("json")) {
        json::Builder points(true);
        for (const sampling::StageOc& r : rows) {
            json::Builder point;
            point.Add("P", json::Number(r.P))
                .Add("PA", json::Number(r.PA))
                .Add("AOQ", json::Number(r.AOQ))
                .Add("ATI", json::Number(r.ATI));
            if (stages) point.Add("ASN", json::Number(r.ASN));
            points.Add(point.Text());
        }
        json::Builder out;
        out.Add("distribution", json::String(sampling::DistributionName(model.Kind)))
            .Add("lot_size", json::Number(lotSize));
        if (single) {
            out.Add("n", json::Number(static_cast<long>(plan.SampleSizes[0])))
                .Add("c", json::Number(static_cast<long>(plan.Accept[0])))
                .Add("r", json::Number(static_cast<long>(plan.Reject[0])));
        } else {
            out.Add("n", JsonList(plan.SampleSizes))
                .Add("c", JsonList(plan.Accept))
                .Add("r", JsonList(plan.Reject));
        }
        out.Add("points", points.Text())
            .Add("aoql", json::Number(aoql.Aoql))
            .Add("aoql_at", json::Number(aoql.At));
        std::fprintf(io.out, "%s\n", out.Text().c_str());
        return FinishOutput(io);
    }
    std::fprintf(io.out, "Operating characteristic of %s on lots of N = %ld%s\n\n",
                 planText.c_str(), lotSize,
                 model.Kind == sampling::Distribution::Binomial
                     ? ""
                     : (std::string(" (") + sampling::DistributionName(model.Kind) + ")").c_str());
    const int decimals = range.Decimals + (hyper && moved > 0 ? 2 : 0);
    const int width = std::max(6, decimals + 4);
    std::fprintf(io.out, "%*s %10s %10s %10s%s\n", width, "P", "PA", "AOQ", "ATI",
                 stages ? "        ASN" : "");
    for (const sampling::StageOc& r : rows) {
        std::fprintf(io.out, "%*.*f %10.6f %10.6f %10.2f", width, decimals, r.P, r.PA, r.AOQ,
                     r.ATI);
        if (stages) std::fprintf(io.out, " %10.2f", r.ASN);
        std::fputc('\n', io.out);
    }
    std::fprintf(io.out, "\nAOQL %.6f at P = %.6f (the largest AOQ over every P)\n", aoql.Aoql,
                 aoql.At);
    return FinishOutput(io);
}

}  // namespace batch
