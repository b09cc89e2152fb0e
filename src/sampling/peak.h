// The largest value of a function that has one maximum on an interval (an
// AOQ curve over P): golden-section search, and a grid that brackets the
// maximum before it.
#pragma once

#include <algorithm>
#include <utility>

namespace sampling {

// Golden-section search for the maximum of f in [A, B]: each Step drops the
// part of the bracket beyond the lower of the two inner points and puts a
// new point in what is left, one evaluation per step.
template <typename F>
struct GoldenSection {
    static constexpr double kRatio = 0.6180339887498949;  // (sqrt(5) - 1) / 2
    GoldenSection(double a, double b, const F& f)
        : A(a),
          B(b),
          X1(b - kRatio * (b - a)),
          X2(a + kRatio * (b - a)),
          F1(f(X1)),
          F2(f(X2)),
          Fn(f) {}
    void Step() {
        if (F1 < F2) {
            A = X1;
            X1 = X2;
            F1 = F2;
            X2 = A + kRatio * (B - A);
            F2 = Fn(X2);
        } else {
            B = X2;
            X2 = X1;
            F2 = F1;
            X1 = B - kRatio * (B - A);
            F1 = Fn(X1);
        }
    }
    double Best() const { return F1 > F2 ? X1 : X2; }  // the inner point of the larger value

    double A, B, X1, X2, F1, F2;
    const F& Fn;
};

struct Peak {
    double At = 0.0;
    double Value = 0.0;
};

// f at `grid` + 1 evenly spaced points of [low, high], then golden section
// between the neighbours of the best of them until the bracket is at most
// `width` wide (`steps` steps at most): the best point evaluated, so Value
// is f(At).
template <typename F>
Peak FindPeak(const F& f, double low, double high, int grid, double width, int steps = 300) {
    const auto at = [&](int k) { return low + (high - low) * k / grid; };
    int best = 0;
    double bestValue = -1.0;
    for (int k = 0; k <= grid; ++k) {
        const double v = f(at(k));
        if (v > bestValue) {
            bestValue = v;
            best = k;
        }
    }
    Peak peak{at(best), bestValue};
    GoldenSection<F> golden(at(std::max(0, best - 1)), at(std::min(grid, best + 1)), f);
    for (int k = 0; k < steps && golden.B - golden.A > width; ++k) golden.Step();
    for (const auto& [x, v] : {std::pair{golden.X1, golden.F1}, std::pair{golden.X2, golden.F2}}) {
        if (v > peak.Value) peak = {x, v};
    }
    return peak;
}

}  // namespace sampling
