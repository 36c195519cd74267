// The tier this process detects (ZR_EXPECTED_TIER, set by the QEMU runs), and
// the factory building that tier's models (or the next tier's below it).

#include "LstmTestNetworks.h"
#include "TierSupport.h"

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

TEST(CompiledShapeTier, FactoryRunsTheBestTierThatHasTheShape)
{
    auto engine = LstmEngine::loadFromWeights(lstmtest::makeInfo(1, 24, 2), lstmtest::makeWeights(1, 24, 2));
    ASSERT_TRUE(engine.has_value());
    EXPECT_TRUE(engine->compiledShape());
    EXPECT_EQ(engine->tier(), lstmtest::factoryTierFor(1, 24, 2));
    // Tier 3 runs the AVX models, tier 4 (AVX2 with FMA) the AVX2 models; the
    // SSE tiers never reach them.
    switch (detectIsaTier())
    {
        case IsaTier::Avx:
            EXPECT_EQ(engine->tier(), IsaTier::Avx);
            break;
        case IsaTier::Avx2:
            EXPECT_EQ(engine->tier(), IsaTier::Avx2);
            break;
        case IsaTier::Baseline:
        case IsaTier::Reserved:
        case IsaTier::Sse42:
            EXPECT_EQ(engine->tier(), IsaTier::Baseline);
            break;
        default:
            EXPECT_NE(engine->tier(), IsaTier::Baseline);
            break;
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
