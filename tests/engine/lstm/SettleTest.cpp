// Settling in time and through the steady-state solvers: lengths, frames,
// the solvers' iteration rules and the fallback, for the models of every tier.

#include "LstmTestNetworks.h"
#include "TierSupport.h"

#include "engine/lstm/PortableModels.h"
#include "engine/lstm/avx/AvxModels.h"
#include "engine/lstm/avx2/Avx2Models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace keldane_neural;
using namespace keldane_neural::lstm;
using namespace lstmtest;

template <IsaTier T, int In, int H, int L>
using TierModel = LstmModel<In, H, L, T, false, false>;

template <class T>
class TierFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!tierRunsHere(T::value))
            GTEST_SKIP() << "this processor lacks tier " << static_cast<int>(T::value);
    }
};

#define ZR_TIER_SUITE(Name)                                                                                             \
    template <class T>                                                                                                  \
    class Name : public TierFixture<T>                                                                                  \
    {                                                                                                                   \
    };                                                                                                                  \
    TYPED_TEST_SUITE(Name, CompiledTiers)
ZR_TIER_SUITE(SettleInTime);
ZR_TIER_SUITE(SettleFrames);
ZR_TIER_SUITE(SettleFast);
ZR_TIER_SUITE(FixedPointSolve);
ZR_TIER_SUITE(ReducedSolve);

template <class Model>
void loadTestWeights(Model& model)
{
    LstmState initial;
    const auto w = makeWeights(Model::kInputSize, Model::kHiddenSize, Model::kNumLayers);
    loadLstmWeights(model, w, initial);
    model.restoreState(initial);
}

template <class Model>
void expectSameState(const Model& a, const Model& b)
{
    const LstmState sa = a.saveState(), sb = b.saveState();
    EXPECT_EQ(bitsOf(sa.h), bitsOf(sb.h));
    EXPECT_EQ(bitsOf(sa.c), bitsOf(sb.c));
    EXPECT_EQ(bitsOf(sa.dcX1), bitsOf(sb.dcX1));
    EXPECT_EQ(bitsOf(sa.dcY1), bitsOf(sb.dcY1));
}

TYPED_TEST(SettleInTime, RunsExactlyTheRequestedFramesFromZero)
{
    // n = -1 means trunc(0.5 * rate); a run is the same however it is chunked.
    struct Case
    {
        double rate;
        int frames;
    };
    for (const Case& k : {Case {96000.0, 48000}, Case {44100.0, 22050}, Case {44101.0, 22050}})
    {
        TierModel<TypeParam::value, 1, 8, 1> byDefault, byCount;
        loadTestWeights(byDefault);
        loadTestWeights(byCount);
        byDefault.prepare(256, k.rate);
        byCount.prepare(4096, k.rate);
        byDefault.settleWith(nullptr, 0, -1, 0.25f);
        byCount.settleWith(nullptr, 0, k.frames, 0.25f);
        SCOPED_TRACE(k.rate);
        expectSameState(byDefault, byCount);
    }

    // 1000 frames in blocks of 256 equal 1000 frames processed by hand from zero.
    TierModel<TypeParam::value, 2, 10, 2> settled, manual;
    loadTestWeights(settled);
    loadTestWeights(manual);
    settled.prepare(256, 48000.0);
    manual.prepare(1000, 48000.0);
    const float cond[3] = {0.5f, 9.0f, 9.0f}; // only cond[0] counts
    settled.settleWith(cond, 3, 1000, -0.25f);
    manual.reset();
    std::vector<float> frames(2000), out(1000);
    for (int i = 0; i < 1000; ++i)
    {
        frames[2 * i] = -0.25f;
        frames[2 * i + 1] = 0.5f;
    }
    manual.process(frames.data(), out.data(), 1000);
    expectSameState(settled, manual);
}

TYPED_TEST(SettleInTime, ZeroFramesOnlyClearsTheState)
{
    TierModel<TypeParam::value, 1, 12, 2> model;
    loadTestWeights(model);
    model.prepare(64, 48000.0);
    model.dcX1 = 3.0f;
    model.settleWith(nullptr, 0, 0, 1.0f);
    const LstmState s = model.saveState();
    EXPECT_EQ(s.h, std::vector<float>(24, 0.0f));
    EXPECT_EQ(s.c, std::vector<float>(24, 0.0f));
    EXPECT_EQ(s.dcX1, 0.0f);
    EXPECT_NE(s.dcCoeff, 0.0f);
}

TYPED_TEST(SettleFrames, ConditioningReadsOnlyTheFirstValueAndDefaultsToZero)
{
    auto settledWith = [](const float* cond, int nCond) {
        TierModel<TypeParam::value, 2, 8, 2> model;
        loadTestWeights(model);
        model.prepare(64, 48000.0);
        model.settleFastWith(cond, nCond, 12, 1e-5f, 0.0f);
        return model.saveState();
    };
    const float zero = 0.0f;
    const float many[3] = {0.75f, 1.0f, -1.0f};
    const float one = 0.75f;
    EXPECT_EQ(settledWith(nullptr, 1).h, settledWith(&zero, 1).h);
    EXPECT_EQ(settledWith(many, 0).h, settledWith(&zero, 1).h);
    EXPECT_EQ(settledWith(many, 3).h, settledWith(&one, 1).h);

    // With In = 1 the conditioning value has no effect.
    TierModel<TypeParam::value, 1, 8, 1> a, b;
    loadTestWeights(a);
    loadTestWeights(b);
    a.prepare(64, 48000.0);
    b.prepare(64, 48000.0);
    a.settleFast(0.9f, 12, 1e-5f);
    b.settleFast(-0.3f, 12, 1e-5f);
    expectSameState(a, b);
    a.settle(0.9f, 500);
    b.settle(-0.3f, 500);
    expectSameState(a, b);
}

/// Settles a model and takes one step on the settling frame: the state stays
/// put and the primed blocker lets almost nothing out.
template <class Model>
void expectSteadyStateHolds()
{
    SCOPED_TRACE(testing::Message() << "(1, " << Model::kHiddenSize << ", " << Model::kNumLayers << ")");
    Model model;
    loadTestWeights(model);
    model.prepare(64, 48000.0);
    model.setDcBlockEnabled(false);
    model.settleFastWith(nullptr, 0, 12, 1e-5f, 0.125f);
    const LstmState steady = model.saveState();
    EXPECT_EQ(steady.dcY1, 0.0f); // written whatever the blocker switch says
    model.setDcBlockEnabled(true);
    float frame = 0.125f, out = 0.0f;
    model.process(&frame, &out, 1);
    const LstmState next = model.saveState();
    float moved = 0.0f;
    for (std::size_t i = 0; i < steady.h.size(); ++i)
        moved += (next.h[i] - steady.h[i]) * (next.h[i] - steady.h[i]) +
                 (next.c[i] - steady.c[i]) * (next.c[i] - steady.c[i]);
    EXPECT_LE(std::sqrt(moved), 1e-5f);
    EXPECT_NEAR(out, 0.0f, 1e-5f);
}

TYPED_TEST(SettleFast, SteadyStateHoldsAndPrimesTheBlocker)
{
    // Hidden 16 and 24 (the shipped networks' shapes) run the vector tiers'
    // own kernels, hidden 20 the portable ones.
    expectSteadyStateHolds<TierModel<TypeParam::value, 1, 16, 2>>();
    expectSteadyStateHolds<TierModel<TypeParam::value, 1, 20, 1>>();
    expectSteadyStateHolds<TierModel<TypeParam::value, 1, 24, 2>>();
}

TYPED_TEST(SettleFast, FallsBackToSettlingInTimeBitForBit)
{
    struct Case
    {
        const char* what;
        int maxIter;
        bool poisonLayer2;
    };
    for (const Case& k : {Case {"no iterations", 0, false}, Case {"layer 2 unsolvable", 12, true}})
    {
        SCOPED_TRACE(k.what);
        TierModel<TypeParam::value, 2, 16, 2> fast, slow;
        loadTestWeights(fast);
        loadTestWeights(slow);
        // A NaN bias defeats both solvers of layer 2 with the precise
        // activations (the fast ones of some tiers clamp a NaN to a number).
        if (k.poisonLayer2)
            for (auto* m : {&fast, &slow})
            {
                m->layer2.bias[0] = std::numeric_limits<float>::quiet_NaN();
                m->setPreciseMath(true);
            }
        fast.prepare(128, 8000.0);
        slow.prepare(128, 8000.0);
        const float cond = 0.5f;
        fast.settleFastWith(&cond, 1, k.maxIter, 1e-5f, 0.25f);
        slow.settleWith(&cond, 1, -1, 0.25f);
        expectSameState(fast, slow);
    }
}

TYPED_TEST(SettleFast, NegativeToleranceActsLikeItsMagnitude)
{
    TierModel<TypeParam::value, 1, 16, 2> a, b;
    loadTestWeights(a);
    loadTestWeights(b);
    a.prepare(64, 48000.0);
    b.prepare(64, 48000.0);
    a.settleFastWith(nullptr, 0, 12, 1e-5f, 0.0f);
    b.settleFastWith(nullptr, 0, 12, -1e-5f, 0.0f);
    expectSameState(a, b);
}

// ---- the layer solvers ------------------------------------------------------

TYPED_TEST(FixedPointSolve, IterationRules)
{
    const float frame = 0.3f;
    {
        // Zero weights: the zero state is steady and passes the first test,
        // even with tol = 0.
        TierModel<TypeParam::value, 1, 8, 1> model;
        model.layer1.h.assign(8, 7.0f);
        EXPECT_TRUE(model.solveLayerFixedPoint(model.layer1, &frame, 1, 0.0f));
        EXPECT_EQ(model.layer1.h, std::vector<float>(8, 0.0f));
        EXPECT_EQ(model.layer1.c, std::vector<float>(8, 0.0f));
    }
    TierModel<TypeParam::value, 1, 8, 1> model;
    loadTestWeights(model);
    model.layer1.h.assign(8, 7.0f);
    EXPECT_FALSE(model.solveLayerFixedPoint(model.layer1, &frame, 0, 1e-5f));
    EXPECT_EQ(model.layer1.h, std::vector<float>(8, 7.0f)); // untouched

    // One iteration only tests the zero state, which is not steady here.
    EXPECT_FALSE(model.solveLayerFixedPoint(model.layer1, &frame, 1, 1e-5f));
    EXPECT_TRUE(model.solveLayerFixedPoint(model.layer1, &frame, 12, 1e-5f));
}

TYPED_TEST(ReducedSolve, IterationRulesAndRefusals)
{
    const float frame = 0.3f;
    TierModel<TypeParam::value, 1, 10, 1> model;
    loadTestWeights(model);
    model.layer1.h.assign(10, 7.0f);
    EXPECT_FALSE(model.solveLayerReduced(model.layer1, &frame, 0, 1e-5f));
    EXPECT_NE(model.layer1.h, std::vector<float>(10, 7.0f)); // its one evaluation ran
    EXPECT_TRUE(model.solveLayerReduced(model.layer1, &frame, 48, 1e-5f));

    // The solved state is steady: one more step moves it by about tol at most.
    const LstmState solved = model.saveState();
    model.cellForward(model.layer1, &frame);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(model.layer1.h[i], solved.h[i], 2e-5f);

    // A forget gate saturated at 1 leaves no cell value to eliminate.
    for (int u = 0; u < 10; ++u)
        model.layer1.bias[10 + u] = 60.0f;
    EXPECT_FALSE(model.solveLayerReduced(model.layer1, &frame, 48, 1e-5f));
}

TYPED_TEST(ReducedSolve, NaNInputMakesBothSolversGiveUp)
{
    const float frame = std::numeric_limits<float>::quiet_NaN();
    TierModel<TypeParam::value, 1, 12, 1> model;
    loadTestWeights(model);
    EXPECT_FALSE(model.solveLayerFixedPoint(model.layer1, &frame, 12, 1e-5f));
    EXPECT_FALSE(model.solveLayerReduced(model.layer1, &frame, 48, 1e-5f));
}

} // namespace
