/*
 * Answers a question about a beta prior and one sample by calculation, with no simulation.
 * PosteriorCommand turns the options into a PosteriorQuestion, hands it to
 * sampling::AnswerPosterior and prints the answer as text or as one JSON object. The order of its
 * steps matters: values are parsed before the ones bounded by them, options that need another
 * option are checked after it, and the output files are compared before anything is written. A
 * rejected command line therefore leaves no CSV behind.
 */
#include "batch/posterior_command.h"

#include <cmath>

#include "batch/command_support.h"
#include "batch/design_options.h"
#include "batch/json.h"
#include "sampling/posterior.h"

namespace batch {

namespace {

// The ids count up from kOwnIds, while Help takes the shared kHelpId. A new option belongs before
// Help, since an enumerator after it would count on from kHelpId.
enum class PosteriorOption {
    SampleSize = kOwnIds,
    Found,
    BetaPrior,
    LotSize,
    Aql,
    Rql,
    Beta,
    AtMost,
    Csv,
    Json,
    Help = kHelpId,
};
using O = PosteriorOption;

// clang-format off
constexpr cli::Option kPosteriorOptions[] = {
    {.Name = "sample-size", .Short = 'n', .Value = "n", .Help = "items in the sample, 1..100000",
     .Id = cli::IdOf(O::SampleSize)},
    {.Name = "found", .Short = 'd', .Value = "d", .Help = "nonconforming items found in it, 0..n",
     .Id = cli::IdOf(O::Found)},
    {.Name = "beta-prior", .Value = "A,B", .Help = "the prior of P: beta(A, B), A, B > 0",
     .Id = cli::IdOf(O::BetaPrior)},
    {.Name = "lot-size", .Short = 'N', .Value = "N",
     .Help = "items in the lot, n + 1..100000: the remainder's nonconforming items",
     .Id = cli::IdOf(O::LotSize)},
    {.Name = "aql", .Value = "P", .Help = "P(p <= AQL) given the sample", .Id = cli::IdOf(O::Aql)},
    {.Name = "rql", .Value = "P", .Help = "P(p >= RQL) given the sample", .Id = cli::IdOf(O::Rql)},
    {.Name = "beta", .Value = "B",
     .Help = "the consumer's risk, with --rql: accept when P(p >= RQL) <= B",
     .Id = cli::IdOf(O::Beta)},
    {.Name = "at-most", .Value = "K,...",
     .Help = "with -N: the probability of at most K nonconforming items left",
     .Id = cli::IdOf(O::AtMost)},
    {.Name = "csv", .Value = "FILE",
     .Help = "with -N: the remainder's distribution as CSV: k,mass,at_most",
     .Id = cli::IdOf(O::Csv)},
    {.Name = "json", .Help = "the answer as one JSON object on stdout", .Id = cli::IdOf(O::Json)},
    kHelpOption,
};
// clang-format on

// "A,B" with A, B > 0 and finite.
bool ParseBeta(const cli::Given& option, double& a, double& b, std::string& error) {
    // The split is at the first comma: "1,19" gives "1" and "19". Without a comma the function
    // falls through to the error below.
    const size_t comma = option.Value.find(',');
    if (comma != std::string::npos) {
        // Each half is a copy of the whole option with only Value replaced, so ParseReal can read
        // it like an option of its own.
        cli::Given first = option, second = option;
        first.Value = option.Value.substr(0, comma);
        second.Value = option.Value.substr(comma + 1);
        // The message about one half is dropped, because the one built below quotes the whole
        // value as the user wrote it.
        std::string ignored;
        // The open bound keeps out 0 and the closed 1e300 keeps out infinity. When only the second
        // half fails, a has already been set, so a caller must not use either value after false.
        if (ParseReal(first, 0, Bound::Open, 1e300, Bound::Closed, a, ignored) &&
            ParseReal(second, 0, Bound::Open, 1e300, Bound::Closed, b, ignored)) {
            return true;
        }
    }
    error = "bad value '" + option.Value + "' for " + option.Written +
            ": expected A,B with A > 0 and B > 0 (\"1,19\")";
    return false;
}

}  // namespace

// The option lines come from the same table the command line is read with; only the prose above
// them has to be kept in step by hand.
std::string PosteriorHelp() {
    return "Usage: korvelan-batch posterior -n N -d D --beta-prior A,B [-N LOT] [--aql P]\n"
           "                                [--rql P [--beta B]] [--at-most K,...] [--csv FILE]\n"
           "                                [--json]\n"
           "Given a prior beta(A, B) for a lot's fraction nonconforming P and a sample of n\n"
           "items of which d are nonconforming, P follows beta(A + d, B + n - d): its mean,\n"
           "its equal-tailed 95% interval and, when asked, P(p <= AQL) and P(p >= RQL); with\n"
           "--beta the decision that consumer's risk implies (accept when P(p >= RQL) <=\n"
           "beta). With the lot size, the nonconforming items X left in the N - n items not\n"
           "inspected follow the beta-binomial of N - n items with those parameters: the\n"
           "mean of X, its 2.5% and 97.5% quantiles and P(X <= K) for each K asked.\n\n" +
           cli::HelpLines(kPosteriorOptions, 24);
}

std::vector<cli::Option> PosteriorOptions() {
    return {std::begin(kPosteriorOptions), std::end(kPosteriorOptions)};
}

int PosteriorCommand(const std::vector<std::string>& args, Streams io) {
    cli::CommandLine line;
    std::string error;
    if (const cli::OptionResult read = ReadCommandLine(args, kPosteriorOptions, line, error);
        read != cli::OptionResult::Run) {
        return AnswerReading(read, "posterior", PosteriorHelp, {}, error, io);
    }
    // Values refused later on are answered the same way as a command line that could not be read.
    const auto fail = [&](const std::string& message) {
        return AnswerReading(cli::OptionResult::Error, "posterior", PosteriorHelp, {}, message, io);
    };
    const cli::Given* nGiven = line.Find(O::SampleSize);
    const cli::Given* dGiven = line.Find(O::Found);
    const cli::Given* prior = line.Find(O::BetaPrior);
    // Find gives null for an option that was not given, and all three pointers are dereferenced
    // below without another test.
    if (nGiven == nullptr || dGiven == nullptr || prior == nullptr) {
        return fail("posterior needs the sample and the prior: -n N -d D --beta-prior A,B");
    }
    sampling::PosteriorQuestion q;
    long n = 0, d = 0;
    // n has to be parsed first because it is the upper limit for d. It stops at kLargestLot - 1 so
    // that a lot of at least n + 1 items still fits the limit. The chain ends at the first
    // failure, whose message is the one left in error.
    if (!ParseCount(*nGiven, 1, kLargestLot - 1, n, error) ||
        !ParseCount(*dGiven, 0, n, d, error) || !ParseBeta(*prior, q.A, q.B, error)) {
        return fail(error);
    }
    q.SampleSize = static_cast<int>(n);
    q.Found = static_cast<int>(d);
    if (const cli::Given* o = line.Find(O::LotSize); o != nullptr) {
        // The lot must leave at least one item uninspected: with n = 50 the smallest lot taken is
        // 51. A LotSize of 0 stands for no lot in the tests further down.
        if (!ParseCount(*o, n + 1, kLargestLot, q.LotSize, error)) return fail(error);
    }
    // Value is a reference into q, so the loop fills the question itself. An option not given
    // leaves its optional empty.
    const struct {
        O Id;
        std::optional<double>& Value;
    } points[] = {{O::Aql, q.Aql}, {O::Rql, q.Rql}};
    for (const auto& point : points) {
        if (const cli::Given* o = line.Find(point.Id); o != nullptr) {
            double v = 0;
            // Both bounds are open, so 0 and 1 are refused. The optional is set only once the
            // value has parsed.
            if (!ParseReal(*o, 0, Bound::Open, 1, Bound::Open, v, error)) return fail(error);
            point.Value = v;
        }
    }
    std::optional<double> consumerRisk;
    if (const cli::Given* o = line.Find(O::Beta); o != nullptr) {
        // This has to come after the loop that fills q.Rql; the order of the two options on the
        // command line then makes no difference.
        if (!q.Rql) return fail("--beta decides against the RQL: give --rql too");
        double v = 0;
        if (!ParseReal(*o, 0, Bound::Open, 1, Bound::Open, v, error)) return fail(error);
        consumerRisk = v;
    }
    const cli::Given* csv = line.Find(O::Csv);
    if (const cli::Given* o = line.Find(O::AtMost); o != nullptr) {
        if (q.LotSize == 0) return fail("--at-most asks about the lot's remainder: give -N");
        std::vector<int> counts;
        if (!ParseWholeList(*o, 0, counts, error)) return fail(error);
        // The order of the list is kept, since the answers in RemainingAtMost are matched to these
        // counts by index.
        for (int k : counts) q.AtMost.push_back(k);
    }
    if (csv != nullptr && q.LotSize == 0) return fail("--csv is the remainder's distribution: give -N");
    // Standard output is in the list too, so the CSV file is compared with it as well.
    std::vector<NamedFile> files{StandardOutput(io)};
    if (csv != nullptr) files.push_back({csv->Written, csv->Value});
    if (error = SameFileError(files); !error.empty()) return fail(error);

    const sampling::PosteriorAnswer r = sampling::AnswerPosterior(q);
    const bool decided = consumerRisk.has_value();
    // Equality accepts: with B = 0.1, a probability of 0.1 is accepted and 0.12 rejected. The
    // fallback of 1 can only reject, because B is below 1.
    const bool accept = decided && r.AtLeastRql.value_or(1.0) <= *consumerRisk;
    if (csv != nullptr) {
        // The values are cumulative: at[k] is the probability of at most k nonconforming items
        // left.
        const std::vector<double> at = sampling::RemainingDistribution(r, r.Remaining);
        std::string table = "k,mass,at_most\n";
        for (size_t k = 0; k < at.size(); ++k) {
            // A single count's mass is the step between neighbours: cumulative values 0.6, 0.9, 1
            // give masses 0.6, 0.3, 0.1. The first has no neighbour below and is taken as it is.
            const double mass = k == 0 ? at[0] : at[k] - at[k - 1];
            // Seventeen significant digits are enough to read back the same double.
            Append(table, "%zu,%.17g,%.17g\n", k, mass, at[k]);
        }
        // The table is written before any of the answer is printed, so a failure here ends the
        // command with nothing on stdout.
        if (const int status = WriteTextFile(io.err, "CSV file", csv->Value, table);
            status != kSuccess) {
            return status;
        }
    }
    std::string out;
    if (line.Has(O::Json)) {
        // A builder made with true collects bare values into an array; the default one takes keys
        // with values.
        json::Builder interval(true);
        interval.Add(json::Number(r.Low)).Add(json::Number(r.High));
        json::Builder j;
        j.Add("posterior_a", json::Number(r.A))
            .Add("posterior_b", json::Number(r.B))
            .Add("mean", json::Number(r.Mean))
            .Add("interval", interval.Text())
            .Add("p_at_most_aql", json::NumberOrNull(r.AtMostAql))
            .Add("p_at_least_rql", json::NumberOrNull(r.AtLeastRql))
            .Add("decision", decided ? json::String(accept ? "accept" : "reject") : "null");
        // Without a lot these keys are absent altogether, whereas an AQL, RQL or decision not
        // asked for is still present as null.
        if (q.LotSize > 0) {
            json::Builder remaining(true);
            remaining.Add(json::Number(r.RemainingLow)).Add(json::Number(r.RemainingHigh));
            json::Builder atMost(true);
            for (size_t k = 0; k < q.AtMost.size(); ++k) {
                atMost.Add(json::Builder()
                               .Add("k", json::Number(q.AtMost[k]))
                               .Add("p", json::Number(r.RemainingAtMost[k]))
                               .Text());
            }
            j.Add("remaining", json::Number(r.Remaining))
                .Add("remaining_mean", json::Number(r.RemainingMean))
                .Add("remaining_interval", remaining.Text())
                .Add("remaining_at_most", atMost.Text());
        }
        out = j.Text() + "\n";
    } else {
        Append(out, "Prior beta(%s, %s); a sample of %ld with %ld nonconforming\n\n",
               ShortestNumber(q.A).c_str(), ShortestNumber(q.B).c_str(), n, d);
        // The parameters now include the sample: a prior beta(1, 19) with 2 found in 50 gives
        // beta(1 + 2, 19 + 48) = beta(3, 67).
        Append(out, "P given the sample: beta(%s, %s)\n", ShortestNumber(r.A).c_str(),
               ShortestNumber(r.B).c_str());
        Append(out, "%-30s %.6g\n", "mean", r.Mean);
        Append(out, "%-30s %.6g to %.6g\n", "95% interval", r.Low, r.High);
        // The text leaves out what was not asked. Reading q.Aql here relies on the answer holding
        // AtMostAql only when an AQL was given; the RQL below works the same way.
        if (r.AtMostAql) {
            Append(out, "%-30s %.6g\n", ("P(p <= AQL " + ShortestNumber(*q.Aql) + ")").c_str(),
                   *r.AtMostAql);
        }
        if (r.AtLeastRql) {
            Append(out, "%-30s %.6g\n", ("P(p >= RQL " + ShortestNumber(*q.Rql) + ")").c_str(),
                   *r.AtLeastRql);
        }
        if (q.LotSize > 0) {
            Append(out, "\nThe %ld items not inspected of the lot of %ld:\n", r.Remaining,
                   q.LotSize);
            Append(out, "%-30s %.6g\n", "nonconforming left, mean", r.RemainingMean);
            Append(out, "%-30s %ld to %ld\n", "95% interval", r.RemainingLow, r.RemainingHigh);
            for (size_t k = 0; k < q.AtMost.size(); ++k) {
                Append(out, "%-30s %.6g\n",
                       ("P(at most " + std::to_string(q.AtMost[k]) + " left)").c_str(),
                       r.RemainingAtMost[k]);
            }
        }
        if (decided) {
            Append(out, "\n%s: P(p >= RQL) = %.6g is %s the consumer's risk %g\n",
                   accept ? "Accept" : "Reject", r.AtLeastRql.value_or(1.0),
                   accept ? "within" : "above", consumerRisk.value_or(0.0));
        }
    }
    // The whole answer is built first and written in one go, and FinishOutput's status becomes the
    // command's.
    std::fputs(out.c_str(), io.out);
    return FinishOutput(io);
}

}  // namespace batch
