// korvelan-batch oc, in three steps that tests can take one by one: the
// command line read into a request, the table computed into a report, and
// the report written as text, JSON, CSV or a chart.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/commands.h"
#include "batch/curve_chart.h"
#include "batch/design_options.h"
#include "cli/option_result.h"
#include "sampling/aoql.h"
#include "sampling/curve_points.h"
#include "sampling/multistage.h"
#include "sampling/oc_models.h"

namespace batch {

// The curve of --png.
enum class CurveKind { Oc, Aoq, Ati, Asn };

struct OcRequest {
    sampling::StagePlan Plan;
    bool Single = true;       // one stage, given without -r
    sampling::OcModel Model;  // with the lot size; 0: none given (binomial, Poisson)
    FractionRangeOptions Range;
    CurveKind Curve = CurveKind::Oc;
    std::optional<double> Aql, Rql;  // marked on the chart
    bool Json = false;
    std::string CsvPath, PngPath;    // empty: none
    std::vector<std::string> Notes;  // what normalising said, in order, for stderr
};

// Run with the request; Help; or Error with the usage error's message (any
// notes said before it are in request.Notes).  `io.out` is the standard
// output that no output file may name.
cli::OptionResult ParseOcRequest(const std::vector<std::string>& args, Streams io,
                                 OcRequest& request, std::string& error);

struct OcReport {
    OcRequest Asked;
    std::vector<sampling::StageOc> Rows;  // one per P of the range; hypergeometric P as D / N
    int Moved = 0;                        // hypergeometric P that are not a whole number of items
    sampling::AoqlPoint Aoql;             // with a lot size only
    sampling::CurvePoints Points;         // P at PA = 0.95, 0.50, 0.10
    std::optional<double> CurveAtAql, CurveAtRql;  // the curve's value at the marks

    bool HasLot() const { return Asked.Model.LotSize > 0; }
};

OcReport ComputeOc(const OcRequest& request);

// Above this P the Poisson model is said to be stretched.
inline constexpr double kPoissonStretched = 0.10;
// The note when the Poisson AOQL falls where the model is stretched; empty
// when it does not.
std::string OcModelNote(const OcReport& report);
// The note on stderr when hypergeometric P were rounded; empty when none was.
std::string OcRoundingNote(const OcReport& report);
// The table on stdout, the JSON object (one line), the --csv file, and the
// --png chart.
std::string OcText(const OcReport& report);
std::string OcJson(const OcReport& report);
std::string OcCsv(const OcReport& report);
CurveChart OcChart(const OcReport& report);

int OcCommand(const std::vector<std::string>& args, Streams io);
std::string OcHelp();
std::vector<cli::Option> OcOptions();

}  // namespace batch
