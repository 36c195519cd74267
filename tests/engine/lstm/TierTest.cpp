// The tier this process detects (ZR_EXPECTED_TIER, set by the QEMU runs), and
// the compiled shapes running their portable models on every tier.

#include "LstmTestNetworks.h"

#include "engine/IsaTier.h"
#include "engine/LstmEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace keldane_neural;
using namespace keldane_neural::lstm;

TEST(CompiledShapeTier, DetectedTierIsTheExpectedOne)
{
    const char* expected = std::getenv("ZR_EXPECTED_TIER");
    if (expected == nullptr)
        GTEST_SKIP() << "ZR_EXPECTED_TIER not set: only the QEMU runs know the tier to expect";
    EXPECT_EQ(static_cast<int>(detectIsaTier()), std::stoi(expected));
}

TEST(CompiledShapeTier, TheProductShapesRunTheBestTierThatBuildsThem)
{
    // An AVX2+FMA processor (tier 4, or tier 5 while that tier builds nothing
    // of its own) runs the AVX2 models; Haswell without FMA never reaches them.
    for (const int hidden : {24, 16})
    {
        auto engine = LstmEngine::loadFromWeights(lstmtest::makeInfo(1, hidden, 2), lstmtest::makeWeights(1, hidden, 2));
        ASSERT_TRUE(engine.has_value());
        EXPECT_TRUE(engine->compiledShape());
        EXPECT_EQ(engine->tier(), lstmtest::expectedCompiledTier(1, hidden, 2));
        if (detectIsaTier() == IsaTier::Avx2)
        {
            EXPECT_EQ(engine->tier(), IsaTier::Avx2);
        }
        if (!isaTierSupported(IsaTier::Avx2))
        {
            EXPECT_NE(engine->tier(), IsaTier::Avx2);
        }
    }

    // Shapes without a compiled model still load, on the runtime-sized model.
    for (const auto& [in, hidden, layers] : {std::tuple {1, 11, 1}, std::tuple {1, 8, 3}, std::tuple {3, 8, 1}})
    {
        auto other = LstmEngine::loadFromWeights(lstmtest::makeInfo(in, hidden, layers),
                                                 std::vector<float>(lstmtest::weightCount(in, hidden, layers), 0.0f));
        ASSERT_TRUE(other.has_value());
        EXPECT_FALSE(other->compiledShape());
    }
}

} // namespace
