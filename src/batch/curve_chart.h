// Curves of a plan (OC, AOQ, ATI, ASN against P) as 640x480 pictures drawn
// by the graphics library in the program's chart style, with labelled axes
// and marked points.
#pragma once

#include <string>
#include <vector>

namespace batch {

struct CurveChart {
    std::string Title;
    std::string YName;         // "PA", "AOQ", "ATI", "ASN"
    std::vector<double> X, Y;  // P and the curve's value there
    double XFrom = 0.0, XTo = 0.5;
    double YTop = 1.0;  // the top of the y axis
    struct Mark {
        std::string Label;  // "AQL"
        double X = 0.0, Y = 0.0;
    };
    std::vector<Mark> Marks;
};

// The y axis's top for values up to `largest`: 1, 2 or 5 times a power of
// ten, at least `largest`.
double RoundTop(double largest);

// Title on the first text row; the frame in colour 3 with ticks and their
// values at the quarters of both axes; the curve in colour 7; each mark as a
// cross in colour 12 labelled beside it. False with a reason.
bool WriteCurveChart(const std::string& path, const CurveChart& chart, std::string& error);

}  // namespace batch
