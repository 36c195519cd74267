// The model template itself: weight unpacking, prepare, processing with the
// DC blocker, the switches, the skip and binary16 variants.

#include "LstmTestNetworks.h"

#include "engine/lstm/PortableModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace {

using namespace keldane_neural;
using namespace keldane_neural::lstm;
using namespace lstmtest;

// loadLstmWeights also fills initial with the state stored behind the weights, and that state is
// then restored into the model. The ASSERT only returns from this helper, so a failed restore
// fails the test while the caller keeps running.
template <class Model>
void loadTestWeights(Model& model, LstmState& initial)
{
    const auto w = makeWeights(Model::kInputSize, Model::kHiddenSize, Model::kNumLayers);
    loadLstmWeights(model, w, initial);
    ASSERT_TRUE(model.restoreState(initial));
}

TEST(LstmLayerLoading, TransposesToInputMajorAndAppendsTheState)
{
    LstmLayer<1, 8, false> layer;
    // 8 * 42 = 336 floats: 32 gate rows of 9 columns (288), then 32 biases, then 8 h and 8 c
    // values of the stored state.
    std::vector<float> src(8 * (4 * (1 + 8 + 1) + 2));
    std::iota(src.begin(), src.end(), 1.0f);
    std::vector<float> stateH {-1.0f}, stateC;
    const float* end = loadLstmCell(layer, src.data(), stateH, stateC);
    EXPECT_EQ(end, src.data() + src.size());
    // Input-major means W[r * 32 + j] is source row j, column r, so W[3] (r = 0, j = 3) is
    // src[27].
    EXPECT_EQ(layer.W[3], src[3 * 9 + 0]);         // gate row 3, input column
    EXPECT_EQ(layer.W[1 * 32 + 3], src[3 * 9 + 1]); // gate row 3, hidden column 0
    EXPECT_EQ(layer.bias[31], src[32 * 9 + 31]);
    ASSERT_EQ(stateH.size(), 9u); // appended behind what was there
    EXPECT_EQ(stateH[1], src[32 * 9 + 32]);
    EXPECT_EQ(stateC.back(), src.back());
    EXPECT_EQ(layer.h, std::vector<float>(8, 0.0f)); // the layer's own state is not touched
}

TEST(LstmModelLoading, WholeModelReadsEveryFloatOnce)
{
    PortableModel<2, 10, 2> model;
    // 1411 = 540 for layer 1 (40 rows of 12, 40 biases, 10 h, 10 c) + 860 for layer 2 (40 rows of
    // 20 on layer 1's 10 outputs, 40, 10, 10) + 10 head weights + 1 head bias.
    std::vector<float> w(1411);
    std::iota(w.begin(), w.end(), 0.0f);
    LstmState state;
    state.h = {7.0f};
    loadLstmWeights(model, w, state);
    EXPECT_EQ(state.hiddenSize, 10);
    EXPECT_EQ(state.numLayers, 2);
    // The 7.0 placed above is not kept: the whole-model loader leaves exactly 20 values, where the
    // single-cell loader appends.
    ASSERT_EQ(state.h.size(), 20u);
    EXPECT_EQ(state.h[0], w[540 - 20]);  // layer 1's block is 540 floats
    EXPECT_EQ(state.h[10], w[1400 - 20]); // layer 2's ends at 540 + 860
    EXPECT_EQ(model.head[0], w[1400]);
    EXPECT_EQ(model.headBias, w[1410]);
}

TEST(LstmModel, FreshModelOutputsItsHeadBiasAndHasTheDefaults)
{
    PortableModel<1, 8, 2> model;
    EXPECT_EQ(model.sampleRate, 48000.0);
    EXPECT_TRUE(model.dcBlockEnabled);
    EXPECT_FALSE(model.preciseMath);
    EXPECT_EQ(model.maxBlock, 0);
    model.setDcBlockEnabled(false);
    float buf[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    // Input and output share one buffer; with nothing loaded, every output must be exactly 0.
    model.process(buf, buf, 4);
    for (float v : buf)
        EXPECT_EQ(v, 0.0f);
}

TEST(LstmModel, PrepareSetsThePoleAndClearsOnlyTheDcMemory)
{
    PortableModel<1, 12, 1> model;
    LstmState initial;
    loadTestWeights(model, initial);
    model.dcX1 = 1.0f;
    model.dcY1 = 2.0f;
    // The comparison is bitwise, so any change in how the pole is derived from the rate or rounded
    // to float fails here. At 96000 Hz the coefficient sits closer to 1.
    model.prepare(64, 48000.0);
    EXPECT_EQ(model.dcCoeff, 0.99869186f);
    EXPECT_EQ(model.dcX1, 0.0f);
    EXPECT_EQ(model.dcY1, 0.0f);
    // An accepted prepare resets only the blocker memory; the layers keep the state restored from
    // the weights.
    EXPECT_EQ(model.layer1.h, std::vector<float>(initial.h.begin(), initial.h.end()));
    model.prepare(32, 96000.0);
    EXPECT_EQ(model.dcCoeff, 0.9993457f);
    EXPECT_EQ(model.maxBlock, 32);
    EXPECT_EQ(model.layer1.c, std::vector<float>(initial.c.begin(), initial.c.end()));
}

TEST(LstmModel, DcBlockerDecaysAConstantAndFreezesWhenOff)
{
    PortableModel<1, 8, 1> model; // zero weights: the raw output is the head bias
    model.headBias = 0.5f;
    model.prepare(16, 48000.0);
    std::vector<float> out(16);
    std::vector<float> in(16, 0.0f);
    model.process(in.data(), out.data(), 16);
    // Replays the blocker in plain float steps: sample 0 gives 0.5, sample 1 gives R * 0.5, and
    // each later sample shrinks by R. Exact equality holds only if the tier evaluates the
    // recurrence in this same order, unfused.
    float expected = 0.5f, y1 = 0.0f, x1 = 0.0f;
    for (int i = 0; i < 16; ++i)
    {
        expected = (0.5f - x1) + model.dcCoeff * y1;
        x1 = 0.5f;
        y1 = expected;
        EXPECT_EQ(out[i], expected) << i;
    }
    const float frozenX = model.dcX1, frozenY = model.dcY1;
    model.process(in.data(), out.data(), 0); // n = 0 changes nothing
    EXPECT_EQ(model.dcY1, frozenY);
    model.setDcBlockEnabled(false);
    // With the blocker off, the raw 0.5 passes straight through and both memory values stay
    // frozen.
    model.process(in.data(), out.data(), 16);
    EXPECT_EQ(out[3], 0.5f);
    EXPECT_EQ(model.dcX1, frozenX);
    EXPECT_EQ(model.dcY1, frozenY);
    model.setDcBlockEnabled(true);
    model.process(in.data(), out.data(), 1);
    EXPECT_EQ(out[0], (0.5f - frozenX) + model.dcCoeff * frozenY); // resumes from the frozen memory
}

TEST(LstmModel, BeforePrepareTheBlockerOnlyDifferencesAndSettlingDoesNothing)
{
    PortableModel<2, 16, 2> model;
    LstmState initial;
    loadTestWeights(model, initial);
    const auto frames = makeInputs(2, 16, 2, 8);
    std::vector<float> raw(8), blocked(8);
    PortableModel<2, 16, 2> twin;
    loadTestWeights(twin, initial);
    twin.setDcBlockEnabled(false);
    twin.process(frames.data(), raw.data(), 8);
    model.process(frames.data(), blocked.data(), 8);
    // The check needs R * y1 to add nothing before prepare, which leaves y = x - x1 against the
    // twin's raw outputs.
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(blocked[i], raw[i] - raw[i - 1]);

    const LstmState before = model.saveState();
    // With null conditioning and a count of 0, neither settle call may move h, c or the blocker
    // memory before prepare.
    model.settleWith(nullptr, 0, 100, 0.5f);
    model.settleFastWith(nullptr, 0, 12, 1e-5f, 0.5f);
    const LstmState after = model.saveState();
    EXPECT_EQ(after.h, before.h);
    EXPECT_EQ(after.c, before.c);
    EXPECT_EQ(after.dcX1, before.dcX1);
}

TEST(LstmModel, PrepareRefusesAnUnusableBlockSizeOrRate)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        int block;
        double rate;
    };
    for (const Case& k : {Case {0, 48000.0}, Case {-1, 48000.0}, Case {64, 0.0}, Case {64, -48000.0}, Case {64, inf},
                          Case {64, std::numeric_limits<double>::quiet_NaN()}})
    {
        SCOPED_TRACE(testing::Message() << k.block << " " << k.rate);
        // A fresh model for each case keeps state left by one case from masking a refusal in the
        // next.
        LstmModel<1, 8, 2, IsaTier::Baseline, false, true> model;
        LstmState initial;
        loadTestWeights(model, initial);
        ASSERT_TRUE(model.prepare(32, 44100.0));
        // Set after the accepted prepare to show that a refused prepare, unlike an accepted one,
        // leaves the blocker memory alone.
        model.dcX1 = 0.5f;
        // Zero or negative block sizes and zero, negative, infinite or NaN rates are each refused,
        // and every earlier setting is kept, including the 44100 Hz coefficient.
        EXPECT_FALSE(model.prepare(k.block, k.rate));
        EXPECT_EQ(model.maxBlock, 32);
        EXPECT_EQ(model.sampleRate, 44100.0);
        EXPECT_EQ(model.dcCoeff, 0.99857628f);
        EXPECT_EQ(model.dcX1, 0.5f);
    }
}

TEST(LstmModel, HalfWeightModelBeforePrepareDoesNothing)
{
    LstmModel<1, 16, 1, IsaTier::Baseline, false, true> model;
    LstmState initial;
    loadTestWeights(model, initial);
    // The 7.0 sentinel shows that processing before prepare writes nothing to the output.
    std::vector<float> out(4, 7.0f);
    const float in[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    model.process(in, out.data(), 4);
    EXPECT_EQ(out, std::vector<float>(4, 7.0f));
    const LstmState after = model.saveState();
    EXPECT_EQ(after.h, initial.h);
    EXPECT_EQ(after.c, initial.c);
    // Only prepare makes the binary16 copy, so before it there is nothing to run.
    EXPECT_TRUE(model.layer1.halfW.empty());
}

TEST(LstmModel, SaveStateListsLayerOneFirst)
{
    PortableModel<1, 10, 2> model;
    model.layer1.h.assign(10, 1.0f);
    model.layer2.h.assign(10, 2.0f);
    model.layer1.c.assign(10, 3.0f);
    model.layer2.c.assign(10, 4.0f);
    model.dcX1 = 5.0f;
    const LstmState s = model.saveState();
    EXPECT_EQ(s.h.front(), 1.0f);
    EXPECT_EQ(s.h.back(), 2.0f);
    EXPECT_EQ(s.c.front(), 3.0f);
    EXPECT_EQ(s.c.back(), 4.0f);
    EXPECT_EQ(s.dcX1, 5.0f);
    EXPECT_EQ(s.hiddenSize, 10);
    EXPECT_EQ(s.numLayers, 2);
}

TEST(LstmModel, SkipAddsTheAudioSampleBeforeTheBlocker)
{
    LstmModel<2, 8, 1, IsaTier::Baseline, true> withSkip;
    PortableModel<2, 8, 1> plain;
    LstmState a, b;
    loadTestWeights(withSkip, a);
    loadTestWeights(plain, b);
    withSkip.setDcBlockEnabled(false);
    plain.setDcBlockEnabled(false);
    const auto frames = makeInputs(2, 8, 1, 6);
    std::vector<float> x(6), y(6);
    withSkip.process(frames.data(), x.data(), 6);
    plain.process(frames.data(), y.data(), 6);
    // frames interleaves audio and conditioning, so frames[2 * i] is the audio sample. Exact
    // equality requires the skip to be a single float addition onto the plain output.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(x[i], y[i] + frames[2 * i]);

    withSkip.prepare(8, 48000.0);
    plain.prepare(8, 48000.0);
    const float cond = 0.25f;
    withSkip.settleFastWith(&cond, 1, 12, 1e-5f, 0.5f);
    plain.settleFastWith(&cond, 1, 12, 1e-5f, 0.5f);
    // dcX1 holds the last raw output. The gap of 0.5 equals the last argument passed to
    // settleFastWith.
    EXPECT_EQ(withSkip.dcX1, plain.dcX1 + 0.5f);
}

TEST(LstmModel, HalfWeightsRunTheBinary16CopyMadeAtPrepare)
{
    LstmModel<1, 16, 2, IsaTier::Baseline, false, true> half;
    PortableModel<1, 16, 2> rounded;
    LstmState a, b;
    auto w = makeWeights(1, 16, 2);
    loadLstmWeights(half, w, a);
    half.restoreState(a);
    loadLstmWeights(rounded, w, b);
    rounded.restoreState(b);
    // Rounding the float model's layer matrices through binary16 and back reproduces what the half
    // model runs, so the outputs must match bit for bit.
    for (auto* layerW : {&rounded.layer1.W, &rounded.layer2.W})
        for (float& v : *layerW)
            v = math::halfToFloat(math::floatToHalf(v));
    EXPECT_TRUE(half.layer1.halfW.empty());
    half.prepare(8, 48000.0);
    rounded.prepare(8, 48000.0);
    // prepare builds one half value for each float weight.
    EXPECT_EQ(half.layer1.halfW.size(), half.layer1.W.size());
    const auto frames = makeInputs(1, 16, 2, 8);
    std::vector<float> x(8), y(8);
    half.process(frames.data(), x.data(), 8);
    rounded.process(frames.data(), y.data(), 8);
    EXPECT_EQ(bitsOf(x), bitsOf(y));
}

TEST(LstmModel, SwitchingActivationsChangesOnlyTheLastBits)
{
    PortableModel<1, 24, 2> fast, precise;
    LstmState a, b;
    loadTestWeights(fast, a);
    loadTestWeights(precise, b);
    precise.setPreciseMath(true);
    const auto frames = makeInputs(1, 24, 2, 32);
    std::vector<float> x(32), y(32);
    fast.process(frames.data(), x.data(), 32);
    precise.process(frames.data(), y.data(), 32);
    // Over 32 frames the two activation sets stay within 1e-5 of each other. The bit check below
    // proves that setPreciseMath really switched the path.
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(x[i], y[i], 1e-5f);
    EXPECT_NE(bitsOf(x), bitsOf(y));
}

} // namespace
