/*
 * Draws charts into the display of a machine held for one call and saves that screen to a file.
 * Both writers set up the ScopedMachine first, start the chart graphics, draw, and capture last,
 * while the machine is still in scope. A failure comes back as false with the reason in the
 * caller's error string.
 */
#include "batch/pictures.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/extended.h"
#include "frontend/charts.h"
#include "graphics/fonts.h"
#include "graphics/world.h"
#include "picture/screen_picture.h"
#include "platform/machine.h"
#include "platform/rom_fonts.h"

namespace batch {

namespace {

constexpr int16_t kCurveColour = 7;
constexpr int16_t kTitleColour = 7;

bool Capture(const std::string& path, std::string& error) {
    if (picture::SaveScreen(platform::Pc().Display(), path, error)) return true;
    error = path + ": " + error;
    return false;
}

// Makes one level only, since mkdir does not create missing parents. An existing directory counts
// as success, an existing plain file as a failure.
bool MakeDirectory(const std::string& directory, std::string& error) {
    struct stat st {};
    if (stat(directory.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        error = directory + ": not a directory";
        return false;
    }
    if (mkdir(directory.c_str(), 0777) == 0) return true;
    error = directory + ": " + std::strerror(errno);
    return false;
}

// The cast drops the fraction rather than rounding: 0.1239 becomes 123. The result must fit 16
// bits, which holds for probabilities.
int16_t PerMille(double value) {
    return static_cast<int16_t>(static_cast<engine::Extended>(value) * 1000.0L);
}

}  // namespace

std::string FontWarning() {
    return platform::LoadRomFonts();
}

bool WriteRunCharts(const std::string& directory, const std::string& prefix, std::string& error) {
    if (!MakeDirectory(directory, error)) return false;
    platform::ScopedMachine pc;
    frontend::StartChartGraphics();
    for (int number = 1; number <= 3; ++number) {
        if (number > 1) frontend::ClearChartScreen();
        frontend::DrawChart(number);
        const std::string path =
            directory + "/" + prefix + "chart-" + std::to_string(number) + ".png";
        if (!Capture(path, error)) return false;
    }
    return true;
}

bool WriteOcChart(const std::string& path, int16_t lotSize, int16_t n, int16_t c,
                  const std::vector<sampling::OcPoint>& curve, std::string& error) {
    platform::ScopedMachine pc;
    frontend::StartChartGraphics();
    char title[100];
    std::snprintf(title, sizeof title,
                  "    Operating Characteristic of n = %d, c = %d for Lots of N = %d...", n, c,
                  lotSize);
    graphics::PutTextAt(title, kTitleColour, 0, 0);
    graphics::SetViewport(0, 16, 639, 479);
    // The last point sets the right edge, so the curve must not be empty and should end at its
    // largest P; 0.5 gives 500.
    const int16_t right = PerMille(curve.back().P), top = 1000;
    graphics::SetWorldWindow(0, top, right, 0);
    graphics::UseWorldCoordinates(1);
    frontend::DrawChartFrame(0, top, right, 0);
    for (size_t k = 0; k < curve.size(); ++k) {
        const int16_t x = PerMille(curve[k].P), y = PerMille(curve[k].PA);
        // The first point only places the pen; each later one draws a segment from the point
        // before.
        if (k == 0)
            graphics::MoveTo(x, y);
        else
            graphics::LineTo(x, y, kCurveColour);
    }
    return Capture(path, error);
}

}  // namespace batch
