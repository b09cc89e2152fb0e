// korvelan-batch plan: the cheapest single sampling plans of a scenario,
// found exactly, and the best one checked by simulation on request.
#include "batch/plan_command.h"

#include <algorithm>
#include <cstring>
#include <variant>

#include "batch/command_support.h"
#include "batch/json.h"

namespace batch {

namespace {

// PlanHelp's option text spells out the same 1000, so a change here needs one there too.
constexpr long kTopLimit = 1000;

enum class PlanOption {
    Top = kOwnIds,
    Verify,
    Json,
    Csv,
    PriorCsv,
    BetaPrior,
    Double,
    Help = kHelpId,
};

// clang-format off
constexpr cli::Option kPlanOptions[] = {
    {.Name = "top", .Value = "K",
     .Help = "the K best plans (default 10, at most 1000); ties go to the smaller\n"
             "n, then the smaller c",
     .Id = cli::IdOf(PlanOption::Top)},
    {.Name = "verify", .Value = "R",
     .Help = "simulate the best plan, sorting and zero inspection for R lots\n"
             "(50..500, as a run) and show observed average +- standard error;\n"
             "with a prior each lot's P is drawn from it",
     .Id = cli::IdOf(PlanOption::Verify)},
    {.Name = "json", .Help = "{\"scenario\", \"break_even\", \"sort_cost\", \"zero_cost\", \"plans\"}\n"
                             "(and \"prior\", \"verify\", \"double\" when asked for)",
     .Id = cli::IdOf(PlanOption::Json)},
    {.Name = "csv", .Value = "FILE",
     .Help = "the table of the best plans as CSV: rank,n,c,expected_cost",
     .Id = cli::IdOf(PlanOption::Csv)},
    {.Name = "prior-csv", .Value = "FILE",
     .Help = "average over the user's own history instead of the cycle: a\n"
             "column of past lot fractions (each equally likely), or two\n"
             "columns, fraction and weight (0 <= P < 1; '#' comments and a\n"
             "header row are skipped; at most 10000 distinct fractions)",
     .Id = cli::IdOf(PlanOption::PriorCsv)},
    {.Name = "beta-prior", .Value = "A,B",
     .Help = "average over P following a beta distribution (A > 0, B > 1), in\n"
             "closed form",
     .Id = cli::IdOf(PlanOption::BetaPrior)},
    {.Name = "double",
     .Help = "also search double plans (n1, c1, r1, n2, c2): n1 + n2 <= N - 1 in\n"
             "steps of ceil((N - 1) / S) (S <= 1000 sizes, fewer for many fractions),\n"
             "-1 <= c1 < c2 <= C (the best single c + 4, 10..40),\n"
             "c1 + 2 <= r1 <= min(c2 + 1, n1)",
     .Id = cli::IdOf(PlanOption::Double)},
    kHelpOption,
};
// clang-format on

// Why the verification's expected column differs from the search's, when
// it does (a part period); empty when it does not.
std::string VerificationNote(const PlanReport& report);

// Zero inspection costs K2 N E[P / (1 - P)] a lot: a prior with rare lots
// near P = 1 can make that figure rest on them alone. Empty when it does
// not.
std::string ZeroCostNote(const PlanReport& report);

}  // namespace

// The plan formula in this text joins the two extremes. With PA = 0 it is K1 E, the cost of
// sorting. With PA = 1 and n = 0 it is K1 E - (K1 - K2 P) N / Q, and as N / Q is E, that leaves K2
// P E, the cost of zero inspection.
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

std::vector<cli::Option> PlanOptions() {
    return Joined(ScenarioOptions(), kPlanOptions);
}

// Checks run in a fixed order: options first, then clashes between file names, then the prior's
// contents, and the scenario last. The request is filled along the way, so after an Error it may
// be half set and only its notes are of use.
cli::OptionResult ParsePlanRequest(const std::vector<std::string>& args, Streams io,
                                   PlanRequest& request, std::string& error) {
    using enum cli::OptionResult;
    ScenarioCommandLine scenarioLine;
    // Anything but Run, that is Help or Error, goes straight back to the caller with nothing put
    // in the request.
    if (const cli::OptionResult read = ReadScenarioCommand(args, kPlanOptions, scenarioLine, error);
        read != Run) {
        return read;
    }
    const cli::CommandLine& line = scenarioLine.Line;
    const std::vector<ScenarioSettings>& settings = scenarioLine.Settings;
    if (settings.size() > 1) {
        error = "plan takes one --scenario file";
        return Error;
    }
    // The default of 10 stands when --top is absent. ParseCount gets the bounds 1 and kTopLimit,
    // so the value fits the int it is narrowed to below.
    long top = 10;
    if (const cli::Given* o = line.Find(PlanOption::Top); o != nullptr) {
        if (!ParseCount(*o, 1, kTopLimit, top, error)) return Error;
    }
    request.Top = static_cast<int>(top);
    // The verification run's length passes the run screen's rule, as a
    // typed replication count does.
    const cli::Given* verify = line.Find(PlanOption::Verify);
    // A settings object of its own that holds nothing but the replications. It is built into a
    // scenario further down just to get the normalised length, so a replication count in the
    // user's scenario has no say in how many lots are simulated.
    ScenarioSettings verifyLength;
    if (verify != nullptr) {
        Setting setting{verify->Value, verify->Written};
        if (!CheckValue(Key::Replications, setting, error)) return Error;
        verifyLength.Set(Key::Replications, setting);
    }
    request.Json = line.Has(PlanOption::Json);
    request.Double = line.Has(PlanOption::Double);
    const cli::Given* priorCsv = line.Find(PlanOption::PriorCsv);
    const cli::Given* betaPrior = line.Find(PlanOption::BetaPrior);
    // The request holds a single prior, so two given at once are refused instead of one silently
    // winning.
    if (priorCsv != nullptr && betaPrior != nullptr) {
        error = "give one prior: --prior-csv or --beta-prior";
        return Error;
    }
    const cli::Given* csv = line.Find(PlanOption::Csv);
    if (csv != nullptr) request.CsvPath = csv->Value;
    // Inputs and outputs go into one list, and the clash check comes before the prior is read and
    // long before the CSV is written. A --csv that names the prior file is thus caught while that
    // file is still intact.
    std::vector<NamedFile> files = ScenarioCommandFiles(line, io);
    if (priorCsv != nullptr) files.push_back({"--prior-csv", priorCsv->Value, false});
    if (csv != nullptr) files.push_back({"--csv", csv->Value});
    // The message is assigned inside the condition: an empty one means no clash, and it also
    // leaves error empty for the steps that follow.
    if (error = SameFileError(files); !error.empty()) return Error;
    sampling::DiscretePrior history;
    sampling::BetaPrior beta;
    if (priorCsv != nullptr) {
        request.PriorPath = priorCsv->Value;
        if (!sampling::ReadPriorFile(priorCsv->Value, history, error)) {
            error = "--prior-csv " + error;
            return Error;
        }
    }
    if (betaPrior != nullptr && !sampling::ParseBetaPrior(betaPrior->Value, beta, error)) {
        return Error;
    }
    // This limit applies only together with --verify. A beta prior of 2,1.5 can still be searched,
    // because the mean cost is finite for B > 1, but it cannot be checked by simulation.
    if (betaPrior != nullptr && verify != nullptr && beta.B <= 2.0) {
        // The cost of a lot goes with 1 / (1 - P); under beta(A, B) its
        // variance is infinite for B <= 2, so no standard error holds.
        error = "--verify cannot check a plan under --beta-prior " + betaPrior->Value +
                ": with B <= 2 a lot's cost has no finite variance (rare lots near P = 1 "
                "dominate it), so the observed mean has no standard error; use B > 2";
        return Error;
    }

    // Uses the first settings entry, so a Run result from ReadScenarioCommand has to bring at
    // least one. Files with several were turned away above.
    request.Scenario = BuildAndNote(settings[0], false, request.Notes);
    if (priorCsv != nullptr) {
        // The size check needs the normalised lot size, so it has to wait until the scenario is
        // built. It also has to come before the move below, which empties history.
        if (const std::string tooMany = sampling::CheckPriorSize(history, request.Scenario.LotSize);
            !tooMany.empty()) {
            error = "--prior-csv " + priorCsv->Value + ": " + tooMany;
            return Error;
        }
        request.Prior = std::move(history);
    } else if (betaPrior != nullptr) {
        request.Prior = beta;
    } else {
        // The cycle is taken from the normalised scenario, not from the typed settings, so the
        // averages match the values that the report prints.
        request.Prior = sampling::ScenarioCycle(request.Scenario);
    }
    if (verify != nullptr) {
        std::vector<std::string> notes;
        // The notes come from the replications rule and are expected to begin with that word. Its
        // 12 characters are overwritten with "verify", so the user reads the option that was
        // typed: "replications ..." turns into "verify ...". A note that began otherwise would
        // lose its first 12 characters.
        request.VerifyLots = BuildScenario(verifyLength, notes).Replications;
        for (std::string& note : notes) {
            note.replace(0, std::strlen("replications"), "verify");
            request.Notes.push_back(note);
        }
        // The search itself draws no random numbers, so a seed taken from the clock is worth a
        // note only when a simulation will use it.
        if (SeedFromClock(settings[0]))
            request.Notes.push_back(ClockSeedNote(request.Scenario, ""));
    }
    return Run;
}

// The single-plan search comes first because both later steps build on its winner: the simulation
// runs that plan, and the double search takes its limit for c2 from that plan's c. When the
// simulation fails, the report is left partly filled and should not be printed.
bool ComputePlan(const PlanRequest& request, PlanReport& report, std::string& error) {
    const engine::SamplingScenario& s = request.Scenario;
    report.Scenario = s;
    report.PriorPath = request.PriorPath;
    // Records which alternative the variant holds. Whatever is neither a history nor a beta prior
    // is taken for the cycle, so a new kind of prior needs a branch here or it would be reported
    // as a cycle.
    if (const auto* history = std::get_if<sampling::DiscretePrior>(&request.Prior)) {
        report.Prior = PriorKind::Csv;
        report.PriorRows = history->Rows;
        report.PriorFractions = history->Fractions.size();
    } else if (const auto* beta = std::get_if<sampling::BetaPrior>(&request.Prior)) {
        report.Prior = PriorKind::Beta;
        report.Beta = *beta;
    } else {
        report.Prior = PriorKind::Cycle;
    }
    report.Search = sampling::FindPlans(s, request.Prior, request.Top);
    // The search must return at least one plan: this line and the text report read the front entry
    // without a check.
    const sampling::Plan& best = report.Search.Best.front();
    // Tests whether a length was given, not whether it is nonzero.
    if (request.VerifyLots) {
        sampling::Verification v;
        if (!sampling::VerifyPlan(s, request.Prior, best.SampleSize, best.AcceptNumber,
                                  *request.VerifyLots, v, error)) {
            return false;
        }
        report.Verify = v;
    }
    report.Double = request.Double;
    if (request.Double) {
        // By the help text the limit is the best single c plus 4, held within 10..40: c = 3 gives
        // 7, raised to 10, and c = 38 gives 42, cut to 40. It is kept in the report so that the
        // text can tell when the search went beyond it.
        report.DoubleLimit = sampling::DoubleAcceptLimit(best.AcceptNumber);
        report.Twice = sampling::FindDoublePlan(s, request.Prior, report.DoubleLimit);
    }
    return true;
}

// Costs are written with 17 significant digits, enough to read back the same double. The extra
// columns appear only when a double plan was found; a search that found none leaves the plain
// four-column table.
std::string PlanCsv(const PlanReport& report) {
    // With the double plan the columns of its numbers follow, empty for the
    // single plans, and the double plan is the last row, ranked "double".
    const bool twice = report.Double && report.Twice.Found;
    std::string text =
        twice ? "rank,n,c,expected_cost,n1,c1,r1,n2,c2,r2\n" : "rank,n,c,expected_cost\n";
    for (size_t k = 0; k < report.Search.Best.size(); ++k) {
        const sampling::Plan& p = report.Search.Best[k];
        // The six commas add six empty fields to the four of a single plan, which makes the ten
        // columns of the wide header. A new column in the header needs another comma here and
        // another field in the double row.
        Append(text, "%zu,%d,%d,%.17g%s\n", k + 1, p.SampleSize, p.AcceptNumber, p.ExpectedCost,
               twice ? ",,,,,," : "");
    }
    if (twice) {
        const sampling::DoublePlan& d = report.Twice.Best;
        // The two empty fields after "double" stand under n and c, so the cost stays in its own
        // column. r2 is not stored: the second sample always decides, so rejection starts at c2 +
        // 1, for example at 6 when c2 is 5.
        Append(text, "double,,,%.17g,%d,%d,%d,%d,%d,%d\n", d.ExpectedCost, d.n1, d.c1, d.r1, d.n2,
               d.c2, d.c2 + 1);
    }
    return text;
}

// Keys for the prior, the double plan and the verification depend on the request, while the others
// are always there. A missing "prior" means that the costs were averaged over the scenario's
// cycle.
std::string PlanJson(const PlanReport& report) {
    const sampling::PlanSearch& search = report.Search;
    json::Builder plans(true);
    for (const sampling::Plan& p : search.Best) {
        plans.Add(json::Builder()
                      .Add("n", json::Number(static_cast<long>(p.SampleSize)))
                      .Add("c", json::Number(static_cast<long>(p.AcceptNumber)))
                      .Add("expected_cost", json::Number(p.ExpectedCost))
                      .Text());
    }
    json::Builder out;
    // n, c, the seed and the replications are the search's to find or not
    // used at all; the seed of a verification is in "verify".
    out.Add("scenario", json::Scenario(report.Scenario, json::ScenarioPart::Lot))
        .Add("break_even", json::Number(search.BreakEven))
        .Add("sort_cost", json::Number(search.Extremes.Sort))
        .Add("zero_cost", json::Number(search.Extremes.Zero))
        .Add("zero_cost_note",
             [&] {
                 // The key is written even when there is nothing to say, with null as its value,
                 // so readers can rely on finding it.
                 const std::string note = ZeroCostNote(report);
                 return note.empty() ? std::string("null") : json::String(note);
             }())
        .Add("plans", plans.Text());
    if (report.Prior == PriorKind::Csv) {
        out.Add("prior",
                json::Builder()
                    .Add("kind", json::String("csv"))
                    .Add("file", json::String(report.PriorPath))
                    .Add("rows", json::Number(static_cast<long>(report.PriorRows)))
                    .Add("fractions", json::Number(static_cast<long>(report.PriorFractions)))
                    .Text());
    } else if (report.Prior == PriorKind::Beta) {
        out.Add("prior", json::Builder()
                             .Add("kind", json::String("beta"))
                             .Add("a", json::Number(report.Beta.A))
                             .Add("b", json::Number(report.Beta.B))
                             .Text());
    }
    // Three outcomes can be told apart: no key when the double search was not asked for, null when
    // it ran and found nothing, and an object when it found a plan.
    if (report.Double && report.Twice.Found) {
        const sampling::DoublePlan& d = report.Twice.Best;
        out.Add("double", json::Builder()
                              .Add("n1", json::Number(static_cast<long>(d.n1)))
                              .Add("c1", json::Number(static_cast<long>(d.c1)))
                              .Add("r1", json::Number(static_cast<long>(d.r1)))
                              .Add("n2", json::Number(static_cast<long>(d.n2)))
                              .Add("c2", json::Number(static_cast<long>(d.c2)))
                              .Add("r2", json::Number(static_cast<long>(d.c2 + 1)))
                              .Add("expected_cost", json::Number(d.ExpectedCost))
                              .Text());
    } else if (report.Double) {
        out.Add("double", "null");
    }
    if (report.Verify) {
        const sampling::Verification& v = *report.Verify;
        const std::string note = VerificationNote(report);
        // Builds the object for one of the three columns. The note is the same in all of them, and
        // its key is left out when empty, unlike zero_cost_note, which becomes null.
        const auto observed = [&](const sampling::Observed& o) {
            json::Builder column;
            column.Add("observed", json::Number(o.Mean))
                .Add("expected", json::Number(o.Expected))
                .Add("standard_error", json::Number(o.StandardError));
            if (!note.empty()) column.Add("note", json::String(note));
            return column.Text();
        };
        out.Add("verify", json::Builder()
                              .Add("lots", json::Number(static_cast<long>(v.Lots)))
                              .Add("seed", json::Number(static_cast<long>(v.Seed)))
                              .Add("sampling", observed(v.Samp))
                              .Add("sort", observed(v.Sort))
                              .Add("zero", observed(v.Zero))
                              .Text());
    }
    return out.Text() + "\n";
}

namespace {

// Writes what was searched before what was found, so the reader can judge how far the result
// reaches. The heading is put together from pieces of one sentence, which the plan count closes.
void AppendDouble(std::string& out, const PlanReport& report) {
    const sampling::Plan& best = report.Search.Best.front();
    const int limit = report.DoubleLimit;
    const sampling::DoubleSearch& twice = report.Twice;
    Append(out, "\nDouble plans searched: n1 + n2 <= %d in steps of %d, c2 <= %d",
           report.Scenario.LotSize - 1, twice.Step, twice.AcceptLimit);
    // The heading has already shown the final limit. If the search began with c2 <= 10 and ended
    // with c2 <= 14, it reads "c2 <= 14 (widened from 10, ...".
    if (twice.AcceptLimit > limit) {
        Append(out, " (widened from %d, where the best plan lay on the edge)", limit);
    }
    if (twice.Refined) out += ",\nthen every n1 and n2 within a step of the best";
    Append(out, " (%lld plans).\n", twice.Plans);
    // Has to return before Best is read below, since no plan was found to fill it.
    if (!report.Twice.Found) {
        out += "The lot is too small for a double plan.\n";
        return;
    }
    const sampling::DoublePlan& d = report.Twice.Best;
    char name[80];
    std::snprintf(name, sizeof name, "n1 = %d, c1 = %d, r1 = %d, n2 = %d, c2 = %d", d.n1, d.c1,
                  d.r1, d.n2, d.c2);
    Append(out, "Best double plan %s, expected cost %.4f per lot:\n", name, d.ExpectedCost);
    // A best plan on the last limit has no neighbours with a larger c2 to compare with, so it is
    // reported as best only within the space searched.
    if (d.c2 == twice.AcceptLimit) {
        Append(out,
               "(c2 = %d is the edge of the widest space searched; a wider one may do better.)\n",
               twice.AcceptLimit);
    }
    // A tie counts as no gain, so the single plan keeps its place. A saving below 0.00005 is still
    // reported, though it prints as 0.0000.
    const double saving = best.ExpectedCost - d.ExpectedCost;
    if (saving > 0) {
        Append(out, "it saves %.4f per lot against the best single plan (n = %d, c = %d).\n",
               saving, best.SampleSize, best.AcceptNumber);
    } else {
        Append(out, "no double plan searched beats the best single plan (n = %d, c = %d).\n",
               best.SampleSize, best.AcceptNumber);
    }
}

std::string ZeroCostNote(const PlanReport& report) {
    std::string note;
    if (report.Prior == PriorKind::Beta) {
        // E[P / Q] / E[P] = (A + B) / (B - 1): about 1 when P stays small,
        // large when the factor 1 / (1 - P) of lots near P = 1 carries it.
        const double a = report.Beta.A, b = report.Beta.B;
        // Needs B > 1, as the help text demands, or the divisor is zero or negative. beta(1, 3)
        // gives 4 / 2 = 2 and no note; beta(1, 1.2) gives 2.2 / 0.2 = 11, above
        // kConcentratedRatio, and the note is written.
        const double ratio = (a + b) / (b - 1);
        if (ratio < kConcentratedRatio) return "";
        Append(
            note,
            "zero inspection's expected cost %.4g is %.3g times K2 N E[P]: with B = %g near 1 "
            "nearly all of it comes from rare lots near P = 1, where a lot costs K2 N P / (1 - P)",
            report.Search.Extremes.Zero, ratio, b);
        return note;
    }
    // A history: the fewest lots, from the largest P down, that carry half
    // of E[P / Q], and how likely the prior makes them.
    const std::vector<double>& p = report.Search.Fractions;
    const std::vector<double>& w = report.Search.Weights;
    // Only the beta prior has left by now, so a cycle comes through here as well. Without a weight
    // for each fraction nothing can be judged, and no note is given.
    if (p.empty() || p.size() != w.size()) return "";
    // Indices are sorted instead of the fractions themselves, so each P stays paired with its
    // weight.
    std::vector<size_t> order(p.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return p[x] > p[y]; });
    long double total = 0;
    // Each term is weight times P / (1 - P), so a fraction of exactly 1 would divide by zero;
    // priors read from a file are documented to stay below 1.
    for (size_t k = 0; k < p.size(); ++k) total += w[k] * p[k] / (1 - p[k]);
    // Written as a negation so that a total that is not a number also ends here, along with the
    // case where every fraction is 0.
    if (!(total > 0)) return "";
    long double carried = 0, mass = 0;
    size_t used = 0;
    // Take P = 0.99 with weight 0.005 and P = 0.01 with weight 0.995. The terms are 0.495 and
    // about 0.010, so half the total is about 0.253. The first lot alone carries that with a mass
    // of 0.005, which is under kRareMass, and the note names P >= 0.99.
    while (used < order.size() && carried < total / 2) {
        const size_t k = order[used++];
        carried += w[k] * p[k] / (1 - p[k]);
        mass += w[k];
    }
    if (mass >= kRareMass) return "";
    // The total is positive here, so the loop ran at least once and used - 1 is a valid index. It
    // points to the smallest fraction that was needed to reach half.
    Append(note,
           "half of zero inspection's expected cost %.4g comes from lots with P >= %g, which the "
           "prior gives weight %.3g in all: the figure rests on rare lots",
           report.Search.Extremes.Zero, p[order[used - 1]], static_cast<double>(mass));
    return note;
}

// To be called only when the report has a verification, as it reads it unchecked; both callers
// test that first.
std::string VerificationNote(const PlanReport& report) {
    const sampling::PlanSearch& search = report.Search;
    const sampling::Verification& v = *report.Verify;
    // The order of the tests matters: the remainder is taken only for a cycle, whose fractions
    // make up the period, so an empty list under another prior never becomes the divisor. With a
    // period of 20, 100 lots leave no remainder and no note, while 110 leave 10 and get one.
    if (report.Prior != PriorKind::Cycle || v.Lots % search.Fractions.size() == 0) return "";
    std::string note;
    Append(note,
           "%d lots are not a whole number of periods of %zu: expected is the mean of these "
           "lots' own expected costs, not the period's average (sampling %.4f, sorting %.4f, "
           "zero inspection %.4f)",
           v.Lots, search.Fractions.size(), search.Best.front().ExpectedCost, search.Extremes.Sort,
           search.Extremes.Zero);
    return note;
}

void AppendVerification(std::string& out, const PlanReport& report) {
    const sampling::PlanSearch& search = report.Search;
    const sampling::Plan& best = search.Best.front();
    const sampling::Verification& v = *report.Verify;
    Append(out, "\nSimulated %d lots (equivalent start-up seed %d):\n", v.Lots, v.Seed);
    Append(out, "%-22s %12s %24s\n", "", "expected", "observed +- std. error");
    // The fixed text takes 14 characters and two 32-bit numbers at most 11 each, so the longest
    // label with its end mark is 37.
    char name[40];
    std::snprintf(name, sizeof name, "sampling n=%d c=%d", best.SampleSize, best.AcceptNumber);
    // The expected column is the mean of these lots' own expected costs,
    // the value the observed mean estimates (for a whole number of periods,
    // the period's average).
    const struct {
        // Points to the buffer above or to a literal; both outlive the loop that prints them.
        const char* name;
        sampling::Observed observed;
    } rows[] = {{name, v.Samp}, {"100% sorting", v.Sort}, {"zero inspection", v.Zero}};
    for (const auto& row : rows) {
        Append(out, "%-22s %12.4f %13.4f +- %8.4f\n", row.name, row.observed.Expected,
               row.observed.Mean, row.observed.StandardError);
    }
    if (const std::string note = VerificationNote(report); !note.empty()) {
        out += "(" + note + ")\n";
    }
}

}  // namespace

// Goes from the inputs to the averaging, the two extremes, the ranked plans and the verdict, then
// adds the optional parts. It reads the report alone and computes no costs beyond differences, so
// text and JSON rest on the same figures.
std::string PlanText(const PlanReport& report) {
    const engine::SamplingScenario& s = report.Scenario;
    const sampling::PlanSearch& search = report.Search;
    const sampling::Plan& best = search.Best.front();
    std::string out;
    if (report.Prior != PriorKind::Cycle) {
        Append(out, "K1 %.2f  K2 %.2f  N %d\n", s.K1, s.K2, s.LotSize);
    } else {
        // The scenario stores one less than the number of lots in a cycle, so a stored 9 is shown
        // as 10.
        Append(out, "Pmin %4.2f  Pmax %4.2f  lots per cycle %d  K1 %.2f  K2 %.2f  N %d\n", s.Pmin,
               s.Pmax, s.LotsPerCycle + 1, s.K1, s.K2, s.LotSize);
    }
    if (report.Prior == PriorKind::Csv) {
        Append(out,
               "Expected costs per lot averaged over the prior of %s: %d rows, %zu distinct "
               "fractions.\n",
               report.PriorPath.c_str(), report.PriorRows, report.PriorFractions);
    } else if (report.Prior == PriorKind::Beta) {
        Append(out,
               "Expected costs per lot averaged over P ~ beta(%g, %g), mean %.4f (closed form).\n",
               report.Beta.A, report.Beta.B, report.Beta.Mean());
    } else if (search.Fractions.size() == 1) {
        Append(out, "Fixed fraction nonconforming P = %.4f.\n", search.Fractions[0]);
    } else {
        Append(out, "Expected costs per lot averaged over one period of %zu lots.\n",
               search.Fractions.size());
    }
    // Sorting costs K1 E and no inspection K2 P E, which are equal at P = K1 / K2. With K1 = 2 and
    // K2 = 40 that is 0.05.
    Append(out,
           "Break-even fraction K1/K2 = %.4f: a lot with P below it is cheapest left "
           "uninspected,\nabove it cheapest sorted.\n\n",
           search.BreakEven);
    Append(out, "%-22s %12.4f\n", "100% sorting", search.Extremes.Sort);
    Append(out, "%-22s %12.4f\n", "zero inspection", search.Extremes.Zero);
    if (const std::string note = ZeroCostNote(report); !note.empty()) {
        out += "(Note: " + note + ".)\n";
    }
    out += '\n';
    Append(out, "%4s %6s %6s %14s\n", "rank", "n", "c", "expected cost");
    // The rows keep the order of the search. Two neighbours may show the same cost in four
    // decimals and still differ in rank.
    for (size_t k = 0; k < search.Best.size(); ++k) {
        const sampling::Plan& p = search.Best[k];
        Append(out, "%4zu %6d %6d %14.4f\n", k + 1, p.SampleSize, p.AcceptNumber, p.ExpectedCost);
    }
    const double better = std::min(search.Extremes.Sort, search.Extremes.Zero);
    // On a tie sorting is named, and the comparison must agree with the minimum above so that the
    // name and the figure belong to the same extreme.
    const char* extreme =
        search.Extremes.Sort <= search.Extremes.Zero ? "100% sorting" : "zero inspection";
    // Strictly less, so a plan that only equals the better extreme is not said to beat it. With
    // sorting at 50, zero inspection at 42 and the best plan at 40.5, the gain shown is 1.5
    // against zero inspection.
    if (best.ExpectedCost < better) {
        Append(out,
               "\nSampling with n = %d, c = %d beats the better extreme (%s) by %.4f per lot.\n",
               best.SampleSize, best.AcceptNumber, extreme, better - best.ExpectedCost);
    } else {
        Append(out,
               "\nNo sampling plan beats the better of the two extremes: %s is cheapest (all or "
               "none).\n",
               extreme);
    }
    if (report.Double) AppendDouble(out, report);
    if (report.Verify) AppendVerification(out, report);
    return out;
}

// Runs the three steps in turn and returns the exit status. A status of 0 or more from ReadRequest
// means that the command is already finished, as after help or a usage error; a negative one means
// go on.
int PlanCommand(const std::vector<std::string>& args, Streams io) {
    PlanRequest request;
    if (const int status = ReadRequest(ParsePlanRequest, args, "plan", PlanHelp, io, request);
        status >= 0) {
        return status;
    }
    PlanReport report;
    std::string error;
    // ComputePlan fails only through the simulation, which is why the message can say "cannot
    // verify" for every failure.
    if (!ComputePlan(request, report, error)) {
        std::fprintf(io.err, "korvelan-batch: plan: cannot verify: %s\n", error.c_str());
        return kFailure;
    }
    // The CSV is written before anything goes to standard output, so a file that cannot be written
    // ends the command without a report that looks complete.
    if (!request.CsvPath.empty()) {
        if (const int status = WriteTextFile(io.err, "CSV file", request.CsvPath, PlanCsv(report));
            status != kSuccess) {
            return status;
        }
    }
    // The temporary string lives until the end of this statement, so its c_str() stays valid for
    // the call. FinishOutput comes last because its result is the command's exit status.
    std::fputs(request.Json ? PlanJson(report).c_str() : PlanText(report).c_str(), io.out);
    return FinishOutput(io);
}

}  // namespace batch
