#include "sampling/oc_curve.h"

#include "engine/acceptance.h"

namespace sampling {

std::vector<OcPoint> OperatingCharacteristic(int16_t lotSize, int16_t n, int16_t c) {
    std::vector<OcPoint> curve;
    for (int k = 0; k <= kOcSteps; ++k) {
        OcPoint point;
        point.P = k / 100.0;
        // The logarithms of the acceptance probability need P > 0; at 0 every
        // sample is free of nonconforming items.
        point.PA = k == 0 ? 1.0 : engine::AcceptProbability(c, n, point.P, 1.0 - point.P);
        const double rest = lotSize - n;
        point.AOQ = point.PA * point.P * rest / lotSize;
        point.ATI = n + (1.0 - point.PA) * rest;
        curve.push_back(point);
    }
    return curve;
}

}  // namespace sampling
