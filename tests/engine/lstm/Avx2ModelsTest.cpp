// The AVX2+FMA models of every compiled shape and the flagged shapes: the
// portable kernels' bits where the tier has none of its own (hidden 10, 12,
// 20), the fused head, block splits that change no bit, fast outputs near a
// double-precision reference, settling onto the tier's own fixed point, NaN
// input per tier, runs of frames (pipelined layers, the head eight frames at a
// time) against the step-by-step scalar reference, and the binary16 and skip
// variants. Skipped without AVX2+FMA.

#include "FusedReference.h"
#include "LstmTestNetworks.h"

#include "engine/IsaTier.h"
#include "engine/lstm/PortableModels.h"
#include "engine/lstm/avx2/Avx2Models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using namespace keldane_neural;
using namespace keldane_neural::lstm;

// Skips the enclosing test when AVX2+FMA is unavailable. It is a bare if, so it must be the first
// statement.
#define ZR_REQUIRE_AVX2()                                                                                               \
    if (!isaTierSupported(IsaTier::Avx2))                                                                               \
    GTEST_SKIP() << "this processor has no AVX2+FMA"

// Models are compared as raw bits, so NaN, -0 and one-ulp differences all count.
std::vector<std::uint32_t> bits(const std::vector<float>& v)
{
    std::vector<std::uint32_t> out;
    for (float f : v)
        out.push_back(std::bit_cast<std::uint32_t>(f));
    return out;
}

std::uint32_t bits(float v)
{
    return std::bit_cast<std::uint32_t>(v);
}

template <int In, int H, int L>
struct Shape
{
    static constexpr int in = In;
    static constexpr int hidden = H;
    static constexpr int layers = L;
};

// For each compiled shape the macro produces ", std::tuple<Shape<In, H, L>> {}". tuple_cat over
// the empty tuple and these yields one tuple with one Shape per compiled shape, and decltype names
// its type.
#define ZR_SHAPE_TYPE(In, H, L) , std::tuple<Shape<In, H, L>> {}
using AllShapes = decltype(std::tuple_cat(std::tuple<> {} KN_LSTM_COMPILED_SHAPES(ZR_SHAPE_TYPE)));
#undef ZR_SHAPE_TYPE

template <class Tuple, class F>
void forEachShape(F&& f)
{
    // Calls f with a value of each Shape in turn, so the test body can read In, H and L as
    // constants.
    std::apply([&](auto... shape) { (f(shape), ...); }, Tuple {});
}

/// A model loaded from the deterministic test network of its shape.
template <class Model>
std::unique_ptr<Model> loaded(const std::vector<float>& weights)
{
    // loadLstmWeights fills the model and an initial state. Restoring that state makes every fresh
    // model start from the same point.
    auto model = std::make_unique<Model>();
    LstmState initial;
    loadLstmWeights(*model, weights, initial);
    model->restoreState(initial);
    return model;
}

template <int In, int H, int L>
std::vector<float> weightsOf()
{
    return lstmtest::makeWeights(In, H, L);
}

template <int In, int H, int L>
std::vector<float> framesOf(int n)
{
    return lstmtest::makeInputs(In, H, L, n);
}

template <class Model>
std::vector<float> run(Model& model, const std::vector<float>& frames, int block)
{
    // The frames are split into calls of at most block frames; for example, 37 frames with block 8
    // become 8, 8, 8, 8 and 5.
    const int n = static_cast<int>(frames.size()) / Model::kInputSize;
    std::vector<float> out(n);
    for (int start = 0; start < n; start += block)
        model.process(frames.data() + static_cast<std::size_t>(start) * Model::kInputSize, out.data() + start,
                      std::min(block, n - start));
    return out;
}

TEST(Avx2Models, HiddenSizesWithoutOwnKernelsStepExactlyLikeThePortableModels)
{
    ZR_REQUIRE_AVX2();
    forEachShape<AllShapes>([](auto shape) {
        constexpr int In = decltype(shape)::in, H = decltype(shape)::hidden, L = decltype(shape)::layers;
        // if constexpr drops the body for every other hidden size at compile time. For hidden 10,
        // 12 and 20, the saved h and c must match the portable model after every single step.
        if constexpr (H == 10 || H == 12 || H == 20)
        {
            for (const bool precise : {false, true})
            {
                SCOPED_TRACE(testing::Message() << "(" << In << ", " << H << ", " << L << ") precise " << precise);
                auto fused = loaded<Avx2Model<In, H, L>>(weightsOf<In, H, L>());
                auto portable = loaded<PortableModel<In, H, L>>(weightsOf<In, H, L>());
                fused->setPreciseMath(precise);
                portable->setPreciseMath(precise);
                const auto frames = framesOf<In, H, L>(24);
                float y[1];
                for (int i = 0; i < 24; ++i)
                {
                    fused->process(frames.data() + i * In, y, 1);
                    portable->process(frames.data() + i * In, y, 1);
                    const LstmState a = fused->saveState(), b = portable->saveState();
                    ASSERT_EQ(bits(a.h), bits(b.h)) << "step " << i;
                    ASSERT_EQ(bits(a.c), bits(b.c)) << "step " << i;
                }
            }
        }
    });
}

TEST(Avx2Models, OutputIsTheFusedHeadAndNoBlockSplitChangesABit)
{
    ZR_REQUIRE_AVX2();
    forEachShape<AllShapes>([](auto shape) {
        constexpr int In = decltype(shape)::in, H = decltype(shape)::hidden, L = decltype(shape)::layers;
        using Model = Avx2Model<In, H, L>;
        SCOPED_TRACE(testing::Message() << "(" << In << ", " << H << ", " << L << ")");
        const auto frames = framesOf<In, H, L>(37);
        for (const bool precise : {false, true})
        {
            auto whole = loaded<Model>(weightsOf<In, H, L>());
            whole->setPreciseMath(precise);
            whole->setDcBlockEnabled(false);
            const auto expected = run(*whole, frames, 37);

            // Dense head: one fused chain from the bias over the top layer's h.
            const LstmState s = whole->saveState();
            // Recomputes the head from the saved state: a fused chain from headBias over the top
            // layer's h, which starts at offset (L−1)·H. With the DC blocker off, the last output
            // must equal it exactly.
            float y = whole->headBias;
            for (int k = 0; k < H; ++k)
                y = std::fma(whole->head[k], s.h[static_cast<std::size_t>(L - 1) * H + k], y);
            EXPECT_EQ(bits(expected.back()), bits(y));

            // The block lengths fall below, at and across eight frames. Every split must reproduce
            // the outputs and the final cell state of the single 37-frame call.
            for (const int block : {1, 5, 8, 9, 16})
            {
                auto split = loaded<Model>(weightsOf<In, H, L>());
                split->setPreciseMath(precise);
                split->setDcBlockEnabled(false);
                EXPECT_EQ(bits(run(*split, frames, block)), bits(expected)) << "block " << block;
                EXPECT_EQ(bits(split->saveState().c), bits(s.c));
            }
        }
        // With the DC blocker the split is invisible too.
        auto a = loaded<Model>(weightsOf<In, H, L>());
        auto b = loaded<Model>(weightsOf<In, H, L>());
        a->prepare(64, 48000.0);
        b->prepare(64, 48000.0);
        EXPECT_EQ(bits(run(*a, frames, 37)), bits(run(*b, frames, 6)));
        EXPECT_EQ(bits(a->dcY1), bits(b->dcY1));
    });
}

TEST(Avx2Models, RunsOfFramesStepLikeTheScalarReference)
{
    ZR_REQUIRE_AVX2();
    // The two-layer models of hidden sizes 8..48 interleave their layers' steps
    // on the fast path, and every model sums its head eight frames at a time;
    // the reference steps layer by layer and frame by frame. Block lengths are
    // cycled over 100 frames (runs of one frame, odd lengths, several internal
    // runs per block); the block starting at or after frame 50 begins with a
    // reset, and blocks starting in frames 60..69 take the precise path.
    const std::vector<std::vector<int>> splits = {{100}, {1}, {7, 1, 33, 3}, {31, 2, 64}};
    forEachShape<AllShapes>([&](auto shape) {
        constexpr int In = decltype(shape)::in, H = decltype(shape)::hidden, L = decltype(shape)::layers;
        const auto frames = framesOf<In, H, L>(100);
        for (const auto& split : splits)
        {
            SCOPED_TRACE(testing::Message() << "(" << In << ", " << H << ", " << L << ") first block " << split[0]);
            auto fast = loaded<Avx2Model<In, H, L>>(weightsOf<In, H, L>());
            auto reference = loaded<LstmModel<In, H, L, lstmtest::kFusedReferenceTier>>(weightsOf<In, H, L>());
            fast->prepare(128, 96000.0);
            reference->prepare(128, 96000.0);
            std::vector<float> a(100), b(100);
            bool wasReset = false;
            for (int start = 0, k = 0; start < 100; ++k)
            {
                // Block lengths cycle through the split and are cut at frame 100. For example, {7,
                // 1, 33, 3} gives blocks starting at 0, 7, 8, 41, 44, 51, 52, 85, 88, 95 and 96.
                // The reset therefore comes before frame 51, and no block of this split starts in
                // 60..69.
                const int n = std::min(split[k % split.size()], 100 - start);
                if (start >= 50 && !wasReset)
                {
                    fast->reset();
                    reference->reset();
                    wasReset = true;
                }
                fast->setPreciseMath(start >= 60 && start < 70);
                reference->setPreciseMath(start >= 60 && start < 70);
                fast->process(frames.data() + start * In, a.data() + start, n);
                reference->process(frames.data() + start * In, b.data() + start, n);
                start += n;
            }
            EXPECT_EQ(bits(a), bits(b));
            const LstmState s = fast->saveState(), r = reference->saveState();
            EXPECT_EQ(bits(s.h), bits(r.h));
            EXPECT_EQ(bits(s.c), bits(r.c));
            // The gate sums left from the last frame must match as well as the outputs and states.
            EXPECT_EQ(bits(fast->layer1.gates), bits(reference->layer1.gates)) << "the last frame's sums";
            if constexpr (L == 2)
                EXPECT_EQ(bits(fast->layer2.gates), bits(reference->layer2.gates));
        }
    });
}

/// The same network in double precision with exact activations, DC blocker off.
template <class Model>
std::vector<double> doubleReference(const Model& m, const std::vector<float>& frames)
{
    // The network is rebuilt in double precision from the model's own weights and current state.
    // Column q·H + k of W is gate q of unit k, and the gates are read as input, forget, candidate
    // and output.
    constexpr int In = Model::kInputSize, H = Model::kHiddenSize, L = Model::kNumLayers;
    struct DLayer
    {
        int in;
        const AlignedWeights* W;
        const std::vector<float>* bias;
        std::vector<double> h, c;
    };
    const LstmState s = m.saveState();
    std::vector<DLayer> layers;
    layers.push_back({In, &m.layer1.W, &m.layer1.bias, {s.h.begin(), s.h.begin() + H}, {s.c.begin(), s.c.begin() + H}});
    if constexpr (L == 2)
        layers.push_back({H, &m.layer2.W, &m.layer2.bias, {s.h.begin() + H, s.h.end()}, {s.c.begin() + H, s.c.end()}});
    const auto sig = [](double v) { return 1.0 / (1.0 + std::exp(-v)); };
    std::vector<double> out;
    for (std::size_t i = 0; i < frames.size() / In; ++i)
    {
        std::vector<double> x(frames.begin() + i * In, frames.begin() + (i + 1) * In);
        for (DLayer& layer : layers)
        {
            std::vector<double> v = x;
            v.insert(v.end(), layer.h.begin(), layer.h.end());
            for (int k = 0; k < H; ++k)
            {
                double z[4];
                for (int q = 0; q < 4; ++q)
                {
                    z[q] = (*layer.bias)[q * H + k];
                    for (std::size_t r = 0; r < v.size(); ++r)
                        z[q] += v[r] * (*layer.W)[r * 4 * H + q * H + k];
                }
                layer.c[k] = sig(z[1]) * layer.c[k] + sig(z[0]) * std::tanh(z[2]);
                layer.h[k] = sig(z[3]) * std::tanh(layer.c[k]);
            }
            // The layer's new h feeds the next layer, and the top layer's h feeds the head.
            x = layer.h;
        }
        double y = m.headBias;
        for (int k = 0; k < H; ++k)
            y += m.head[k] * x[k];
        out.push_back(y);
    }
    return out;
}

TEST(Avx2Models, FastOutputsFollowTheDoublePrecisionNetwork)
{
    ZR_REQUIRE_AVX2();
    forEachShape<AllShapes>([](auto shape) {
        constexpr int In = decltype(shape)::in, H = decltype(shape)::hidden, L = decltype(shape)::layers;
        auto model = loaded<Avx2Model<In, H, L>>(weightsOf<In, H, L>());
        model->setDcBlockEnabled(false);
        const auto frames = framesOf<In, H, L>(64);
        const auto reference = doubleReference(*model, frames);
        // Over 64 frames with the DC blocker off, the largest absolute gap from the
        // double-precision network must stay under 2e-5.
        const auto out = run(*model, frames, 64);
        double worst = 0.0;
        for (std::size_t i = 0; i < out.size(); ++i)
            worst = std::max(worst, std::fabs(out[i] - reference[i]));
        EXPECT_LT(worst, 2e-5) << "(" << In << ", " << H << ", " << L << ")";
    });
}

TEST(Avx2Models, SettlesOntoAFixedPointOfItsOwnStep)
{
    ZR_REQUIRE_AVX2();
    forEachShape<AllShapes>([](auto shape) {
        constexpr int In = decltype(shape)::in, H = decltype(shape)::hidden, L = decltype(shape)::layers;
        SCOPED_TRACE(testing::Message() << "(" << In << ", " << H << ", " << L << ")");
        for (const bool precise : {false, true})
        {
            auto model = loaded<Avx2Model<In, H, L>>(weightsOf<In, H, L>());
            auto portable = loaded<PortableModel<In, H, L>>(weightsOf<In, H, L>());
            // The AVX2 and portable models settle onto fixed points of their own steps, so their
            // states are compared only to within 1e-4.
            const float cond[1] = {0.25f};
            model->prepare(64, 96000.0);
            portable->prepare(64, 96000.0);
            model->setPreciseMath(precise);
            portable->setPreciseMath(precise);
            model->settleFastWith(cond, 1, 12, 1e-5f, 0.0f);
            portable->settleFastWith(cond, 1, 12, 1e-5f, 0.0f);
            const LstmState settled = model->saveState(), other = portable->saveState();
            for (std::size_t k = 0; k < settled.h.size(); ++k)
            {
                EXPECT_NEAR(settled.h[k], other.h[k], 1e-4);
                EXPECT_NEAR(settled.c[k], other.c[k], 1e-4);
            }
            // One more step on the settling frame moves nothing beyond the tolerance.
            float frame[In] = {0.0f};
            if constexpr (In == 2)
                frame[1] = 0.25f;
            model->setDcBlockEnabled(false);
            float y[1];
            model->process(frame, y, 1);
            const LstmState stepped = model->saveState();
            for (std::size_t k = 0; k < settled.h.size(); ++k)
                EXPECT_NEAR(stepped.h[k], settled.h[k], 2e-5);
            // Settling leaves dcX1 at the steady raw output. With the blocker off, the next output
            // must lie within 1e-4 of it.
            EXPECT_NEAR(y[0], settled.dcX1, 1e-4) << "the steady output is not the next output";
        }
    });
}

TEST(Avx2Models, NanInputPerTier)
{
    ZR_REQUIRE_AVX2();
    // portable fast: NaN propagates; AVX2 fast: the clamped activations give a
    // zero state and the next finite frame runs normally; precise: NaN on both.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto weights = weightsOf<1, 24, 2>();
    struct Row
    {
        bool avx2;
        bool precise;
        bool zeroState; // otherwise NaN state
    };
    for (const Row& row : {Row {false, false, false}, Row {true, false, true}, Row {false, true, false},
                           Row {true, true, false}})
    {
        SCOPED_TRACE(testing::Message() << (row.avx2 ? "avx2" : "portable") << " precise " << row.precise);
        std::unique_ptr<Avx2Model<1, 24, 2>> fused;
        std::unique_ptr<PortableModel<1, 24, 2>> portable;
        LstmState after;
        float y[2];
        // A NaN frame is followed by a finite one. The state is captured after the NaN frame, and
        // the second output is finite only when that state was zeroed.
        const float frames[2] = {nan, 0.5f};
        if (row.avx2)
        {
            fused = loaded<Avx2Model<1, 24, 2>>(weights);
            fused->setPreciseMath(row.precise);
            fused->setDcBlockEnabled(false);
            fused->process(frames, y, 1);
            after = fused->saveState();
            fused->process(frames + 1, y + 1, 1);
        }
        else
        {
            portable = loaded<PortableModel<1, 24, 2>>(weights);
            portable->setPreciseMath(row.precise);
            portable->setDcBlockEnabled(false);
            portable->process(frames, y, 1);
            after = portable->saveState();
            portable->process(frames + 1, y + 1, 1);
        }
        // Only the first 24 entries are checked, which are layer 1's units.
        for (std::size_t k = 0; k < 24; ++k) // layer 1
        {
            if (row.zeroState)
            {
                EXPECT_EQ(std::fabs(after.h[k]), 0.0f);
                EXPECT_EQ(std::fabs(after.c[k]), 0.0f);
            }
            else
                EXPECT_TRUE(std::isnan(after.h[k]));
        }
        EXPECT_EQ(std::isfinite(y[1]), row.zeroState);
    }
}

// ---- flagged shapes ------------------------------------------------------------------

template <class Half, class Float>
void expectHalfModelMatchesFloat(const std::vector<float>& weights)
{
    // The binary16 model and the float model load the same weights and run 40 frames in blocks of
    // 16 (16, 16, 8), then settle. The outputs, the states and dcX1 must match bit for bit on both
    // the fast and the precise path.
    constexpr int In = Float::kInputSize;
    auto half = loaded<Half>(weights);
    auto plain = loaded<Float>(weights);
    const auto frames = lstmtest::makeInputs(In, Float::kHiddenSize, Float::kNumLayers, 40);
    for (const bool precise : {false, true})
    {
        SCOPED_TRACE(testing::Message() << "H " << Float::kHiddenSize << " precise " << precise);
        half->prepare(16, 48000.0);
        plain->prepare(16, 48000.0);
        half->setPreciseMath(precise);
        plain->setPreciseMath(precise);
        EXPECT_EQ(bits(run(*half, frames, 16)), bits(run(*plain, frames, 16)));
        const float cond[1] = {-0.5f};
        half->settleFastWith(cond, 1, 12, 1e-5f, 0.125f);
        plain->settleFastWith(cond, 1, 12, 1e-5f, 0.125f);
        const LstmState a = half->saveState(), b = plain->saveState();
        EXPECT_EQ(bits(a.h), bits(b.h));
        EXPECT_EQ(bits(a.c), bits(b.c));
        EXPECT_EQ(bits(a.dcX1), bits(b.dcX1));
    }
}

TEST(Avx2FlaggedModels, HalfWeightsGiveTheFloatModelsBitsOnRepresentableWeights)
{
    ZR_REQUIRE_AVX2();
    // The test networks' weights are multiples of 2^-10 below 1: exact in binary16.
    expectHalfModelMatchesFloat<LstmModel<1, 16, 1, IsaTier::Avx2, false, true>, Avx2Model<1, 16, 1>>(
        weightsOf<1, 16, 1>());
    expectHalfModelMatchesFloat<LstmModel<1, 24, 1, IsaTier::Avx2, false, true>, Avx2Model<1, 24, 1>>(
        weightsOf<1, 24, 1>());
    expectHalfModelMatchesFloat<LstmModel<1, 8, 2, IsaTier::Avx2, false, true>, Avx2Model<1, 8, 2>>(
        weightsOf<1, 8, 2>());
    // The skip shape is compared with the skip model that has float weights, not with the plain
    // one, so only the weight format differs between the two.
    expectHalfModelMatchesFloat<LstmModel<2, 48, 1, IsaTier::Avx2, true, true>,
                                LstmModel<2, 48, 1, IsaTier::Avx2, true, false>>(weightsOf<2, 48, 1>());
}

TEST(Avx2FlaggedModels, HalfWeightsReadTheCopyMadeAtPrepare)
{
    ZR_REQUIRE_AVX2();
    auto weights = weightsOf<1, 16, 1>();
    weights[5] = 1.0f + 1.0f / 2048.0f; // rounds to 1 in binary16 (a tie, to even)
    auto half = loaded<LstmModel<1, 16, 1, IsaTier::Avx2, false, true>>(weights);
    // The float model gets the value the binary16 model ends up with, so equal outputs show that
    // the weight was rounded to binary16.
    weights[5] = 1.0f;
    auto plain = loaded<Avx2Model<1, 16, 1>>(weights);
    plain->prepare(8, 48000.0);
    half->prepare(8, 48000.0);
    const LstmState initial = half->saveState();
    const auto frames = lstmtest::makeInputs(1, 16, 1, 8);
    const auto expected = run(*plain, frames, 8);
    EXPECT_EQ(bits(run(*half, frames, 8)), bits(expected));
    // A weight changed after prepare has no effect until the next prepare.
    half->layer1.W.assign(half->layer1.W.size(), 0.0f);
    half->restoreState(initial);
    EXPECT_EQ(bits(run(*half, frames, 8)), bits(expected));
}

TEST(Avx2FlaggedModels, SkipAddsTheAudioInputBeforeTheDcBlocker)
{
    ZR_REQUIRE_AVX2();
    const auto weights = weightsOf<2, 48, 1>();
    auto skip = loaded<LstmModel<2, 48, 1, IsaTier::Avx2, true, false>>(weights);
    auto plain = loaded<Avx2Model<2, 48, 1>>(weights);
    skip->setDcBlockEnabled(false);
    plain->setDcBlockEnabled(false);
    const auto frames = lstmtest::makeInputs(2, 48, 1, 20);
    const auto withSkip = run(*skip, frames, 20);
    const auto without = run(*plain, frames, 20);
    for (std::size_t i = 0; i < without.size(); ++i)
        EXPECT_EQ(bits(withSkip[i]), bits(without[i] + frames[2 * i]));

    // Settled at input level x: the steady raw output includes the skip term.
    skip->prepare(16, 48000.0);
    plain->prepare(16, 48000.0);
    const float cond[1] = {0.25f};
    skip->settleFastWith(cond, 1, 12, 1e-5f, 0.5f);
    plain->settleFastWith(cond, 1, 12, 1e-5f, 0.5f);
    // Settled at input level 0.5, the steady raw output differs by exactly that 0.5, while the
    // hidden state is the same as the plain model's.
    EXPECT_EQ(bits(skip->dcX1), bits(plain->dcX1 + 0.5f));
    EXPECT_EQ(bits(skip->saveState().h), bits(plain->saveState().h));
}

} // namespace
