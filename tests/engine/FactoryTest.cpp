// The factory: header and count validation, shape dispatch, what a freshly
// loaded engine holds.

#include "TestNetworks.h"

#include "engine/BackendImpl.h"
#include "engine/CompiledShapes.h"
#include "engine/DynamicLstmModel.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

namespace {

using namespace enginetest;
using keldane_neural::IsaTier;
using keldane_neural::lstm::lstmWeightCount;

// Linear search of the compiled-shape table for an exact match on all three sizes.
bool hasCompiledShape(int in, int hidden, int layers)
{
    for (const auto& s : keldane_neural::lstm::compiledShapes())
        if (s.inputSize == in && s.hiddenSize == hidden && s.numLayers == layers)
            return true;
    return false;
}

TEST(Factory, WeightCountMatchesTheWorkedValues)
{
    struct Row
    {
        int in, hidden, layers;
        std::uint64_t count;
    };
    // Each layer holds 4H * (width + H) weights, 4H biases and H each of initial h and c, plus H
    // head weights and one head bias: for (1, 8, 1) that is 288 + 32 + 16 + 9 = 345.
    const Row rows[] = { { 1, 8, 1, 345 },   { 1, 16, 2, 3345 }, { 1, 24, 2, 7321 }, { 2, 48, 2, 28657 },
                         { 3, 8, 1, 409 },   { 1, 1, 1, 16 },    { 1, 8, 3, 1465 },  { 2, 20, 2, 5221 },
                         { 1, 12, 2, 1933 }, { 2, 40, 1, 7001 } };
    for (const Row& r : rows)
        EXPECT_EQ(lstmWeightCount(r.in, r.hidden, r.layers), r.count) << r.in << "," << r.hidden << "," << r.layers;
    // A zero hidden size or a count that overflows yields no value, which reads as false.
    EXPECT_FALSE(lstmWeightCount(1, 0, 1));
    EXPECT_FALSE(lstmWeightCount(1, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()));
}

TEST(Factory, RefusesBadHeadersAndCounts)
{
    const auto weights = makeWeights(1, 8, 1, 1);
    struct Row
    {
        int in, hidden, layers;
        const char* what;
    };
    // Input counts outside 1 to 16 and zero or negative hidden or layer counts are refused.
    const Row rows[] = { { 0, 8, 1, "input 0" },      { 17, 8, 1, "input 17" },  { -1, 8, 1, "input -1" },
                         { 1, 0, 1, "hidden 0" },     { 1, -8, 1, "hidden -8" }, { 1, 8, 0, "layers 0" },
                         { 1, 8, -1, "layers -1" },   { std::numeric_limits<int>::min(), 8, 1, "input INT_MIN" } };
    for (const Row& r : rows)
        EXPECT_FALSE(LstmEngine::loadFromWeights(shape(r.in, r.hidden, r.layers), weights)) << r.what;

    auto shorter = weights;
    shorter.pop_back();
    auto longer = weights;
    longer.push_back(0.0f);
    // The flat vector must hold exactly the computed count; one short, one long or empty is
    // refused.
    EXPECT_FALSE(LstmEngine::loadFromWeights(shape(1, 8, 1), shorter));
    EXPECT_FALSE(LstmEngine::loadFromWeights(shape(1, 8, 1), longer));
    EXPECT_FALSE(LstmEngine::loadFromWeights(shape(1, 8, 1), {}));
    EXPECT_TRUE(LstmEngine::loadFromWeights(shape(1, 8, 1), weights));
}

TEST(Factory, RefusesNonFiniteValuesOnEveryTier)
{
    // A compiled shape (the detected tier's model) and a runtime-sized one; the
    // bad value in a weight, a bias, the stored state, the head and its bias.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const auto& [in, hidden, layers] : { std::tuple { 1, 24, 2 }, std::tuple { 1, 9, 1 } })
    {
        const auto weights = makeWeights(in, hidden, layers, 4);
        const std::size_t perLayer = static_cast<std::size_t>(4 * hidden) * (in + hidden);
        // Positions: the first and last matrix weight, the first bias, the first stored h value,
        // the last head weight and the head bias.
        const std::size_t positions[] = { 0, perLayer - 1, perLayer, perLayer + 4 * hidden, weights.size() - 2,
                                          weights.size() - 1 };
        for (const std::size_t at : positions)
            for (const float bad : { nan, inf, -inf })
            {
                auto w = weights;
                w[at] = bad;
                EXPECT_FALSE(LstmEngine::loadFromWeights(shape(in, hidden, layers), w))
                    << "hidden " << hidden << " index " << at << " value " << bad;
            }
        auto largest = weights;
        // The largest finite float is accepted, so only NaN and the infinities are refused.
        largest[0] = std::numeric_limits<float>::max();
        EXPECT_TRUE(LstmEngine::loadFromWeights(shape(in, hidden, layers), largest));
    }
}

TEST(Factory, DispatchesCompiledShapesToTheTierAndEverythingElseToTheRuntimeModel)
{
    struct Row
    {
        int in, hidden, layers;
    };
    const Row rows[] = { { 1, 8, 1 }, { 2, 48, 2 }, { 1, 24, 2 }, { 1, 16, 2 }, { 1, 8, 3 },
                         { 3, 8, 1 }, { 1, 9, 1 },  { 16, 1, 1 }, { 2, 64, 1 } };
    // The tier the build uses for this machine; compiled shapes must land at or below it.
    const IsaTier build = keldane_neural::lstm::buildTierFor(keldane_neural::detectIsaTier());
    for (const Row& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.in) + "," + std::to_string(r.hidden) + "," + std::to_string(r.layers));
        auto engine = LstmEngine::loadFromWeights(shape(r.in, r.hidden, r.layers),
                                                  makeWeights(r.in, r.hidden, r.layers, 2));
        ASSERT_TRUE(engine);
        EXPECT_EQ(engine->inChannels(), r.in);
        EXPECT_EQ(engine->hiddenSize(), r.hidden);
        EXPECT_EQ(engine->numLayers(), r.layers);
        if (hasCompiledShape(r.in, r.hidden, r.layers))
        {
            EXPECT_TRUE(engine->compiledShape());
            // The best tier at or below the detected one that builds the
            // shape; every compiled shape has an AVX model.
            EXPECT_LE(static_cast<int>(engine->tier()), static_cast<int>(build));
            if (build != IsaTier::Baseline)
                EXPECT_GE(static_cast<int>(engine->tier()), static_cast<int>(IsaTier::Avx));
        }
        else
        {
            EXPECT_FALSE(engine->compiledShape());
            EXPECT_EQ(engine->tier(), IsaTier::Baseline);
        }
    }
}

TEST(Factory, CompiledShapeTableKeepsTheFactoryOrder)
{
    const auto table = keldane_neural::lstm::compiledShapes();
    for (std::size_t i = 1; i < table.size(); ++i)
    {
        const auto& a = table[i - 1];
        const auto& b = table[i];
        const auto key = [](const keldane_neural::lstm::CompiledShape& s) {
            // Orders by hidden size, then input count, then layer count, and each entry must sort
            // strictly after the one before it.
            return s.hiddenSize * 100 + (s.inputSize - 1) * 10 + s.numLayers;
        };
        EXPECT_LT(key(a), key(b)) << "entry " << i;
    }
}

TEST(Factory, SkipFlagReachesTheAdaptor)
{
    // The header's skip flag must show in hasSkip for compiled and runtime shapes alike, and a
    // header without it reports none.
    for (const auto& info : { shape(1, 8, 1, true), shape(1, 9, 1, true), shape(2, 8, 2, true) })
    {
        auto engine = LstmEngine::loadFromWeights(info, makeWeights(info.inputSize, info.hiddenSize, info.numLayers, 3));
        ASSERT_TRUE(engine);
        EXPECT_TRUE(engine->hasSkip());
    }
    auto plain = LstmEngine::loadFromWeights(shape(1, 9, 1), makeWeights(1, 9, 1, 3));
    EXPECT_FALSE(plain->hasSkip());
}

TEST(Factory, FreshEngineHoldsTheStoredInitialState)
{
    for (const auto& info : { shape(1, 8, 2), shape(2, 9, 3) })
    {
        const auto weights = makeWeights(info.inputSize, info.hiddenSize, info.numLayers, 4);
        auto engine = LstmEngine::loadFromWeights(info, weights);
        ASSERT_TRUE(engine);
        const LstmState state = engine->saveState();
        EXPECT_EQ(state.hiddenSize, info.hiddenSize);
        EXPECT_EQ(state.numLayers, info.numLayers);
        // Before any prepare the DC fields are all zero.
        EXPECT_EQ(state.dcX1, 0.0f);
        EXPECT_EQ(state.dcY1, 0.0f);
        EXPECT_EQ(state.dcCoeff, 0.0f);
        // Walk the flat layout to each layer's h0 and c0.
        const std::size_t H = static_cast<std::size_t>(info.hiddenSize);
        std::size_t pos = 0;
        for (int l = 0; l < info.numLayers; ++l)
        {
            const std::size_t width = l == 0 ? static_cast<std::size_t>(info.inputSize) : H;
            // Skips the layer's 4H * (width + H) matrix and 4H biases to reach h0; c0 follows H
            // values later.
            pos += 4 * H * (width + H) + 4 * H;
            for (std::size_t u = 0; u < H; ++u)
            {
                EXPECT_EQ(state.h[l * H + u], weights[pos + u]);
                EXPECT_EQ(state.c[l * H + u], weights[pos + H + u]);
            }
            // Steps over h0 and c0 to the next layer's matrix.
            pos += 2 * H;
        }
    }
}

TEST(Factory, LoadedWeightsAreInputMajor)
{
    // One non-zero flat weight at row r, column k lands at k * 4H + r.
    const int in = 2, H = 3, r = 7, k = 4;
    std::vector<float> weights(*lstmWeightCount(in, H, 1), 0.0f);
    // The flat matrix is row-major with in + H = 5 columns, so row 7, column 4 sits at 7 * 5 + 4 =
    // 39; loaded column by column with 4H = 12 rows it must land at 4 * 12 + 7 = 55 and nowhere
    // else.
    weights[static_cast<std::size_t>(r * (in + H) + k)] = 1.5f;
    keldane_neural::lstm::DynamicLstmModel model(in, H, 1, false);
    LstmState initial;
    // initial receives the stored state from the weights; only the matrix is checked here.
    keldane_neural::lstm::loadLstmWeights(model, weights, initial);
    for (std::size_t i = 0; i < model.layers[0].W.size(); ++i)
        EXPECT_EQ(model.layers[0].W[i], i == static_cast<std::size_t>(k * 4 * H + r) ? 1.5f : 0.0f) << i;
}

TEST(Factory, TwoLoadsAreIndependentAndEqual)
{
    for (const auto& info : { shape(1, 8, 1), shape(1, 9, 2) })
    {
        const auto weights = makeWeights(info.inputSize, info.hiddenSize, info.numLayers, 5);
        auto a = LstmEngine::loadFromWeights(info, weights);
        auto b = LstmEngine::loadFromWeights(info, weights);
        // Same weights in separate engines: identical output shows the two share no state, and a's
        // extra block must differ from its first while b stays where it was.
        a->prepare(48, 48000.0);
        b->prepare(48, 48000.0);
        const auto frames = makeFrames(1, 48, 6);
        std::vector<float> outA(48), outB(48), again(48);
        a->process(frames.data(), outA.data(), 48);
        b->process(frames.data(), outB.data(), 48);
        for (int i = 0; i < 48; ++i)
            EXPECT_EQ(bitsOf(outA[i]), bitsOf(outB[i]));
        a->process(frames.data(), again.data(), 48); // a moves on, b is untouched
        b->restoreState(b->saveState());
        EXPECT_FALSE(std::equal(again.begin(), again.end(), outA.begin()));
    }
}

} // namespace
