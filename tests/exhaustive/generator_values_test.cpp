// Checks too long for every build (about 1.5 minutes under the sanitizers);
// they carry the ctest label "exhaustive": run them with
//   ctest --preset exhaustive
// after touching the generator's value conversion.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/generator_internal.h"

namespace {

TEST(ShuffleSlotExhaustive, Value32AgreesForEveryCombined32BitValue) {
    for (int32_t z = 1; z <= 2147483562; ++z) {
        const float extended = static_cast<float>(static_cast<long double>(z) * 4.656613e-10);
        ASSERT_EQ(engine::detail::ValueOfCombined32(z), extended) << z;
    }
}

}  // namespace
