// korvelan-batch plan: the cheapest single sampling plans of a scenario,
// found exactly, and the best one checked by simulation on request.
#include <algorithm>
#include <cstring>

#include "batch/command_support.h"
#include "batch/json.h"
#include "batch/simulate.h"
#include "sampling/double_plan.h"
#include "sampling/plan_finder.h"
#include "sampling/prior.h"
#include "sampling/verify.h"

namespace batch {

namespace {

constexpr long kTopLimit = 1000;

// clang-format off
constexpr cli::Option kPlanOptions[] = {
    {.Name = "top", .Value = "K",
     .Help = "the K best plans (default 10, at most 1000); ties go to the smaller\n"
             "n, then the smaller c"},
    {.Name = "verify", .Value = "R",
     .Help = "simulate the best plan, sorting and zero inspection for R lots\n"
             "(50..500, as a run) and show observed average +- standard error;\n"
             "with a prior each lot's P is drawn from it"},
    {.Name = "json", .Help = "{\"scenario\", \"break_even\", \"sort_cost\", \"zero_cost\", \"plans\"}\n"
                             "(and \"prior\", \"verify\", \"double\" when asked for)"},
    {.Name = "csv", .Value = "FILE",
     .Help = "the table of the best plans as CSV: rank,n,c,expected_cost"},
    {.Name = "prior-csv", .Value = "FILE",
     .Help = "average over the user's own history instead of the cycle: a\n"
             "column of past lot fractions (each equally likely), or two\n"
             "columns, fraction and weight (0 <= P < 1; '#' comments and a\n"
             "header row are skipped; at most 10000 distinct fractions)"},
    {.Name = "beta-prior", .Value = "A,B",
     .Help = "average over P following a beta distribution (A > 0, B > 1), in\n"
             "closed form"},
    {.Name = "double",
     .Help = "also search double plans (n1, c1, r1, n2, c2): n1 + n2 <= N - 1 in\n"
             "steps of ceil((N - 1) / S) (S <= 1000 sizes, fewer for many fractions),\n"
             "-1 <= c1 < c2 <= C (the best single c + 4, 10..40),\n"
             "c1 + 2 <= r1 <= min(c2 + 1, n1)"},
    kHelpOption,
};
// clang-format on

}  // namespace

std::string PlanHelp() {
    return "Usage: korvelan-batch plan [scenario options] [--top K] [--verify R] [--json]\n"
           "Finds the cheapest single sampling plan (n, c) for the scenario, exactly and\n"
           "without simulation, over every n in 1..N-1 and c in 0..n-1. The objective is the\n"
           "expected cost per lot of sampling with (n, c) averaged over one period of lot\n"
           "fractions (lots 0 .. 2L-1 for L lots per cycle; one lot for a fixed P), from the\n"
           "program's expected-cost formula and acceptance probability. For a run whose\n"
           "length is a whole number of periods this is, within the small drift of the\n"
           "engine's cycle constant, the results window's \"Average Expected Cost\" of\n"
           "sampling for that plan. n, c and replications of the scenario are not used.\n\n"
           "The expected cost per lot at P, with Q = 1 - P and E = N / Q (the items handled to\n"
           "end with N conforming ones, as rework replaces each nonconforming item):\n"
           "  100% sorting       K1 E\n"
           "  zero inspection    K2 P E\n"
           "  plan (n, c)        K1 E - (K1 - K2 P) (N - n) PA / Q\n"
           "where PA is the acceptance probability of (n, c) at P from the binomial (type B)\n"
           "model, the program's own; plan takes no other model (oc and design take\n"
           "--distribution). A double plan spares (N - n1) on acceptance after the first\n"
           "sample and (N - n1 - n2) after the second. With --prior-csv or --beta-prior the\n"
           "same per-lot cost is averaged over the prior instead of over the cycle:\n"
           "exactly, as a weighted sum or in closed form (beta-binomial sums).\n"
           "Plans are ranked by their excess over the better extreme, formed directly, so\n"
           "plans whose costs print alike are still told apart.\n\n" +
           ScenarioOptionsHelp() + "\nOptions:\n" + cli::HelpLines(kPlanOptions, 16);
}

int PlanCommand(const std::vector<std::string>& args, Streams io) {
    ScenarioCommandLine line;
    if (const int status = ReadScenarioCommand(args, "plan", kPlanOptions, PlanHelp(), io, line);
        status >= 0) {
        return status;
    }
    const std::vector<ScenarioSettings>& settings = line.Settings;
    std::string error;
    if (settings.size() > 1) return UsageError(io.err, "plan", "plan takes one --scenario file");
    long top = 10;
    if (const cli::Given* o = line.Line.Find("top"); o != nullptr) {
        if (!ParseCount(*o, 1, kTopLimit, top, error)) return UsageError(io.err, "plan", error);
    }
    // The verification run's length passes the run screen's rule, as a
    // typed replication count does.
    const cli::Given* verifyOption = line.Line.Find("verify");
    ScenarioSettings verifyLength;
    if (verifyOption != nullptr) {
        Setting setting{verifyOption->Value, verifyOption->Written};
        if (!CheckValue(Key::Replications, setting, error)) {
            return UsageError(io.err, "plan", error);
        }
        verifyLength.Set(Key::Replications, setting);
    }
    const bool json = line.Line.Has("json");
    const cli::Given* priorCsv = line.Line.Find("prior-csv");
    const cli::Given* betaPrior = line.Line.Find("beta-prior");
    const bool wantDouble = line.Line.Has("double");
    if (priorCsv != nullptr && betaPrior != nullptr) {
        return UsageError(io.err, "plan", "give one prior: --prior-csv or --beta-prior");
    }
    const cli::Given* csvOption = line.Line.Find("csv");
    {
        std::vector<NamedFile> files{StandardOutput(io)};
        for (const std::string& file : line.Line.All("scenario")) {
            files.push_back({"--scenario", file, false});
        }
        if (priorCsv != nullptr) files.push_back({"--prior-csv", priorCsv->Value, false});
        if (csvOption != nullptr) files.push_back({"--csv", csvOption->Value});
        if (const std::string clash = SameFileError(files); !clash.empty()) {
            return UsageError(io.err, "plan", clash);
        }
    }
    sampling::DiscretePrior history;
    sampling::BetaPrior beta;
    if (priorCsv != nullptr && !sampling::ReadPriorFile(priorCsv->Value, history, error)) {
        return UsageError(io.err, "plan", "--prior-csv " + error);
    }
    if (betaPrior != nullptr && !sampling::ParseBetaPrior(betaPrior->Value, beta, error)) {
        return UsageError(io.err, "plan", error);
    }

    const engine::SamplingScenario s = BuildAndNote(settings[0], false, io.err);
    if (const std::string tooMany = sampling::CheckPriorSize(history, s.LotSize);
        priorCsv != nullptr && !tooMany.empty()) {
        return UsageError(io.err, "plan", "--prior-csv " + priorCsv->Value + ": " + tooMany);
    }
    const sampling::Prior prior = priorCsv != nullptr ? sampling::Prior(history)
                                  : betaPrior != nullptr
                                      ? sampling::Prior(beta)
                                      : sampling::Prior(sampling::ScenarioCycle(s));
    int16_t lots = 0;
    if (verifyOption != nullptr) {
        std::vector<std::string> notes;
        lots = BuildScenario(verifyLength, notes).Replications;
        for (std::string& note : notes) {
            note.replace(0, std::strlen("replications"), "verify");
            std::fprintf(io.err, "korvelan-batch: %s\n", note.c_str());
        }
        if (SeedFromClock(settings[0])) NoteClockSeed(io.err, s, "");
    }

    const sampling::PlanSearch search = sampling::FindPlans(s, prior, static_cast<int>(top));
    const sampling::Plan& best = search.Best.front();
    const double better = std::min(search.Extremes.Sort, search.Extremes.Zero);
    const bool samplingWins = best.ExpectedCost < better;
    sampling::Verification v;
    if (verifyOption != nullptr &&
        !sampling::VerifyPlan(s, prior, best.SampleSize, best.AcceptNumber, lots, v, error)) {
        std::fprintf(io.err, "korvelan-batch: plan: cannot verify: %s\n", error.c_str());
        return kFailure;
    }
    sampling::DoubleSearch twice;
    if (wantDouble) {
        twice = sampling::FindDoublePlan(s, prior, sampling::DoubleAcceptLimit(best.AcceptNumber));
    }
    if (csvOption != nullptr) {
        OutputFile csv(CreateOutput(csvOption->Value));
        if (!csv) return WriteError(io.err, "CSV file", csvOption->Value);
        std::fputs("rank,n,c,expected_cost\n", csv.Get());
        for (size_t k = 0; k < search.Best.size(); ++k) {
            const sampling::Plan& p = search.Best[k];
            std::fprintf(csv.Get(), "%zu,%d,%d,%.17g\n", k + 1, p.SampleSize, p.AcceptNumber,
                         p.ExpectedCost);
        }
        if (!csv.Close()) return WriteError(io.err, "CSV file", csvOption->Value);
    }

    if (json) {
        json::Builder plans(true);
        for (const sampling::Plan& p : search.Best) {
            plans.Add(json::Builder()
                          .Add("n", json::Number(static_cast<long>(p.SampleSize)))
                          .Add("c", json::Number(static_cast<long>(p.AcceptNumber)))
                          .Add("expected_cost", json::Number(p.ExpectedCost))
                          .Text());
        }
        json::Builder out;
        out.Add("scenario", json::Scenario(s))
            .Add("break_even", json::Number(search.BreakEven))
            .Add("sort_cost", json::Number(search.Extremes.Sort))
            .Add("zero_cost", json::Number(search.Extremes.Zero))
            .Add("plans", plans.Text());
        if (priorCsv != nullptr) {
            out.Add("prior",
                    json::Builder()
                        .Add("kind", json::String("csv"))
                        .Add("file", json::String(priorCsv->Value))
                        .Add("rows", json::Number(static_cast<long>(history.Rows)))
                        .Add("fractions", json::Number(static_cast<long>(history.Fractions.size())))
                        .Text());
        } else if (betaPrior != nullptr) {
            out.Add("prior", json::Builder()
                                 .Add("kind", json::String("beta"))
                                 .Add("a", json::Number(beta.A))
                                 .Add("b", json::Number(beta.B))
                                 .Text());
        }
        if (wantDouble && twice.Found) {
            const sampling::DoublePlan& d = twice.Best;
            out.Add("double", json::Builder()
                                  .Add("n1", json::Number(static_cast<long>(d.n1)))
                                  .Add("c1", json::Number(static_cast<long>(d.c1)))
                                  .Add("r1", json::Number(static_cast<long>(d.r1)))
                                  .Add("n2", json::Number(static_cast<long>(d.n2)))
                                  .Add("c2", json::Number(static_cast<long>(d.c2)))
                                  .Add("expected_cost", json::Number(d.ExpectedCost))
                                  .Text());
        } else if (wantDouble) {
            out.Add("double", "null");
        }
        if (verifyOption != nullptr) {
            const auto observed = [](const sampling::Observed& o) {
                return json::Builder()
                    .Add("observed", json::Number(o.Mean))
                    .Add("standard_error", json::Number(o.StandardError))
                    .Text();
            };
            out.Add("verify", json::Builder()
                                  .Add("lots", json::Number(static_cast<long>(v.Lots)))
                                  .Add("seed", json::Number(static_cast<long>(v.Seed)))
                                  .Add("sampling", observed(v.Samp))
                                  .Add("sort", observed(v.Sort))
                                  .Add("zero", observed(v.Zero))
                                  .Text());
        }
        std::fprintf(io.out, "%s\n", out.Text().c_str());
        return FinishOutput(io);
    }

    std::FILE* out = io.out;
    if (priorCsv != nullptr || betaPrior != nullptr) {
        std::fprintf(out, "K1 %.2f  K2 %.2f  N %d\n", s.K1, s.K2, s.LotSize);
    } else {
        std::fprintf(out, "Pmin %4.2f  Pmax %4.2f  lots per cycle %d  K1 %.2f  K2 %.2f  N %d\n",
                     s.Pmin, s.Pmax, s.LotsPerCycle + 1, s.K1, s.K2, s.LotSize);
    }
    if (priorCsv != nullptr) {
        std::fprintf(out,
                     "Expected costs per lot averaged over the prior of %s: %d rows, %zu distinct "
                     "fractions.\n",
                     priorCsv->Value.c_str(), history.Rows, history.Fractions.size());
    } else if (betaPrior != nullptr) {
        std::fprintf(out,
                     "Expected costs per lot averaged over P ~ beta(%g, %g), mean %.4f (closed "
                     "form).\n",
                     beta.A, beta.B, beta.Mean());
    } else if (search.Fractions.size() == 1) {
        std::fprintf(out, "Fixed fraction nonconforming P = %.4f.\n", search.Fractions[0]);
    } else {
        std::fprintf(out, "Expected costs per lot averaged over one period of %zu lots.\n",
                     search.Fractions.size());
    }
    std::fprintf(out,
                 "Break-even fraction K1/K2 = %.4f: a lot with P below it is cheapest left "
                 "uninspected,\nabove it cheapest sorted.\n\n",
                 search.BreakEven);
    std::fprintf(out, "%-22s %12.4f\n", "100% sorting", search.Extremes.Sort);
    std::fprintf(out, "%-22s %12.4f\n\n", "zero inspection", search.Extremes.Zero);
    std::fprintf(out, "%4s %6s %6s %14s\n", "rank", "n", "c", "expected cost");
    for (size_t k = 0; k < search.Best.size(); ++k) {
        const sampling::Plan& p = search.Best[k];
        std::fprintf(out, "%4zu %6d %6d %14.4f\n", k + 1, p.SampleSize, p.AcceptNumber,
                     p.ExpectedCost);
    }
    const char* extreme =
        search.Extremes.Sort <= search.Extremes.Zero ? "100% sorting" : "zero inspection";
    if (samplingWins) {
        std::fprintf(out,
                     "\nSampling with n = %d, c = %d beats the better extreme (%s) by %.4f per "
                     "lot.\n",
                     best.SampleSize, best.AcceptNumber, extreme, better - best.ExpectedCost);
    } else {
        std::fprintf(out,
                     "\nNo sampling plan beats the better of the two extremes: %s is cheapest "
                     "(all or none).\n",
                     extreme);
    }
    if (wantDouble) {
        const int limit = sampling::DoubleAcceptLimit(best.AcceptNumber);
        const int step = twice.Step;
        std::fprintf(
            out, "\nDouble plans searched: n1 + n2 <= %d in steps of %d, c2 <= %d (%lld plans).\n",
            s.LotSize - 1, step, limit, twice.Plans);
        if (!twice.Found) {
            std::fprintf(out, "The lot is too small for a double plan.\n");
        } else {
            const sampling::DoublePlan& d = twice.Best;
            char name[80];
            std::snprintf(name, sizeof name, "n1 = %d, c1 = %d, r1 = %d, n2 = %d, c2 = %d", d.n1,
                          d.c1, d.r1, d.n2, d.c2);
            std::fprintf(out, "Best double plan %s, expected cost %.4f per lot:\n", name,
                         d.ExpectedCost);
            if (d.c2 == limit) {
                std::fprintf(out,
                             "(c2 = %d is the edge of the space searched; a wider one may do "
                             "better.)\n",
                             limit);
            }
            const double saving = best.ExpectedCost - d.ExpectedCost;
            if (saving > 0) {
                std::fprintf(
                    out, "it saves %.4f per lot against the best single plan (n = %d, c = %d).\n",
                    saving, best.SampleSize, best.AcceptNumber);
            } else {
                std::fprintf(
                    out, "no double plan searched beats the best single plan (n = %d, c = %d).\n",
                    best.SampleSize, best.AcceptNumber);
            }
        }
    }
    if (verifyOption != nullptr) {
        std::fprintf(out, "\nSimulated %d lots (equivalent start-up seed %d):\n", v.Lots, v.Seed);
        std::fprintf(out, "%-22s %12s %24s\n", "", "expected", "observed +- std. error");
        char name[40];
        std::snprintf(name, sizeof name, "sampling n=%d c=%d", best.SampleSize, best.AcceptNumber);
        const struct {
            const char* name;
            double expected;
            sampling::Observed observed;
        } rows[] = {{name, best.ExpectedCost, v.Samp},
                    {"100% sorting", search.Extremes.Sort, v.Sort},
                    {"zero inspection", search.Extremes.Zero, v.Zero}};
        for (const auto& row : rows) {
            std::fprintf(out, "%-22s %12.4f %13.4f +- %8.4f\n", row.name, row.expected,
                         row.observed.Mean, row.observed.StandardError);
        }
        if (betaPrior != nullptr && beta.B <= 2.0) {
            std::fprintf(
                out,
                "(With B <= 2 the cost of a lot has no finite variance: rare lots near "
                "P = 1 dominate the\nexpected costs, and the standard errors mean little.)\n");
        }
        if (priorCsv == nullptr && betaPrior == nullptr && v.Lots % search.Fractions.size() != 0) {
            std::fprintf(out,
                         "(%d lots are not a whole number of periods of %zu; the observed "
                         "averages lean towards the lots of the part period.)\n",
                         v.Lots, search.Fractions.size());
        }
    }
    return FinishOutput(io);
}

}  // namespace batch
