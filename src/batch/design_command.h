// korvelan-batch design, in three steps that tests can take one by one: the
// command line read into a request, the plan designed into a report, and the
// report written as text, JSON or a chart.
#pragma once

#include <string>
#include <vector>

#include "batch/commands.h"
#include "batch/curve_chart.h"
#include "cli/option_result.h"
#include "sampling/curve_points.h"
#include "sampling/design.h"
#include "sampling/oc_models.h"

namespace batch {

enum class DesignKind { TwoPoint, Ltpd, Aoql };

struct DesignRequest {
    DesignKind Kind = DesignKind::TwoPoint;
    sampling::OcModel Model;  // with the lot size, 0 when none was given
    double Aql = 0, Alpha = 0, Rql = 0, Beta = 0;
    double Ltpd = 0, Limit = 0, Average = 0;  // --ltpd, --aoql, --process-average
    bool Json = false;
    std::string PngPath;             // empty: none
    std::vector<std::string> Notes;  // the hypergeometric's roundings, for stderr
};

// Run with the request; Help; or Error with the usage error's message (any
// notes said before it are in request.Notes).  `io.out` is the standard
// output that no output file may name.
cli::OptionResult ParseDesignRequest(const std::vector<std::string>& args, Streams io,
                                     DesignRequest& request, std::string& error);

struct DesignReport {
    DesignRequest Asked;
    sampling::DesignedPlan Plan;
    std::vector<double> CurveP, CurvePa;  // the OC curve of the chart, when asked for
    double CurveTo = 0.5;                 // the chart's largest P
    sampling::CurvePoints Points;         // of a plan found: P at PA = 0.95, 0.50, 0.10

    bool Found() const { return Plan.n > 0; }
};

DesignReport ComputeDesign(const DesignRequest& request);

// What stdout shows, the JSON object (one line), and the --png chart (of a
// plan that was found).  The command ends with status 1 when the plan does
// not meet the requirement.
std::string DesignText(const DesignReport& report);
std::string DesignJson(const DesignReport& report);
// Which risk point the closest plan of a two-point design misses, and by
// how much.
std::string MissedPoints(const DesignReport& report);
CurveChart DesignChart(const DesignReport& report);
// "within lots of N = 500" or "with n up to 100000", for the plan not met.
std::string DesignSearched(const DesignReport& report);

int DesignCommand(const std::vector<std::string>& args, Streams io);
std::string DesignHelp();
std::vector<cli::Option> DesignOptions();

}  // namespace batch
