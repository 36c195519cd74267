/*
 * Runs every compiled shape of one tier through the same battery of engine-level checks. The Shape
 * parameter fixes the dimensions and tier, and the fixture builds fresh backends from one
 * generated weight set: compiled() for the shape's own model, dynamic() for the runtime-sized
 * model, and loaded() for any fixed model. withReference picks, per tier and math mode, which of
 * these the compiled model must reproduce bit for bit. run feeds interleaved frames through
 * LstmBackend::process in blocks, and the registered tests compare outputs and saved states across
 * models, block sizes and settle paths.
 */
#pragma once
// Every compiled shape of one tier, one typed suite: the factory builds the
// detected tier's model, the weight count is exact, outputs, states and
// settled states match the committed float32 reference wherever the tier
// promises the portable bits (sameBitsAsPortable), and match bit for bit, in
// both modes, the model the tier must equal: the runtime-sized model where it
// promises the portable bits, else the scalar statement of its own arithmetic
// (the Pade reference for the AVX tier's fast path, the fused reference for
// the AVX2 tier); any block split gives the same bits, and a state of another
// shape is refused without a trace. CompiledShapes*Test.cpp instantiate it
// for the shapes of each hidden-size group and each tier.

#include "FusedReference.h"
#include "LstmTestNetworks.h"
#include "PadeReference.h"
#include "TierSupport.h"

#include "engine/BackendImpl.h"
#include "engine/DynamicLstmModel.h"
#include "engine/LstmEngine.h"
#include "engine/lstm/PortableModels.h"
#include "engine/lstm/avx/AvxModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace lstmtest {

using namespace keldane_neural;
using namespace keldane_neural::lstm;

// Bundles one compiled shape's dimensions and tier. Its Model has neither the in-model skip nor
// binary16 weights.
template <int In, int H, int L, IsaTier T = IsaTier::Baseline>
struct Shape
{
    static constexpr int in = In;
    static constexpr int hidden = H;
    static constexpr int layers = L;
    static constexpr IsaTier tier = T;
    using Model = LstmModel<In, H, L, T, false, false>;
};


template <class S>
class CompiledShapeTest : public ::testing::Test
{
protected:
    static constexpr int In = S::in;
    static constexpr int H = S::hidden;
    static constexpr int L = S::layers;
    static constexpr IsaTier kTier = S::tier;
    // Every run uses 48 frames, so block sizes 48, 16, 13, 7, 5 and 1 split it differently.
    static constexpr int kFrames = 48;

    void SetUp() override
    {
        // Skips on processors that cannot run this tier, before any backend is built.
        if (!tierRunsHere(kTier))
            GTEST_SKIP() << "this processor lacks tier " << static_cast<int>(kTier);
    }

    // Each test instance builds its own weights and header info, so backends made within one test
    // share identical parameters.
    std::vector<float> weights = makeWeights(In, H, L);
    LstmNamInfo info = makeInfo(In, H, L);

    std::unique_ptr<BackendImpl<typename S::Model>> compiled() { return loaded<typename S::Model>(); }

    std::unique_ptr<BackendImpl<DynamicLstmModel>> dynamic()
    {
        // The factory returns an owning base pointer. Releasing it and rewrapping it after a
        // downcast keeps one owner while exposing the concrete backend type.
        auto backend = makeLoadedBackend<DynamicLstmModel>(info, weights, In, H, L, false);
        return std::unique_ptr<BackendImpl<DynamicLstmModel>>(
            static_cast<BackendImpl<DynamicLstmModel>*>(backend.release()));
    }

    /// Calls f with a fresh backend of the model this tier's model must equal
    /// bit for bit in the given mode, and names it.
    template <class F>
    void withReference(bool precise, F&& f)
    {
        // The portable-bits promise is checked first. The constexpr branches are compiled only for
        // their own tier, so a tier without a reference fails at run time here.
        if (sameBitsAsPortable(kTier, H, precise))
        {
            SCOPED_TRACE("against the runtime-sized model");
            f(*dynamic());
        }
        else if constexpr (kTier == IsaTier::Avx)
        {
            SCOPED_TRACE("against the Pade reference");
            f(*loaded<LstmModel<In, H, L, kPadeReferenceTier>>());
        }
        else if constexpr (kTier == IsaTier::Avx2)
        {
            SCOPED_TRACE("against the fused reference");
            f(*loaded<LstmModel<In, H, L, kFusedReferenceTier>>());
        }
        else
            FAIL() << "no reference model for tier " << static_cast<int>(kTier);
    }

    template <class Model>
    std::unique_ptr<BackendImpl<Model>> loaded()
    {
        // Same release-and-downcast ownership transfer as dynamic(), for any fixed model type.
        auto backend = makeLoadedBackend<Model>(info, weights);
        return std::unique_ptr<BackendImpl<Model>>(static_cast<BackendImpl<Model>*>(backend.release()));
    }

    /// Runs interleaved frames through a backend in blocks of `block`.
    static std::vector<float> run(LstmBackend& backend, const std::vector<float>& frames, int block)
    {
        // Frames are interleaved In floats apiece, e.g. 96 floats for In = 2 give n = 48. Audio is
        // channel 0; with one input the conditioning buffer stays all zeros but is still passed as
        // one channel.
        const int n = static_cast<int>(frames.size()) / In;
        std::vector<float> audio(n), cond(n), out(n);
        for (int i = 0; i < n; ++i)
        {
            audio[i] = frames[static_cast<std::size_t>(i) * In];
            if (In == 2)
                cond[i] = frames[static_cast<std::size_t>(i) * In + 1];
        }
        const float* condPtr = cond.data();
        // The last block may be short: block 5 over 48 frames gives nine blocks of 5 and one of 3.
        for (int start = 0; start < n; start += block)
        {
            const float* channels[1] = {condPtr + start};
            backend.process(audio.data() + start, channels, 1, out.data() + start, std::min(block, n - start));
        }
        return out;
    }
};

TYPED_TEST_SUITE_P(CompiledShapeTest);

inline const auto& referenceVectors()
{
    // Read once per process from the test-data directory given at compile time, then shared by
    // every instantiation.
    static const auto all = readReferenceVectors(std::string(ZR_LSTM_TEST_DATA) + "/vectors.txt");
    return all;
}

TYPED_TEST_P(CompiledShapeTest, FactoryBuildsTheDetectedTiersModel)
{
    auto engine = LstmEngine::loadFromWeights(this->info, this->weights);
    ASSERT_TRUE(engine.has_value());
    EXPECT_TRUE(engine->compiledShape());
    EXPECT_EQ(engine->tier(), factoryTierFor(this->In, this->H, this->L));
    EXPECT_EQ(engine->inChannels(), this->In);
    EXPECT_EQ(engine->hiddenSize(), this->H);
    EXPECT_EQ(engine->numLayers(), this->L);
    EXPECT_EQ(this->compiled()->tier(), this->kTier);

    // The initial state stored with the weights arrives exactly, DC fields 0.
    const LstmState state = engine->saveState();
    // The checked indices place the first layer's initial h and c in the 2H floats just before the
    // last H + 1 entries of a one-layer weight count. The test reads h[0] and c[H - 1] there.
    const std::size_t layerBlock = weightCount(this->In, this->H, 1) - this->H - 1;
    EXPECT_EQ(state.h[0], this->weights[layerBlock - 2 * this->H]);
    EXPECT_EQ(state.c[this->H - 1], this->weights[layerBlock - 1]);
    EXPECT_EQ(state.dcCoeff, 0.0f);
}

TYPED_TEST_P(CompiledShapeTest, WeightCountIsExact)
{
    // One float fewer or one more must be refused; only the exact count loads.
    auto shorter = this->weights;
    shorter.pop_back();
    auto longer = this->weights;
    longer.push_back(0.0f);
    EXPECT_FALSE(LstmEngine::loadFromWeights(this->info, shorter).has_value());
    EXPECT_FALSE(LstmEngine::loadFromWeights(this->info, longer).has_value());
    EXPECT_TRUE(LstmEngine::loadFromWeights(this->info, this->weights).has_value());
}

TYPED_TEST_P(CompiledShapeTest, MatchesTheFloat32Reference)
{
    if (!sameBitsAsPortable(this->kTier, this->H, false))
        GTEST_SKIP() << "the fast path of this tier has its own activations";
    // Records are keyed by (In, H, L) and hold bit patterns for the output, h and c after the run,
    // and for the settled h, c and dcX1.
    const auto found = referenceVectors().find({this->In, this->H, this->L});
    ASSERT_NE(found, referenceVectors().end()) << "missing from reference/vectors.txt";
    const ReferenceRecord& ref = found->second;

    auto backend = this->compiled();
    backend->prepare(16, 96000.0);
    const auto frames = makeInputs(this->In, this->H, this->L, this->kFrames);
    EXPECT_EQ(bitsOf(this->run(*backend, frames, 16)), ref.at("out"));
    const LstmState afterRun = backend->saveState();
    EXPECT_EQ(bitsOf(afterRun.h), ref.at("h"));
    EXPECT_EQ(bitsOf(afterRun.c), ref.at("c"));

    // Steady state at audio 0 with every conditioning value 0.25.
    auto settling = this->compiled();
    settling->prepare(16, 96000.0);
    const float cond = 0.25f;
    // Passes In - 1 conditioning channels, so zero for one-input shapes.
    settling->settleFast(&cond, this->In - 1, 0.0f);
    const LstmState settled = settling->saveState();
    EXPECT_EQ(bitsOf(settled.h), ref.at("sh"));
    EXPECT_EQ(bitsOf(settled.c), ref.at("sc"));
    EXPECT_EQ(std::vector<std::uint32_t> {bitsOf(settled.dcX1)}, ref.at("sdc"));
    EXPECT_EQ(settled.dcY1, 0.0f);
}

TYPED_TEST_P(CompiledShapeTest, MatchesItsReferenceModelBitForBit)
{
    const auto frames = makeInputs(this->In, this->H, this->L, this->kFrames);
    struct Case
    {
        bool precise;
        bool dcBlock;
        int block;
    };
    // The cases cross both math modes with the blocker on and off. The compiled model runs in
    // blocks of 48, 7 or 5 while the reference always runs in blocks of 48, so block splitting is
    // checked across models too.
    for (const Case& k : {Case {false, true, 48}, Case {true, true, 7}, Case {false, false, 5}, Case {true, false, 48}})
    {
        SCOPED_TRACE(testing::Message() << "precise " << k.precise << " dc " << k.dcBlock << " block " << k.block);
        auto a = this->compiled();
        this->withReference(k.precise, [&](auto& b) {
            for (LstmBackend* m : {static_cast<LstmBackend*>(a.get()), static_cast<LstmBackend*>(&b)})
            {
                m->prepare(48, 48000.0);
                m->setPreciseMath(k.precise);
                m->setDcBlockEnabled(k.dcBlock);
            }
            EXPECT_EQ(bitsOf(this->run(*a, frames, k.block)), bitsOf(this->run(b, frames, 48)));
            const LstmState sa = a->saveState(), sb = b.saveState();
            EXPECT_EQ(bitsOf(sa.h), bitsOf(sb.h));
            EXPECT_EQ(bitsOf(sa.c), bitsOf(sb.c));
            EXPECT_EQ(bitsOf(sa.dcX1), bitsOf(sb.dcX1));
            EXPECT_EQ(bitsOf(sa.dcY1), bitsOf(sb.dcY1));
        });
    }
}

TYPED_TEST_P(CompiledShapeTest, SettlesLikeItsReferenceModel)
{
    // maxIter 12: the full solve; 1: the full solve fails on the zero state
    // and the reduced solve gets 4 iterations; 0: both fail and the model
    // settles in time for half a second.
    const float cond[2] = {-0.375f, 0.5f};
    for (const int maxIter : {12, 1, 0})
        for (const bool precise : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "maxIter " << maxIter << " precise " << precise);
            auto a = this->compiled();
            this->withReference(precise, [&](auto& b) {
                // The small block size and low sample rate are identical on both sides; only
                // maxIter and the mode vary between cases.
                a->prepare(256, 2000.0);
                b.prepare(256, 2000.0);
                a->setPreciseMath(precise);
                b.setPreciseMath(precise);
                a->model.settleFastWith(cond, 2, maxIter, 1e-5f, 0.125f);
                b.model.settleFastWith(cond, 2, maxIter, 1e-5f, 0.125f);
                const LstmState sa = a->saveState(), sb = b.saveState();
                EXPECT_EQ(bitsOf(sa.h), bitsOf(sb.h));
                EXPECT_EQ(bitsOf(sa.c), bitsOf(sb.c));
                EXPECT_EQ(bitsOf(sa.dcX1), bitsOf(sb.dcX1));
                EXPECT_EQ(bitsOf(sa.dcY1), bitsOf(sb.dcY1));
            });
        }
}

TYPED_TEST_P(CompiledShapeTest, RestoreStateRefusesOtherShapesAndChangesNothing)
{
    auto backend = this->compiled();
    backend->prepare(48, 96000.0);
    const auto frames = makeInputs(this->In, this->H, this->L, this->kFrames);
    this->run(*backend, frames, 48);
    const LstmState before = backend->saveState();

    // A well-formed state has H * L values each in h and c. Each lambda below breaks exactly one
    // field of that state.
    const std::size_t count = static_cast<std::size_t>(this->H) * this->L;
    auto bad = [&](auto change) {
        LstmState s;
        s.hiddenSize = this->H;
        s.numLayers = this->L;
        s.h.assign(count, 0.5f);
        s.c.assign(count, 0.5f);
        s.dcCoeff = 0.25f;
        change(s);
        return s;
    };
    const LstmState cases[] = {
        bad([&](LstmState& s) { s.hiddenSize = this->H + 1; }),
        bad([&](LstmState& s) { s.numLayers = 3 - this->L; }),
        bad([&](LstmState& s) { s.h.pop_back(); }),
        bad([&](LstmState& s) { s.c.pop_back(); }),
        bad([&](LstmState& s) { s.c.push_back(0.0f); }),
    };
    for (const LstmState& s : cases)
    {
        // A refused state must leave h, c and the blocker fields exactly as saved before.
        EXPECT_FALSE(backend->restoreState(s));
        const LstmState after = backend->saveState();
        EXPECT_EQ(bitsOf(after.h), bitsOf(before.h));
        EXPECT_EQ(bitsOf(after.c), bitsOf(before.c));
        EXPECT_EQ(after.dcCoeff, before.dcCoeff);
        EXPECT_EQ(after.dcX1, before.dcX1);
    }

    // A good state round-trips, and the same block from it gives the same bits.
    ASSERT_TRUE(backend->restoreState(before));
    const auto first = this->run(*backend, frames, 48);
    ASSERT_TRUE(backend->restoreState(before));
    EXPECT_EQ(bitsOf(this->run(*backend, frames, 13)), bitsOf(first));
}

TYPED_TEST_P(CompiledShapeTest, AnyBlockSplitGivesTheSameBits)
{
    const auto frames = makeInputs(this->In, this->H, this->L, this->kFrames);
    for (const bool precise : {false, true})
    {
        SCOPED_TRACE(testing::Message() << "precise " << precise);
        std::vector<std::uint32_t> whole;
        // The first split, 48, sets the expected bits and the others must equal them, each on a
        // fresh backend.
        for (const int block : {48, 1, 5, 16})
        {
            auto backend = this->compiled();
            backend->prepare(48, 96000.0);
            backend->setPreciseMath(precise);
            const auto bits = bitsOf(this->run(*backend, frames, block));
            if (whole.empty())
                whole = bits;
            EXPECT_EQ(bits, whole) << "block " << block;
        }
    }
}

// Every TYPED_TEST_P above must be listed here, or instantiation of the suite fails.
REGISTER_TYPED_TEST_SUITE_P(CompiledShapeTest,
                            FactoryBuildsTheDetectedTiersModel,
                            AnyBlockSplitGivesTheSameBits,
                            WeightCountIsExact,
                            MatchesTheFloat32Reference,
                            MatchesItsReferenceModelBitForBit,
                            SettlesLikeItsReferenceModel,
                            RestoreStateRefusesOtherShapesAndChangesNothing);

} // namespace lstmtest
