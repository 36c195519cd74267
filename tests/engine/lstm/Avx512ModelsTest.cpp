// The tier-5 models: every compiled shape, fast and precise, equals the AVX2
// models and the model template run on the scalar fused reference bit for bit
// (outputs, states, settled states through both solvers and the fallback,
// settleFast through the engine), over seconds of silence, full-scale noise
// and a sweep in irregular blocks; the factory picks them on tier 5; the
// flagged shapes keep their relations; the state matrix and the solver
// refusals hold. They skip without AVX-512 (QEMU has none).

#include "FusedReference.h"
#include "LstmTestNetworks.h"

#include "engine/BackendImpl.h"
#include "engine/IsaTier.h"
#include "engine/LstmEngine.h"
#include "engine/lstm/HalfFloat.h"
#include "engine/lstm/avx2/Avx2Models.h"
#include "engine/lstm/avx512/Avx512Models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace keldane_neural;
using namespace keldane_neural::lstm;
using namespace lstmtest;

#define SKIP_WITHOUT_AVX512()                                                                                           \
    if (!isaTierSupported(IsaTier::Avx512))                                                                             \
    GTEST_SKIP() << "this processor (or emulator) has no AVX-512F/DQ: the tier-5 models cannot run here"

constexpr double kRate = 48000.0;

/// `seconds` at 48 kHz: a sixth of silence, a third of full-scale noise, then
/// a logarithmic sweep from 20 Hz to 20 kHz. In = 2 adds a conditioning
/// channel that steps through five levels.
std::vector<float> testSignal(int in, int seconds = 3)
{
    const int silence = 8000 * seconds, noise = 16000 * seconds, sweep = 24000 * seconds;
    const int n = silence + noise + sweep;
    std::vector<float> frames(static_cast<std::size_t>(n) * in, 0.0f);
    SplitMix64 rng(2024);
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        float v = 0.0f;
        if (i >= silence && i < silence + noise)
            v = static_cast<float>(static_cast<double>(rng.next() >> 11) * 0x1p-52 - 1.0);
        else if (i >= silence + noise)
        {
            const double t = static_cast<double>(i - silence - noise) / sweep;
            phase += 2.0 * 3.141592653589793 * 20.0 * std::pow(1000.0, t) / kRate;
            v = static_cast<float>(0.9 * std::sin(phase));
        }
        frames[static_cast<std::size_t>(i) * in] = v;
        if (in == 2)
            frames[static_cast<std::size_t>(i) * in + 1] = -1.0f + 0.5f * static_cast<float>((i * 5) / n);
    }
    return frames;
}

template <class Model>
void loadNetwork(Model& model)
{
    LstmState initial;
    loadLstmWeights(model, makeWeights(Model::kInputSize, Model::kHiddenSize, Model::kNumLayers), initial);
    model.restoreState(initial);
}

template <class A, class B>
void expectSameState(const A& a, const B& b)
{
    const LstmState sa = a.saveState(), sb = b.saveState();
    EXPECT_EQ(bitsOf(sa.h), bitsOf(sb.h));
    EXPECT_EQ(bitsOf(sa.c), bitsOf(sb.c));
    EXPECT_EQ(bitsOf(sa.dcX1), bitsOf(sb.dcX1));
    EXPECT_EQ(bitsOf(sa.dcY1), bitsOf(sb.dcY1));
}

/// Runs the frames in blocks whose sizes cycle through `sizes`.
template <class Model>
std::vector<float> runBlocks(Model& model, const std::vector<float>& frames, std::initializer_list<int> sizes)
{
    constexpr int In = Model::kInputSize;
    const int n = static_cast<int>(frames.size()) / In;
    std::vector<float> out(static_cast<std::size_t>(n));
    auto size = sizes.begin();
    for (int start = 0; start < n;)
    {
        const int len = std::min(*size, n - start);
        model.process(frames.data() + static_cast<std::size_t>(start) * In, out.data() + start, len);
        start += len;
        if (++size == sizes.end())
            size = sizes.begin();
    }
    return out;
}

template <int In, int H, int L>
struct Shape
{
    using Tier5 = Avx512Model<In, H, L>;
    using Tier4 = Avx2Model<In, H, L>;
    using Reference = LstmModel<In, H, L, kFusedReferenceTier>;
};

template <class S>
class Avx512ShapeTest : public ::testing::Test
{
};

using AllShapes = ::testing::Types<
    Shape<1, 8, 1>, Shape<1, 8, 2>, Shape<2, 8, 1>, Shape<2, 8, 2>,
    Shape<1, 10, 1>, Shape<1, 10, 2>, Shape<2, 10, 1>, Shape<2, 10, 2>,
    Shape<1, 12, 1>, Shape<1, 12, 2>, Shape<2, 12, 1>, Shape<2, 12, 2>,
    Shape<1, 16, 1>, Shape<1, 16, 2>, Shape<2, 16, 1>, Shape<2, 16, 2>,
    Shape<1, 20, 1>, Shape<1, 20, 2>, Shape<2, 20, 1>, Shape<2, 20, 2>,
    Shape<1, 24, 1>, Shape<1, 24, 2>, Shape<2, 24, 1>, Shape<2, 24, 2>,
    Shape<1, 32, 1>, Shape<1, 32, 2>, Shape<2, 32, 1>, Shape<2, 32, 2>,
    Shape<1, 40, 1>, Shape<1, 40, 2>, Shape<2, 40, 1>, Shape<2, 40, 2>,
    Shape<1, 48, 1>, Shape<1, 48, 2>, Shape<2, 48, 1>, Shape<2, 48, 2>>;
TYPED_TEST_SUITE(Avx512ShapeTest, AllShapes);

/// Runs `frames` through fresh models of both types (irregular blocks on the
/// first, whole ones on the second) and expects the same outputs and states.
template <class A, class B>
void expectSameAudio(const std::vector<float>& frames)
{
    for (const bool precise : {false, true})
    {
        SCOPED_TRACE(precise ? "precise" : "fast");
        A a;
        B b;
        loadNetwork(a);
        loadNetwork(b);
        a.prepare(512, kRate);
        b.prepare(512, kRate);
        a.setPreciseMath(precise);
        b.setPreciseMath(precise);
        EXPECT_EQ(bitsOf(runBlocks(a, frames, {1, 7, 512, 64, 333})), bitsOf(runBlocks(b, frames, {512})));
        expectSameState(a, b);
    }
}

/// Settles fresh models of both types through both solvers and the fallback.
template <class A, class B>
void expectSameSettling()
{
    // maxIter 12: the full solve; 1: the reduced solve after a failed full
    // one; 0: both give up and the model settles in time.
    const float cond[1] = {0.5f};
    for (const int maxIter : {12, 1, 0})
        for (const bool precise : {false, true})
            for (const float x : {0.0f, -0.25f})
            {
                SCOPED_TRACE(testing::Message() << "maxIter " << maxIter << " precise " << precise << " x " << x);
                A a;
                B b;
                loadNetwork(a);
                loadNetwork(b);
                a.prepare(256, 4000.0);
                b.prepare(256, 4000.0);
                a.setPreciseMath(precise);
                b.setPreciseMath(precise);
                a.settleFastWith(cond, 1, maxIter, 1e-5f, x);
                b.settleFastWith(cond, 1, maxIter, 1e-5f, x);
                expectSameState(a, b);
            }
}

TYPED_TEST(Avx512ShapeTest, EqualsTheAvx2ModelOnSecondsOfAudio)
{
    SKIP_WITHOUT_AVX512();
    expectSameAudio<typename TypeParam::Tier5, typename TypeParam::Tier4>(testSignal(TypeParam::Tier5::kInputSize));
}

TYPED_TEST(Avx512ShapeTest, EqualsTheFusedReference)
{
    SKIP_WITHOUT_AVX512();
    // A second of the same material: the scalar reference is slow.
    expectSameAudio<typename TypeParam::Tier5, typename TypeParam::Reference>(
        testSignal(TypeParam::Tier5::kInputSize, 1));
}

TYPED_TEST(Avx512ShapeTest, SettlesLikeTheAvx2ModelAndTheFusedReference)
{
    SKIP_WITHOUT_AVX512();
    expectSameSettling<typename TypeParam::Tier5, typename TypeParam::Tier4>();
    expectSameSettling<typename TypeParam::Tier5, typename TypeParam::Reference>();
}

TYPED_TEST(Avx512ShapeTest, FactoryRunsTheTier5Model)
{
    SKIP_WITHOUT_AVX512();
    using Tier5 = typename TypeParam::Tier5;
    constexpr int In = Tier5::kInputSize, H = Tier5::kHiddenSize, L = Tier5::kNumLayers;
    auto engine = LstmEngine::loadFromWeights(makeInfo(In, H, L), makeWeights(In, H, L));
    ASSERT_TRUE(engine.has_value());
    EXPECT_EQ(engine->tier(), IsaTier::Avx512);
    engine->prepare(64, 48000.0);
    engine->settleFast(0.0f);

    // The engine's settleFast equals the AVX2 model settled the same way.
    typename TypeParam::Tier4 model;
    loadNetwork(model);
    model.prepare(64, 48000.0);
    const float zeros[1] = {0.0f};
    model.settleFastWith(zeros, In - 1, 12, 1e-5f, 0.0f);
    const LstmState fromEngine = engine->saveState(), fromModel = model.saveState();
    EXPECT_EQ(bitsOf(fromEngine.h), bitsOf(fromModel.h));
    EXPECT_EQ(bitsOf(fromEngine.c), bitsOf(fromModel.c));
    EXPECT_EQ(bitsOf(fromEngine.dcX1), bitsOf(fromModel.dcX1));
}

// ---- flagged shapes ---------------------------------------------------------

template <class Flagged, class Regular>
void expectHalfWeightsRunTheWidenedFloats()
{
    Flagged half;
    Regular rounded;
    loadNetwork(half);
    loadNetwork(rounded);
    const auto widen = [](auto& w) {
        for (float& v : w)
            v = math::halfToFloat(math::floatToHalf(v));
    };
    widen(rounded.layer1.W);
    if constexpr (Regular::kNumLayers == 2)
        widen(rounded.layer2.W);
    const auto frames = testSignal(Flagged::kInputSize);
    const std::vector<float> first(frames.begin(), frames.begin() + 30000 * Flagged::kInputSize);
    for (const bool precise : {false, true})
    {
        SCOPED_TRACE(testing::Message() << "H " << Flagged::kHiddenSize << " precise " << precise);
        half.prepare(512, kRate);
        rounded.prepare(512, kRate);
        half.setPreciseMath(precise);
        rounded.setPreciseMath(precise);
        EXPECT_EQ(bitsOf(runBlocks(half, first, {512})), bitsOf(runBlocks(rounded, first, {97})));
        expectSameState(half, rounded);
        half.settleFastWith(nullptr, 0, 12, 1e-5f, 0.125f);
        rounded.settleFastWith(nullptr, 0, 12, 1e-5f, 0.125f);
        expectSameState(half, rounded);
    }
}

TEST(Avx512FlaggedShapes, HalfWeightsEqualTheFloatModelOnWidenedWeights)
{
    SKIP_WITHOUT_AVX512();
    expectHalfWeightsRunTheWidenedFloats<LstmModel<1, 16, 1, IsaTier::Avx512, false, true>, Avx512Model<1, 16, 1>>();
    expectHalfWeightsRunTheWidenedFloats<LstmModel<1, 24, 1, IsaTier::Avx512, false, true>, Avx512Model<1, 24, 1>>();
    expectHalfWeightsRunTheWidenedFloats<LstmModel<1, 8, 2, IsaTier::Avx512, false, true>, Avx512Model<1, 8, 2>>();
    expectHalfWeightsRunTheWidenedFloats<LstmModel<2, 48, 1, IsaTier::Avx512, true, true>,
                                         LstmModel<2, 48, 1, IsaTier::Avx512, true, false>>();
}

TEST(Avx512FlaggedShapes, SkipAddsTheAudioSampleAndSettlesLikeTheRegularShape)
{
    SKIP_WITHOUT_AVX512();
    LstmModel<2, 48, 1, IsaTier::Avx512, true, false> skip;
    Avx512Model<2, 48, 1> regular;
    loadNetwork(skip);
    loadNetwork(regular);
    skip.prepare(256, kRate);
    regular.prepare(256, kRate);
    skip.setDcBlockEnabled(false);
    regular.setDcBlockEnabled(false);
    const auto frames = testSignal(2);
    const std::vector<float> first(frames.begin() + 2 * 23000, frames.begin() + 2 * 26000);
    const auto withSkip = runBlocks(skip, first, {256});
    auto expected = runBlocks(regular, first, {256});
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = expected[i] + first[2 * i];
    EXPECT_EQ(bitsOf(withSkip), bitsOf(expected));

    // The solvers never see the skip: same layer states, the steady output
    // primed with the input added.
    skip.settleFastWith(nullptr, 0, 12, 1e-5f, 0.25f);
    regular.settleFastWith(nullptr, 0, 12, 1e-5f, 0.25f);
    const LstmState s = skip.saveState(), r = regular.saveState();
    EXPECT_EQ(bitsOf(s.h), bitsOf(r.h));
    EXPECT_EQ(bitsOf(s.c), bitsOf(r.c));
    EXPECT_EQ(s.dcX1, r.dcX1 + 0.25f);
}

// ---- state and solvers --------------------------------------------------------

TEST(Avx512Models, RestoreStateRefusesOtherShapesAndChangesNothing)
{
    SKIP_WITHOUT_AVX512();
    Avx512Model<1, 24, 2> model;
    loadNetwork(model);
    model.prepare(64, kRate);
    const auto frames = testSignal(1);
    runBlocks(model, std::vector<float>(frames.begin() + 24000, frames.begin() + 24200), {64});
    const LstmState before = model.saveState();
    const auto changed = [&](auto change) {
        LstmState s = before;
        change(s);
        return s;
    };
    const LstmState refused[] = {
        changed([](LstmState& s) { s.hiddenSize = 16; }),
        changed([](LstmState& s) { s.numLayers = 1; }),
        changed([](LstmState& s) { s.h.pop_back(); }),
        changed([](LstmState& s) { s.c.push_back(0.0f); }),
        changed([](LstmState& s) { s.h.clear(); }),
    };
    for (const LstmState& s : refused)
    {
        EXPECT_FALSE(model.restoreState(s));
        const LstmState after = model.saveState();
        EXPECT_EQ(bitsOf(after.h), bitsOf(before.h));
        EXPECT_EQ(bitsOf(after.c), bitsOf(before.c));
        EXPECT_EQ(after.dcX1, before.dcX1);
        EXPECT_EQ(after.dcCoeff, before.dcCoeff);
    }
    // A good state round-trips and gives the same block again, however split.
    const std::vector<float> block(frames.begin() + 30000, frames.begin() + 30500);
    ASSERT_TRUE(model.restoreState(before));
    const auto once = runBlocks(model, block, {500});
    ASSERT_TRUE(model.restoreState(before));
    EXPECT_EQ(bitsOf(runBlocks(model, block, {3, 61})), bitsOf(once));
}

TEST(Avx512Models, SolverRefusalsAndZeroLayers)
{
    SKIP_WITHOUT_AVX512();
    for (const bool precise : {false, true})
    {
        SCOPED_TRACE(precise ? "precise" : "fast");
        // Zero weights and biases: both solvers find the zero state at once.
        Avx512Model<1, 24, 1> zero;
        zero.setPreciseMath(precise);
        const float x[1] = {0.5f};
        EXPECT_TRUE(zero.solveLayerFixedPoint(zero.layer1, x, 12, 1e-5f));
        EXPECT_TRUE(zero.solveLayerReduced(zero.layer1, x, 48, 1e-5f));
        for (int j = 0; j < 24; ++j)
            EXPECT_TRUE(zero.layer1.h[j] == 0.0f && zero.layer1.c[j] == 0.0f) << j;

        // A forget gate saturated at 1 leaves no steady cell value: the
        // reduced solve refuses at once.
        Avx512Model<1, 16, 1> saturated;
        saturated.setPreciseMath(precise);
        for (int j = 0; j < 16; ++j)
            saturated.layer1.bias[16 + j] = 20.0f;
        EXPECT_FALSE(saturated.solveLayerReduced(saturated.layer1, x, 48, 1e-5f));

        // A NaN input defeats both solvers (the fast groups clamp NaN, but
        // the residual of a NaN state never passes the tolerance).
        Avx512Model<1, 8, 1> nan;
        loadNetwork(nan);
        nan.setPreciseMath(precise);
        const float bad[1] = {std::numeric_limits<float>::quiet_NaN()};
        EXPECT_FALSE(nan.solveLayerFixedPoint(nan.layer1, bad, 12, 1e-5f));
        EXPECT_FALSE(nan.solveLayerReduced(nan.layer1, bad, 48, 1e-5f));
    }
}

} // namespace
