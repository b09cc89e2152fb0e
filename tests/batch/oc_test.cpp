// The operating characteristic table.
#include <gtest/gtest.h>

#include "batch/in_process.h"
#include "batch/oc_curve.h"

namespace {

TEST(OperatingCharacteristic, KnownPointsAndFormulas) {
    const std::vector<batch::OcPoint> curve = batch::OperatingCharacteristic(20, 5, 1);
    ASSERT_EQ(curve.size(), 51u);
    EXPECT_EQ(curve[0].P, 0.0);
    EXPECT_EQ(curve[0].PA, 1.0);
    EXPECT_EQ(curve[0].AOQ, 0.0);
    EXPECT_EQ(curve[0].ATI, 5.0);
    EXPECT_NEAR(curve[10].P, 0.10, 1e-15);
    EXPECT_NEAR(curve[10].PA, 0.91854, 1e-12);
    EXPECT_NEAR(curve[10].AOQ, 0.91854 * 0.10 * 15 / 20, 1e-12);
    EXPECT_NEAR(curve[10].ATI, 5 + (1 - 0.91854) * 15, 1e-10);
    EXPECT_NEAR(curve[50].PA, 6 * 0.5 * 0.5 * 0.5 * 0.5 * 0.5, 1e-12);
    for (size_t k = 1; k < curve.size(); ++k) EXPECT_LT(curve[k].PA, curve[k - 1].PA) << k;
}

// The plan passes the scenario rules: n is cut to N - 1 and c to n - 1.
TEST(OperatingCharacteristic, PlanIsNormalised) {
    const batch_test::Caught oc = batch_test::Batch({"oc", "-n", "30", "-c", "40"});
    EXPECT_EQ(oc.status, 0);
    EXPECT_NE(oc.err.find("sample size 30 lowered to 19 (lot size - 1)"), std::string::npos)
        << oc.err;
    EXPECT_NE(oc.out.find("n = 19, c = 18 on lots of N = 20"), std::string::npos) << oc.out;
}

}  // namespace
