// korvelan-batch design: a single sampling plan from requirements, the
// two-point design or a Dodge-Romig plan, as text or JSON, with its OC curve.
#include <algorithm>
#include <cmath>

#include "batch/command_support.h"
#include "batch/curve_chart.h"
#include "batch/design_options.h"
#include "batch/json.h"
#include "sampling/design.h"
#include "sampling/multistage.h"

namespace batch {

namespace {

constexpr long kLargestLot = 100000;
constexpr long kSampleWithoutLot = 100000;  // the largest n tried when no lot is given

// clang-format off
constexpr cli::Option kDesignOptions[] = {
    {.Name = "aql", .Value = "P", .Help = "two-point design: the acceptable quality level"},
    {.Name = "alpha", .Value = "A", .Help = "the producer's risk: PA(AQL) >= 1 - A"},
    {.Name = "rql", .Value = "P", .Help = "two-point design: the rejectable quality level (LTPD)"},
    {.Name = "beta", .Value = "B", .Help = "the consumer's risk: PA(RQL), PA(LTPD) <= B"},
    {.Name = "ltpd", .Value = "P", .Help = "Dodge-Romig: the lot tolerance percent defective, as a\n"
                                          "fraction"},
    {.Name = "aoql", .Value = "L", .Help = "Dodge-Romig: the largest average outgoing quality allowed"},
    {.Name = "process-average", .Value = "P",
     .Help = "Dodge-Romig: the process average, where the ATI is made least"},
    {.Name = "lot-size", .Short = 'N', .Value = "N",
     .Help = "items in a lot, 2..100000 (needed by Dodge-Romig and the\n"
             "hypergeometric; the binomial and Poisson two-point design try n\n"
             "up to N - 1, or up to 100000 without it)"},
    {.Name = "distribution", .Value = "MODEL",
     .Help = "binomial (the default), hypergeometric or poisson"},
    {.Name = "json", .Help = "one JSON object on stdout: n, c, r, pa_aql, pa_rql,\n"
                             "pa_process_average, ati, aoql, aoql_at"},
    {.Name = "png", .Value = "FILE",
     .Help = "the plan's OC curve with the AQL and RQL (LTPD) marked"},
    kHelpOption,
};
// clang-format on

enum class Kind { TwoPoint, Ltpd, Aoql };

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
           "plan found is shown.\n\n" +
           cli::HelpLines(kDesignOptions, 24);
}

int DesignCommand(const std::vector<std::string>& args, Streams io) {
    cli::CommandLine line;
    std::string error;
    const auto usage = [&](const std::string& message) {
        return UsageError(io.err, "design", message);
    };
    if (!cli::Parse(args, kDesignOptions, line, error) || !cli::NoOperands(line, error)) {
        return usage(error);
    }
    if (line.Has("help")) {
        std::fputs(DesignHelp().c_str(), io.out);
        return FinishOutput(io);
    }
    const int kinds = line.Has("aql") + line.Has("ltpd") + line.Has("aoql");
    if (kinds != 1) {
        return usage(kinds == 0 ? "design needs --aql (two-point), --ltpd or --aoql (Dodge-Romig)"
                                : "give one of --aql, --ltpd and --aoql");
    }
    const Kind kind = line.Has("aql") ? Kind::TwoPoint : line.Has("ltpd") ? Kind::Ltpd : Kind::Aoql;
    // What each kind needs, and what it must not be given.
    const struct {
        Kind For;
        const char* Needs[4];
        const char* Refuses[4];
    } kRules[] = {
        {Kind::TwoPoint, {"alpha", "rql", "beta", nullptr}, {"process-average", nullptr}},
        {Kind::Ltpd, {"beta", "process-average", "lot-size", nullptr}, {"alpha", "rql", nullptr}},
        {Kind::Aoql, {"process-average", "lot-size", nullptr}, {"alpha", "rql", "beta", nullptr}},
    };
    for (const auto& rule : kRules) {
        if (rule.For != kind) continue;
        const char* what = kind == Kind::TwoPoint ? "--aql"
                           : kind == Kind::Ltpd   ? "--ltpd"
                                                  : "--aoql";
        for (const char* need : rule.Needs) {
            if (need != nullptr && !line.Has(need)) {
                return usage(std::string(what) + " needs --" + need);
            }
        }
        for (const char* refuse : rule.Refuses) {
            if (refuse != nullptr && line.Has(refuse)) {
                return usage(std::string("--") + refuse + " has no meaning with " + what);
            }
        }
    }
    sampling::OcModel model;
    if (const cli::Given* o = line.Find("distribution"); o != nullptr) {
        if (!ParseDistributionOption(*o, model.Kind, error)) return usage(error);
    }
    long lotSize = 0;
    if (const cli::Given* o = line.Find("lot-size"); o != nullptr) {
        if (!ParseCount(*o, 2, kLargestLot, lotSize, error)) return usage(error);
    }
    const bool hyper = model.Kind == sampling::Distribution::Hypergeometric;
    if (hyper && lotSize == 0) return usage("the hypergeometric needs the lot size: -N N");
    model.LotSize = lotSize;
    const auto real = [&](const char* name, double low, Bound lowBound, double high,
                          Bound highBound, double& value) {
        const cli::Given* o = line.Find(name);
        return o == nullptr || ParseReal(*o, low, lowBound, high, highBound, value, error);
    };
    double aql = 0, alpha = 0, rql = 0, beta = 0, ltpd = 0, limit = 0, average = 0;
    if (!real("aql", 0, Bound::Open, 1, Bound::Open, aql) ||
        !real("alpha", 0, Bound::Open, 1, Bound::Open, alpha) ||
        !real("rql", 0, Bound::Open, 1, Bound::Closed, rql) ||
        !real("beta", 0, Bound::Open, 1, Bound::Open, beta) ||
        !real("ltpd", 0, Bound::Open, 1, Bound::Closed, ltpd) ||
        !real("aoql", 0, Bound::Open, 1, Bound::Open, limit) ||
        !real("process-average", 0, Bound::Closed, 1, Bound::Open, average)) {
        return usage(error);
    }
    if (kind == Kind::TwoPoint && rql <= aql) {
        return usage("--rql " + line.Find("rql")->Value + " must be above --aql " +
                     line.Find("aql")->Value);
    }
    if (kind == Kind::Ltpd && ltpd <= average) {
        return usage("--ltpd " + line.Find("ltpd")->Value + " must be above --process-average " +
                     line.Find("process-average")->Value);
    }
    if (hyper) {
        // Each point a whole number of the lot's items; a risk point must
        // hold at least one.
        const struct {
            const char* Name;
            double Value;
            bool RiskPoint;
        } points[] = {{"aql", aql, true},
                      {"rql", rql, true},
                      {"ltpd", ltpd, true},
                      {"process-average", average, false}};
        for (const auto& point : points) {
            const cli::Given* given = line.Find(point.Name);
            if (given == nullptr) continue;
            if (const std::string note = RoundingNote(given->Written.c_str(), point.Value, lotSize);
                !note.empty()) {
                std::fprintf(io.err, "korvelan-batch: %s\n", note.c_str());
            }
            if (point.RiskPoint && model.Defectives(point.Value) == 0) {
                return usage(given->Written + " " + given->Value +
                             " is less than half an item of a lot of " + std::to_string(lotSize) +
                             ": too few items for the hypergeometric");
            }
        }
    }
    const cli::Given* png = line.Find("png");
    if (png != nullptr) {
        if (const std::string clash =
                SameFileError({StandardOutput(io), {png->Written, png->Value}});
            !clash.empty()) {
            return usage(clash);
        }
        PictureTarget target;
        if (!target.Check(png->Value)) return WriteError(io.err, "chart", png->Value);
    }

    sampling::DesignedPlan plan;
    if (kind == Kind::TwoPoint) {
        plan = sampling::DesignTwoPoint({aql, alpha, rql, beta}, model,
                                        lotSize > 0 ? lotSize - 1 : kSampleWithoutLot);
    } else if (kind == Kind::Ltpd) {
        plan = sampling::DesignLtpd(ltpd, beta, average, model, lotSize);
    } else {
        plan = sampling::DesignAoql(limit, average, model, lotSize);
    }
    const bool found = plan.n > 0;
    const bool showAoql = lotSize > 0;
    const double riskPoint = kind == Kind::TwoPoint ? rql : ltpd;

    if (png != nullptr && found) {
        WarnAboutFonts(io.err);
        CurveChart chart;
        const sampling::StagePlan single = sampling::StagePlan::Single(plan.n, plan.c);
        const long lot = lotSize > 0 ? lotSize : plan.n + 1;
        const double top =
            std::min(1.0, std::max({0.05, 1.5 * riskPoint, 1.5 * limit, 2.0 * average}));
        for (double p : sampling::FractionRange(0.0, top, top / 200)) {
            chart.X.push_back(p);
            chart.Y.push_back(sampling::EvaluatePlan(single, model, lot, p).PA);
        }
        chart.XTo = top;
        chart.YName = "PA";
        chart.Title = "    Operating Characteristic of n = " + std::to_string(plan.n) +
                      ", c = " + std::to_string(plan.c) +
                      (lotSize > 0 ? " for Lots of N = " + std::to_string(lotSize) : "");
        if (kind == Kind::TwoPoint) chart.Marks.push_back({"AQL", aql, plan.PaAql});
        if (kind != Kind::Aoql)
            chart.Marks.push_back({kind == Kind::TwoPoint ? "RQL" : "LTPD", riskPoint, plan.PaRql});
        if (kind != Kind::TwoPoint) chart.Marks.push_back({"p", average, plan.PaProcessAverage});
        std::string why;
        if (!WriteCurveChart(png->Value, chart, why)) {
            std::fprintf(io.err, "korvelan-batch: cannot write the chart: %s\n",
                         cli::Printable(why).c_str());
            return kFailure;
        }
    }

    if (line.Has("json")) {
        json::Builder out;
        out.Add("design", json::String(kind == Kind::TwoPoint ? "two-point"
                                       : kind == Kind::Ltpd   ? "ltpd"
                                                              : "aoql"))
            .Add("distribution", json::String(sampling::DistributionName(model.Kind)))
            .Add("met", plan.Met ? "true" : "false")
            .Add("n", json::Number(static_cast<long>(plan.n)))
            .Add("c", json::Number(static_cast<long>(plan.c)))
            .Add("r", json::Number(static_cast<long>(plan.c + 1)));
        if (kind == Kind::TwoPoint) out.Add("pa_aql", json::Number(plan.PaAql));
        if (kind != Kind::Aoql) out.Add("pa_rql", json::Number(plan.PaRql));
        if (kind != Kind::TwoPoint) {
            out.Add("pa_process_average", json::Number(plan.PaProcessAverage))
                .Add("ati", json::Number(plan.Ati));
        }
        if (showAoql) {
            out.Add("aoql", json::Number(plan.Aoql)).Add("aoql_at", json::Number(plan.AoqlAt));
        }
        std::fprintf(io.out, "%s\n", out.Text().c_str());
        const int status = FinishOutput(io);
        return status != kSuccess ? status : plan.Met ? kSuccess : kFailure;
    }

    std::FILE* out = io.out;
    const char* modelName = sampling::DistributionName(model.Kind);
    if (kind == Kind::TwoPoint) {
        std::fprintf(out, "Two-point design (%s): AQL %g with alpha %g, RQL %g with beta %g\n",
                     modelName, aql, alpha, rql, beta);
    } else if (kind == Kind::Ltpd) {
        std::fprintf(out,
                     "Dodge-Romig LTPD plan (%s), lots of N = %ld: LTPD %g with beta %g, process "
                     "average %g\n",
                     modelName, lotSize, ltpd, beta, average);
    } else {
        std::fprintf(out,
                     "Dodge-Romig AOQL plan (%s), lots of N = %ld: AOQL %g, process average %g\n",
                     modelName, lotSize, limit, average);
    }
    if (!plan.Met) {
        const std::string within = lotSize > 0
                                       ? "within lots of N = " + std::to_string(lotSize)
                                       : "with n up to " + std::to_string(kSampleWithoutLot);
        std::fprintf(out, "\nNo plan %s meets this.%s\n", within.c_str(),
                     found ? " The closest found:" : "");
        std::fprintf(io.err, "korvelan-batch: design: no plan %s meets the requirement\n",
                     within.c_str());
        if (!found) {
            const int status = FinishOutput(io);
            return status != kSuccess ? status : kFailure;
        }
    }
    std::fprintf(out, "\nn = %d, c = %d, rejection number r = %d\n\n", plan.n, plan.c, plan.c + 1);
    if (kind == Kind::TwoPoint) {
        std::fprintf(out, "%-28s %10.6f  (at least %g)\n", "PA at the AQL", plan.PaAql, 1 - alpha);
        std::fprintf(out, "%-28s %10.6f  (at most %g)\n", "PA at the RQL", plan.PaRql, beta);
    } else {
        std::fprintf(out, "%-28s %10.2f\n", "ATI at the process average", plan.Ati);
        std::fprintf(out, "%-28s %10.6f\n", "PA at the process average", plan.PaProcessAverage);
        if (kind == Kind::Ltpd) {
            std::fprintf(out, "%-28s %10.6f  (at most %g)\n", "PA at the LTPD", plan.PaRql, beta);
        }
    }
    if (showAoql) {
        std::fprintf(out, "%-28s %10.6f  at P = %.6f%s\n", "AOQL", plan.Aoql, plan.AoqlAt,
                     kind == Kind::Aoql ? "" : " (rejected lots sorted)");
    }
    const int status = FinishOutput(io);
    return status != kSuccess ? status : plan.Met ? kSuccess : kFailure;
}

}  // namespace batch
