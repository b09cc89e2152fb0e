/*
 * Inverts an operating characteristic, finding the quality at which acceptance has fallen to a
 * given level. QualityAtAcceptance bisects whole item counts for the hypergeometric model and
 * hands other models to FallingRoot, which bisects P itself. The two readers repeat this at three
 * fixed levels, each search starting afresh.
 */
#include "sampling/curve_points.h"

namespace sampling {

std::optional<double> QualityAtAcceptance(const StagePlan& plan, const OcModel& model, long lotSize,
                                          double pa) {
    const auto acceptance = [&](double p) { return EvaluatePlan(plan, model, lotSize, p).PA; };
    if (model.Kind == Distribution::Hypergeometric) {
        // The least D with PA(D / N) <= pa; PA(N / N) is 0 for any plan that
        // rejects a lot of nothing but nonconforming items.
        const double lot = static_cast<double>(lotSize);
        if (acceptance(1.0) > pa) return std::nullopt;
        long low = 0, high = lotSize;  // PA(low) > pa >= PA(high)
        // The loop never tests low = 0, so without this check a curve already at or below pa there
        // would give 1 / N.
        if (acceptance(0.0) <= pa) return 0.0;
        while (high - low > 1) {
            const long mid = low + (high - low) / 2;
            (acceptance(static_cast<double>(mid) / lot) <= pa ? high : low) = mid;
        }
        return static_cast<double>(high) / lot;
    }
    return FallingRoot(acceptance, pa);
}

std::optional<double> FallingRoot(const std::function<double(double)>& pa, double target) {
    if (pa(1.0) > target) return std::nullopt;
    double low = 0.0, high = 1.0;  // pa(low) > target >= pa(high)
    // Halving a bracket of width 1 passes 1e-13 after 44 steps, so the width ends the loop well
    // before the cap.
    for (int k = 0; k < 200 && high - low > 1e-13; ++k) {
        const double mid = 0.5 * (low + high);
        (pa(mid) <= target ? high : low) = mid;
    }
    return 0.5 * (low + high);
}

CurvePoints ReadFallingCurve(const std::function<double(double)>& pa) {
    return {FallingRoot(pa, 0.95), FallingRoot(pa, 0.50), FallingRoot(pa, 0.10)};
}

CurvePoints ReadCurvePoints(const StagePlan& plan, const OcModel& model, long lotSize) {
    return {QualityAtAcceptance(plan, model, lotSize, 0.95),
            QualityAtAcceptance(plan, model, lotSize, 0.50),
            QualityAtAcceptance(plan, model, lotSize, 0.10)};
}

}  // namespace sampling
