// Pictures without a terminal: the run's three charts and an OC curve, drawn
// by the graphics library on a fresh emulated PC and written as PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sampling/oc_curve.h"

namespace batch {

// Draws the charts of the last run exactly as the chart screens do and
// writes them as `directory`/`prefix`chart-1.png .. chart-3.png; the
// directory is created when it does not exist. False with a reason.
bool WriteRunCharts(const std::string& directory, const std::string& prefix, std::string& error);

// A 640x480 chart of the acceptance probability against P in the charts'
// style: title line, frame in colour 3, curve in colour 7. P runs from 0 to
// 0.50 across and PA from 0 to 1 up, both in per mille as the charts scale.
bool WriteOcChart(const std::string& path, int16_t lotSize, int16_t n, int16_t c,
                  const std::vector<sampling::OcPoint>& curve, std::string& error);

// The one-line warning when the console fonts are missing (glyphs drawn as
// boxes), or an empty string.
std::string FontWarning();

}  // namespace batch
