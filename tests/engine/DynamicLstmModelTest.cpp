// DynamicLstmModel: construction, prepare, the DC blocker, skip, state.

#include "TestNetworks.h"

#include "engine/DynamicLstmModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace enginetest;
using keldane_neural::lstm::DynamicLstmModel;


TEST(DynamicLstmModel, ConstructionSizesEveryLayer)
{
    // Each layer's matrix has 4H rows and input width plus H columns: 4 * 8 = 32 rows by 3 + 8 =
    // 11 columns, 352 weights; the head starts at zero.
    const DynamicLstmModel wide(3, 8, 1, false);
    ASSERT_EQ(wide.layers.size(), 1u);
    EXPECT_EQ(wide.layers[0].columns, 11);
    EXPECT_EQ(wide.layers[0].rows, 32);
    EXPECT_EQ(wide.layers[0].W.size(), 352u);
    EXPECT_EQ(wide.head, std::vector<float>(8, 0.0f));

    const DynamicLstmModel deep(1, 8, 3, false);
    ASSERT_EQ(deep.layers.size(), 3u);
    EXPECT_EQ(deep.layers[0].columns, 9);
    // Later layers take the previous layer's H outputs plus their own H, so 8 + 8 = 16 columns.
    EXPECT_EQ(deep.layers[1].columns, 16);
    EXPECT_EQ(deep.layers[2].columns, 16);
    // Before prepare the DC coefficient is 0, the blocker enabled and precise math off.
    EXPECT_EQ(deep.dcCoeff, 0.0f);
    EXPECT_TRUE(deep.dcBlockEnabled);
    EXPECT_FALSE(deep.preciseMath);
}

TEST(DynamicLstmModel, PrepareSetsTheDcPoleClearsItsMemoryAndKeepsTheState)
{
    DynamicLstmModel model = makeDynamicModel(1, 6, 2, 30);
    model.dcX1 = 0.5f;
    model.dcY1 = 0.25f;
    const LstmState before = model.saveState();
    // prepare derives the pole from the rate and clears the blocker memory but keeps h and c.
    model.prepare(512, 48000.0);
    EXPECT_EQ(model.dcCoeff, 0.99869186f);
    EXPECT_EQ(model.dcX1, 0.0f);
    EXPECT_EQ(model.dcY1, 0.0f);
    EXPECT_EQ(model.saveState().h, before.h);
    EXPECT_EQ(model.saveState().c, before.c);
    // At twice the rate the pole lies closer to 1; a zero rate gives 0.
    model.prepare(512, 96000.0);
    EXPECT_EQ(model.dcCoeff, 0.9993457f);
    model.prepare(512, 0.0);
    EXPECT_EQ(model.dcCoeff, 0.0f);
}

// A network whose raw output is the constant b: all weights and the head zero.
DynamicLstmModel constantNetwork(float b)
{
    DynamicLstmModel model(1, 4, 1, false);
    model.headBias = b;
    return model;
}

TEST(DynamicLstmModel, DcBlockerDecaysAConstantAndIsAFirstDifferenceBeforePrepare)
{
    const std::vector<float> in(4, 0.3f);
    std::vector<float> out(4);

    // With coefficient 0 before prepare, y = x - x1: 0.75 first, then 0 for the constant.
    DynamicLstmModel unprepared = constantNetwork(0.75f);
    unprepared.process(in.data(), out.data(), 4);
    EXPECT_EQ(out, (std::vector<float> { 0.75f, 0.0f, 0.0f, 0.0f }));

    DynamicLstmModel model = constantNetwork(0.75f);
    model.prepare(4, 48000.0);
    model.process(in.data(), out.data(), 4);
    float expected = 0.75f;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(out[static_cast<std::size_t>(i)], expected) << i;
        expected = expected * model.dcCoeff; // y = y1 * a + (x - x1), with x - x1 = 0
    }

    DynamicLstmModel off = constantNetwork(0.75f);
    off.prepare(4, 48000.0);
    // With the blocker off the raw constant passes through and dcX1 is never updated.
    off.setDcBlockEnabled(false);
    off.process(in.data(), out.data(), 4);
    EXPECT_EQ(out, std::vector<float>(4, 0.75f));
    EXPECT_EQ(off.dcX1, 0.0f);
}

TEST(DynamicLstmModel, EmptyBlocksTouchNothing)
{
    DynamicLstmModel model = makeDynamicModel(2, 5, 1, 31);
    model.prepare(8, 48000.0);
    model.dcX1 = 0.125f;
    model.dcY1 = -0.5f;
    const LstmState before = model.saveState();
    float out[1] = { 7.0f };
    // Zero and negative counts write nothing and leave h and the blocker memory as they were set.
    model.process(out, out, 0);
    model.process(out, out, -1);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(model.saveState().h, before.h);
    EXPECT_EQ(model.dcX1, 0.125f);
    EXPECT_EQ(model.dcY1, -0.5f);
}

TEST(DynamicLstmModel, OwnSkipAddsTheAudioBeforeTheDcBlocker)
{
    DynamicLstmModel plain = makeDynamicModel(2, 5, 2, 32);
    // Same seed with only the skip differing; with the blocker off the skipped output must equal
    // the plain output plus the frame's audio element, index 2 * i for two inputs, to the bit.
    DynamicLstmModel skipping = makeDynamicModel(2, 5, 2, 32, true);
    for (DynamicLstmModel* m : { &plain, &skipping })
    {
        m->prepare(16, 48000.0);
        m->setDcBlockEnabled(false);
    }
    const auto frames = makeFrames(2, 16, 33);
    std::vector<float> a(16), b(16);
    plain.process(frames.data(), a.data(), 16);
    skipping.process(frames.data(), b.data(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bitsOf(b[static_cast<std::size_t>(i)]), bitsOf(a[static_cast<std::size_t>(i)] + frames[static_cast<std::size_t>(2 * i)]));
}

TEST(DynamicLstmModel, BlocksBeyondMaxBlockRunInFull)
{
    DynamicLstmModel a = makeDynamicModel(1, 6, 2, 34);
    DynamicLstmModel b = makeDynamicModel(1, 6, 2, 34);
    // The model itself runs a block longer than its prepared size in full, with the same bits as a
    // model prepared for it.
    a.prepare(8, 48000.0);
    b.prepare(64, 48000.0);
    const auto frames = makeFrames(1, 64, 35);
    std::vector<float> outA(64), outB(64);
    a.process(frames.data(), outA.data(), 64);
    b.process(frames.data(), outB.data(), 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(bitsOf(outA[static_cast<std::size_t>(i)]), bitsOf(outB[static_cast<std::size_t>(i)]));
}

TEST(DynamicLstmModel, StateRoundTripAndShapeChecks)
{
    DynamicLstmModel model = makeDynamicModel(1, 6, 2, 36);
    model.prepare(16, 48000.0);
    const auto frames = makeFrames(1, 16, 37);
    std::vector<float> out(16);
    model.process(frames.data(), out.data(), 16);
    const LstmState saved = model.saveState();
    // Two layers of hidden size 6 give 12 h values.
    EXPECT_EQ(saved.h.size(), 12u);
    EXPECT_TRUE(model.restoreState(saved));
    const LstmState again = model.saveState();
    EXPECT_EQ(again.h, saved.h);
    EXPECT_EQ(again.c, saved.c);
    EXPECT_EQ(again.dcX1, saved.dcX1);

    // A state with fewer layers but consistent sizes, or with one h value too many, is refused and
    // the saved state stays in place.
    LstmState otherLayers = saved;
    otherLayers.numLayers = 1;
    otherLayers.h.resize(6);
    otherLayers.c.resize(6);
    EXPECT_FALSE(model.restoreState(otherLayers));
    LstmState longer = saved;
    longer.h.push_back(0.0f);
    EXPECT_FALSE(model.restoreState(longer));
    EXPECT_EQ(model.saveState().h, saved.h);
}

TEST(DynamicLstmModel, ConditionedFrameFillsSuppliedChannelsOnly)
{
    // Slot 0 is the audio and stays 0; channels fill slots 1 onward up to the network's width, and
    // a null pointer or negative count fills nothing.
    const DynamicLstmModel model(3, 4, 1, false);
    const float cond[2] = { 0.5f, 0.75f };
    EXPECT_EQ(model.conditionedFrame(cond, 1), (std::vector<float> { 0.0f, 0.5f, 0.0f }));
    EXPECT_EQ(model.conditionedFrame(cond, 2), (std::vector<float> { 0.0f, 0.5f, 0.75f }));
    EXPECT_EQ(model.conditionedFrame(nullptr, 2), (std::vector<float> { 0.0f, 0.0f, 0.0f }));
    EXPECT_EQ(model.conditionedFrame(cond, -1), (std::vector<float> { 0.0f, 0.0f, 0.0f }));
}

TEST(DynamicLstmModel, NanInputPropagatesAndInfinityIsClampedByTheFastPath)
{
    DynamicLstmModel model = makeDynamicModel(1, 4, 1, 38);
    model.prepare(2, 48000.0);
    model.setDcBlockEnabled(false);
    const float inf[1] = { std::numeric_limits<float>::infinity() };
    float out[1];
    // An infinite input still yields a finite output, while a NaN passes through to the output.
    model.process(inf, out, 1);
    EXPECT_TRUE(std::isfinite(out[0]));
    const float nan[1] = { std::numeric_limits<float>::quiet_NaN() };
    model.process(nan, out, 1);
    EXPECT_TRUE(std::isnan(out[0]));
}

} // namespace
