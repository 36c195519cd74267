// BackendImpl against a recording model: frame building, skip, settling
// constants, buffer sizing, chunking of over-long blocks, shape queries.

#include "TestNetworks.h"

#include "engine/BackendImpl.h"
#include "engine/DynamicLstmModel.h"
#include "engine/lstm/PortableModels.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace enginetest;
using keldane_neural::IsaTier;
using keldane_neural::lstm::BackendImpl;
using keldane_neural::lstm::DynamicLstmModel;

// Output of frame f: 1 * f[0] + 10 * f[1] + 100 * f[2] ...; records every call.
template <int In>
struct RecordingModel
{
    // Fixed shape constants, which the adaptor's queries report; QueriesAndSwitches checks that
    // they come through.
    static constexpr int kInputSize = In;
    static constexpr int kHiddenSize = 4;
    static constexpr int kNumLayers = 2;
    static constexpr IsaTier kTier = IsaTier::Avx;

    // Only the block size is recorded; the rate is ignored.
    void prepare(int block, double) { maxBlock = block; }
    // Each frame element is weighted by a power of ten, so frame {1, 3} gives 1 + 30 = 31 and each
    // input's position shows in the result; every frame value is also appended to seen in order.
    void process(const float* frames, float* out, int n) noexcept
    {
        calls.push_back(n);
        for (int i = 0; i < n; ++i)
        {
            float y = 0.0f, scale = 1.0f;
            for (int j = 0; j < In; ++j, scale *= 10.0f)
            {
                seen.push_back(frames[i * In + j]);
                y += scale * frames[i * In + j];
            }
            out[i] = y;
        }
    }
    // Both settle hooks store their arguments so tests can check what the adaptor passed on; the
    // conditioning pointer is dropped.
    void settleWith(const float*, int nCond, int n, float x) { settled = { nCond, n, x }; }
    void settleFastWith(const float*, int, int maxIter, float tol, float x) { fast = { maxIter, tol, x }; }
    LstmState saveState() const { return {}; }
    bool restoreState(const LstmState&) noexcept { return true; }
    void setDcBlockEnabled(bool on) noexcept { dc = on; }
    void setPreciseMath(bool on) noexcept { precise = on; }

    int maxBlock = 0;
    bool dc = true, precise = false;
    std::vector<int> calls;
    std::vector<float> seen;
    // nCond -1 and x -1 mark a settle that never happened.
    struct { int nCond = -1, n = 0; float x = -1.0f; } settled;
    struct { int maxIter = 0; float tol = 0.0f, x = -1.0f; } fast;
};

TEST(BackendImpl, SingleInputSkipAddsTheInputAsItStoodEvenInPlace)
{
    // With one input the model's output equals its input, so the skip gives out = x + x; in place
    // this only yields {2, 4, 6, 8} if the adaptor keeps the input from before the model writes
    // the buffer.
    BackendImpl<RecordingModel<1>> backend;
    backend.skip = true;
    backend.prepare(8, 48000.0);
    std::vector<float> buf = { 1, 2, 3, 4 };
    backend.process(buf.data(), nullptr, 0, buf.data(), 4);
    EXPECT_EQ(buf, (std::vector<float> { 2, 4, 6, 8 }));
}

TEST(BackendImpl, MissingConditioningReadsZero)
{
    const float in[2] = { 1.0f, 2.0f };
    const float cond0[2] = { 3.0f, 4.0f };
    const float cond1[2] = { 5.0f, 6.0f };
    const float cond2[2] = { 7.0f, 8.0f };
    const float* none[1] = { nullptr };
    const float* three[3] = { cond0, cond1, cond2 };
    struct Row
    {
        const float* const* cond;
        int nCond;
        std::vector<float> expected;
        const char* what;
    };
    // Each frame is {audio, conditioning}; a null array, a zero count or a null channel leave the
    // second slot 0, and channels beyond the network's inputs are never read.
    const Row rows[] = {
        { nullptr, 1, { 1, 0, 2, 0 }, "null array" },
        { three, 0, { 1, 0, 2, 0 }, "nCond 0" },
        { none, 1, { 1, 0, 2, 0 }, "null channel" },
        { three, 3, { 1, 3, 2, 4 }, "only cond[0] for two inputs" },
    };
    for (const Row& row : rows)
    {
        BackendImpl<RecordingModel<2>> backend;
        backend.prepare(4, 48000.0);
        float out[2];
        backend.process(in, row.cond, row.nCond, out, 2);
        EXPECT_EQ(backend.model.seen, row.expected) << row.what;
    }

    // Three inputs, one channel supplied: the third reads 0.
    BackendImpl<RecordingModel<3>> wide;
    wide.prepare(4, 48000.0);
    float out[2];
    // Expected frames are {1, 3, 0} and {2, 4, 0}: audio, the one supplied channel, then zero.
    wide.process(in, three, 1, out, 2);
    EXPECT_EQ(wide.model.seen, (std::vector<float> { 1, 3, 0, 2, 4, 0 }));
}

TEST(BackendImpl, SkipWithConditioningUsesTheRawAudioSample)
{
    BackendImpl<RecordingModel<2>> backend;
    backend.skip = true;
    backend.prepare(4, 48000.0);
    std::vector<float> buf = { 1, 2 };
    const float cond[2] = { 3, 4 };
    const float* channels[1] = { cond };
    // Frame {1, 3} makes 1 + 30 = 31 and adding the raw audio 1 gives 32; frame {2, 4} gives 42 +
    // 2 = 44, so the skip adds the audio sample alone, not the whole frame.
    backend.process(buf.data(), channels, 1, buf.data(), 2);
    EXPECT_EQ(buf, (std::vector<float> { 1 + 31, 2 + 42 }));
}

TEST(BackendImpl, SettlingConstantsReachTheModel)
{
    BackendImpl<RecordingModel<2>> backend;
    const float cond[1] = { 0.25f };
    // The start value is compared bit for bit with +0.0, so a -0.0 would fail.
    backend.settle(cond, 1, 77);
    EXPECT_EQ(backend.model.settled.nCond, 1);
    EXPECT_EQ(backend.model.settled.n, 77);
    EXPECT_EQ(bitsOf(backend.model.settled.x), bitsOf(0.0f));
    // settleFast fixes twelve iterations and a 1e-5 tolerance and forwards the caller's value.
    backend.settleFast(cond, 1, 0.5f);
    EXPECT_EQ(backend.model.fast.maxIter, 12);
    EXPECT_EQ(backend.model.fast.tol, 1e-5f);
    EXPECT_EQ(backend.model.fast.x, 0.5f);
}

TEST(BackendImpl, BufferFollowsInputsSkipAndTheLatestPrepare)
{
    BackendImpl<RecordingModel<2>> two;
    // Two inputs need an interleaved frame buffer of inputs times block, sized by the latest
    // prepare: 2 * 64 = 128, not 2 * 256.
    two.prepare(256, 48000.0);
    two.prepare(64, 48000.0);
    EXPECT_EQ(two.buffer.size(), 128u);

    BackendImpl<RecordingModel<1>> plain;
    // One input without the skip keeps no buffer at all.
    plain.prepare(256, 48000.0);
    EXPECT_TRUE(plain.buffer.empty());

    BackendImpl<RecordingModel<1>> skipping;
    skipping.skip = true;
    // With the skip even a single input needs a copy of the block, so the buffer is block sized.
    skipping.prepare(32, 48000.0);
    EXPECT_EQ(skipping.buffer.size(), 32u);
}

TEST(BackendImpl, EmptyBlockCallsNothing)
{
    BackendImpl<RecordingModel<2>> backend;
    backend.prepare(8, 48000.0);
    float out[1] = { 42.0f };
    // Zero and negative counts must return before the model is called and leave out untouched.
    backend.process(out, nullptr, 0, out, 0);
    backend.process(out, nullptr, 0, out, -3);
    EXPECT_TRUE(backend.model.calls.empty());
    EXPECT_EQ(out[0], 42.0f);
}

TEST(BackendImpl, OverlongBlockRunsInPreparedChunks)
{
    BackendImpl<RecordingModel<2>> backend;
    backend.skip = true;
    // Prepared for 4, a 10-sample block is handed to the model as 4, 4 and 2 so the buffer is
    // never overrun.
    backend.prepare(4, 48000.0);
    std::vector<float> in(10), cond(10), out(10);
    for (int i = 0; i < 10; ++i)
    {
        in[static_cast<std::size_t>(i)] = static_cast<float>(i);
        cond[static_cast<std::size_t>(i)] = static_cast<float>(i + 100);
    }
    const float* channels[1] = { cond.data() };
    backend.process(in.data(), channels, 1, out.data(), 10);
    EXPECT_EQ(backend.model.calls, (std::vector<int> { 4, 4, 2 }));
    // Sample i: the model gives i + 10 * (i + 100) and the skip adds i; for i = 3 that is 6 + 1030
    // = 1036.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[static_cast<std::size_t>(i)], 2.0f * i + 10.0f * (i + 100)) << i;
}

TEST(BackendImpl, OverlongBlockGivesTheSameBitsAsPreparedBlocks)
{
    const auto info = shape(2, 9, 2, true);
    const auto weights = makeWeights(2, 9, 2, 21);
    auto a = keldane_neural::lstm::makeLoadedBackend<DynamicLstmModel>(info, weights, 2, 9, 2, false);
    auto b = keldane_neural::lstm::makeLoadedBackend<DynamicLstmModel>(info, weights, 2, 9, 2, false);
    // a runs the 100 samples in chunks of 16 and b in one go; the recurrent state has to carry
    // across chunk borders for every output to match bit for bit.
    a->prepare(16, 48000.0);
    b->prepare(100, 48000.0);
    const auto in = makeFrames(1, 100, 22);
    const auto cond = makeFrames(1, 100, 23);
    const float* channels[1] = { cond.data() };
    std::vector<float> outA(100), outB(100);
    a->process(in.data(), channels, 1, outA.data(), 100);
    b->process(in.data(), channels, 1, outB.data(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(bitsOf(outA[i]), bitsOf(outB[i])) << i;
}

TEST(BackendImpl, QueriesAndSwitches)
{
    BackendImpl<RecordingModel<2>> compiled;
    EXPECT_EQ(compiled.inChannels(), 2);
    EXPECT_EQ(compiled.hiddenSize(), 4);
    EXPECT_EQ(compiled.numLayers(), 2);
    EXPECT_EQ(compiled.tier(), IsaTier::Avx);
    EXPECT_TRUE(compiled.compiledShape());
    EXPECT_FALSE(compiled.hasSkip());
    compiled.setDcBlockEnabled(false);
    compiled.setPreciseMath(true);
    EXPECT_FALSE(compiled.model.dc);
    EXPECT_TRUE(compiled.model.precise);

    // A runtime-sized model takes its shape from the constructor and reports the Baseline tier and
    // no compiled shape.
    BackendImpl<DynamicLstmModel> runtime(3, 7, 4, false);
    EXPECT_EQ(runtime.inChannels(), 3);
    EXPECT_EQ(runtime.hiddenSize(), 7);
    EXPECT_EQ(runtime.numLayers(), 4);
    EXPECT_EQ(runtime.tier(), IsaTier::Baseline);
    EXPECT_FALSE(runtime.compiledShape());
}

TEST(BackendImpl, RestoreWithOneShortCellVectorCopiesNothing)
{
    auto backend = keldane_neural::lstm::makeLoadedBackend<DynamicLstmModel>(shape(1, 5, 2), makeWeights(1, 5, 2, 24),
                                                                            1, 5, 2, false);
    const LstmState before = backend->saveState();
    // Every h value is changed and only c is one short, so any partial copy before the size check
    // would show up in h.
    LstmState bad = before;
    for (float& v : bad.h)
        v = 9.0f;
    bad.c.pop_back();
    EXPECT_FALSE(backend->restoreState(bad));
    EXPECT_EQ(backend->saveState().h, before.h);
}

TEST(BackendImpl, RefusedPrepareLeavesTheAdaptorAsItWas)
{
    // A two-input network and a one-input network with the skip: both need the
    // buffer that a good prepare sized. A refused prepare between two blocks
    // must leave the second block exactly as without it.
    using keldane_neural::lstm::PortableModel;
    const double inf = std::numeric_limits<double>::infinity();
    struct Refused
    {
        int block;
        double rate;
    };
    const auto in = makeFrames(1, 32, 31);
    const auto cond = makeFrames(1, 32, 32);
    const float* channels[1] = { cond.data() };
    // Runs 16 samples from start with audio and conditioning advanced together; the -7 fill
    // exposes any sample the backend does not write.
    const auto run = [&](keldane_neural::lstm::LstmBackend& backend, int start) {
        std::vector<float> out(16, -7.0f);
        const float* at[1] = { channels[0] + start };
        backend.process(in.data() + start, at, 1, out.data(), 16);
        return out;
    };
    // Both variants depend on the buffer the good prepare sized; each refused prepare has a zero
    // or negative block, or a zero, negative, infinite or NaN rate.
    for (const bool twoInputs : { true, false })
        for (const Refused& k : { Refused { 0, 48000.0 }, Refused { -16, 48000.0 }, Refused { 16, 0.0 },
                                  Refused { 16, -48000.0 }, Refused { 16, inf },
                                  Refused { 16, std::numeric_limits<double>::quiet_NaN() } })
        {
            SCOPED_TRACE(testing::Message() << (twoInputs ? "two inputs" : "skip") << ", prepare (" << k.block << ", "
                                            << k.rate << ")");
            const int inputs = twoInputs ? 2 : 1;
            const auto info = shape(inputs, 8, 1, ! twoInputs);
            const auto weights = makeWeights(inputs, 8, 1, 33);
            auto make = [&] {
                return twoInputs ? keldane_neural::lstm::makeLoadedBackend<PortableModel<2, 8, 1>>(info, weights)
                                 : keldane_neural::lstm::makeLoadedBackend<PortableModel<1, 8, 1>>(info, weights);
            };
            auto refused = make(), untouched = make();
            refused->prepare(16, 48000.0);
            untouched->prepare(16, 48000.0);
            EXPECT_EQ(run(*refused, 0), run(*untouched, 0));

            // Between the two blocks; the next block and the saved state must match the engine
            // that never saw this call, so the refusal may neither resize the buffer nor change
            // the model.
            refused->prepare(k.block, k.rate);
            const auto expected = run(*untouched, 16);
            const auto got = run(*refused, 16);
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(bitsOf(got[i]), bitsOf(expected[i])) << "sample " << i;
            EXPECT_TRUE(sameStateBits(refused->saveState(), untouched->saveState()));
        }
}

} // namespace
