// Settling of the runtime-sized model: time-domain settling, the Newton
// solves, the fallback, and the dense solver.

#include "TestNetworks.h"

#include "engine/DynamicLstmModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace enginetest;
using keldane_neural::lstm::DynamicLstmModel;
using keldane_neural::lstm::detail::solveDenseRuntime;


// States must match bit for bit, DC filter fields included, not just within a tolerance.
void expectSameState(const DynamicLstmModel& a, const DynamicLstmModel& b)
{
    EXPECT_TRUE(sameStateBits(a.saveState(), b.saveState()));
}

// The time-domain settle written out: zero state, `frames` constant frames in one block.
void settleByHand(DynamicLstmModel& model, const std::vector<float>& frame, int frames)
{
    // Reset first so processing starts from a zero state, as the settle routines do.
    model.reset();
    std::vector<float> block;
    for (int i = 0; i < frames; ++i)
        block.insert(block.end(), frame.begin(), frame.end());
    std::vector<float> out(static_cast<std::size_t>(frames));
    model.process(block.data(), out.data(), frames);
}

TEST(Settle, NothingHappensBeforePrepare)
{
    // Without prepare, none of the four settle entry points may touch the state loaded from the
    // weights.
    DynamicLstmModel model = makeDynamicModel(2, 5, 2, 40);
    const LstmState loaded = model.saveState();
    const float cond[1] = { 0.5f };
    model.settle(0.5f, 100);
    model.settleWith(cond, 1, -1, 0.0f);
    model.settleFast(0.5f, 12, 1e-5f);
    model.settleFastWith(cond, 1, 12, 1e-5f, 0.25f);
    EXPECT_EQ(model.saveState().h, loaded.h);
    EXPECT_EQ(model.saveState().c, loaded.c);
}

TEST(Settle, TimeDomainSettleRunsExactlyTheAskedFrames)
{
    struct Row
    {
        int maxBlock;
        double rate;
        int n;
        int frames;
    };
    // With n = -1 the settle runs half a second, 24000 frames at 48 kHz and 22050 at 44.1 kHz; an
    // explicit n runs exactly n frames. A maxBlock of 7 against 50 frames shows block size doesn't
    // change the result.
    const Row rows[] = { { 512, 48000.0, -1, 24000 }, { 512, 44100.0, -1, 22050 }, { 256, 48000.0, 1000, 1000 },
                         { 7, 48000.0, 50, 50 } };
    const float cond[1] = { 0.3f };
    for (const Row& row : rows)
    {
        DynamicLstmModel settled = makeDynamicModel(2, 5, 2, 41);
        DynamicLstmModel manual = makeDynamicModel(2, 5, 2, 41);
        settled.prepare(row.maxBlock, row.rate);
        manual.prepare(row.maxBlock, row.rate);
        settled.settleWith(cond, 1, row.n, 0.125f);
        // Each frame is the audio value followed by the one conditioning value.
        settleByHand(manual, { 0.125f, 0.3f }, row.frames);
        SCOPED_TRACE(row.n);
        expectSameState(settled, manual);
    }
}

TEST(Settle, SettleZeroOnlyClearsTheState)
{
    DynamicLstmModel model = makeDynamicModel(1, 5, 2, 42);
    model.prepare(16, 48000.0);
    model.dcX1 = 1.0f;
    const float coeff = model.dcCoeff;
    // n = 0 zeroes the hidden state and DC input memory but keeps the filter coefficient set by
    // prepare.
    model.settleWith(nullptr, 0, 0, 0.5f);
    for (const float v : model.saveState().h)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(model.dcX1, 0.0f);
    EXPECT_EQ(model.dcCoeff, coeff);
}

TEST(Settle, SteadyStateIsAFixedPointWithConsistentDcMemory)
{
    for (const int layers : { 1, 2, 3 })
    {
        DynamicLstmModel model = makeDynamicModel(2, 7, layers, 43);
        model.prepare(64, 48000.0);
        const float cond[1] = { -0.4f };
        // After a fast settle, feeding the same constant frame must leave the output within 1e-4
        // of zero and h within 1e-4 of the settled values, which needs the DC memory to match the
        // settled output.
        model.settleFastWith(cond, 1, 12, 1e-5f, 0.2f);
        const LstmState steady = model.saveState();
        std::vector<float> frames;
        for (int i = 0; i < 64; ++i)
            frames.insert(frames.end(), { 0.2f, -0.4f });
        std::vector<float> out(64);
        model.process(frames.data(), out.data(), 64);
        for (const float v : out)
            EXPECT_LT(std::fabs(v), 1e-4f) << layers << " layers";
        const LstmState after = model.saveState();
        for (std::size_t i = 0; i < steady.h.size(); ++i)
            EXPECT_NEAR(after.h[i], steady.h[i], 1e-4f);
    }
}

TEST(Settle, SteadyOutputIncludesTheModelsOwnSkip)
{
    DynamicLstmModel plain = makeDynamicModel(1, 5, 1, 44);
    DynamicLstmModel skipping = makeDynamicModel(1, 5, 1, 44, true);
    plain.prepare(8, 48000.0);
    skipping.prepare(8, 48000.0);
    plain.settleFastWith(nullptr, 0, 12, 1e-5f, 0.3f);
    skipping.settleFastWith(nullptr, 0, 12, 1e-5f, 0.3f);
    // With the skip, the DC input memory is exactly the plain model's plus the audio value 0.3,
    // and the DC output memory is zero.
    EXPECT_EQ(bitsOf(skipping.dcX1), bitsOf(plain.dcX1 + 0.3f));
    EXPECT_EQ(skipping.dcY1, 0.0f);
}

TEST(Settle, NoIterationsFallsBackToHalfASecond)
{
    DynamicLstmModel fast = makeDynamicModel(2, 6, 2, 45);
    DynamicLstmModel slow = makeDynamicModel(2, 6, 2, 45);
    // At 8000 Hz the half-second fallback is 4000 frames; zero iterations must give the same state
    // as settleWith with n = -1.
    fast.prepare(128, 8000.0);
    slow.prepare(128, 8000.0);
    const float cond[1] = { 0.6f };
    fast.settleFastWith(cond, 1, 0, 1e-5f, 0.1f);
    slow.settleWith(cond, 1, -1, 0.1f);
    expectSameState(fast, slow);
}

// Forget gates pinned at 1: the cell state never settles, both solves fail,
// and the result is exactly the time-domain fallback.
TEST(Settle, SaturatedForgetGateDefeatsBothSolvesAndFallsBack)
{
    auto saturate = [](DynamicLstmModel& m) {
        std::fill(m.layers[0].W.begin(), m.layers[0].W.end(), 0.0f);
        for (int u = 0; u < 4; ++u)
        {
            // With H = 4, bias slots 4 to 7 are the forget gate and 8 to 11 the cell candidate; a
            // bias of 60 saturates the forget sigmoid and zeroed W removes every input and
            // recurrent effect.
            m.layers[0].bias[static_cast<std::size_t>(4 + u)] = 60.0f; // forget gate
            m.layers[0].bias[static_cast<std::size_t>(8 + u)] = 1.0f;  // a cell candidate that keeps adding
        }
    };
    DynamicLstmModel probe = makeDynamicModel(1, 4, 1, 46);
    saturate(probe);
    probe.prepare(64, 4000.0);
    const float u[1] = { 0.0f };
    // Both the full fixed-point solve and the reduced solve must report failure on this network.
    EXPECT_FALSE(probe.solveLayerFixedPoint(probe.layers[0], u, 12, 1e-5f));
    EXPECT_FALSE(probe.solveLayerReduced(probe.layers[0], u, 48, 1e-5f));

    DynamicLstmModel fast = makeDynamicModel(1, 4, 1, 46);
    DynamicLstmModel slow = makeDynamicModel(1, 4, 1, 46);
    saturate(fast);
    saturate(slow);
    fast.prepare(64, 4000.0);
    slow.prepare(64, 4000.0);
    fast.settleFast(0.0f, 12, 1e-5f);
    slow.settleWith(nullptr, 0, -1, 0.0f);
    expectSameState(fast, slow);
}

TEST(Settle, SolversAgreeWithEachOtherAndWithTheCell)
{
    DynamicLstmModel model = makeDynamicModel(1, 6, 1, 47);
    model.prepare(8, 48000.0);
    const float u[1] = { 0.3f };
    // The full solve with 12 iterations and the reduced solve with 48 must land within 1e-4 of
    // each other; with zero iterations both report failure.
    ASSERT_TRUE(model.solveLayerFixedPoint(model.layers[0], u, 12, 1e-5f));
    const auto fullH = model.layers[0].h;
    ASSERT_TRUE(model.solveLayerReduced(model.layers[0], u, 48, 1e-5f));
    for (std::size_t i = 0; i < fullH.size(); ++i)
        EXPECT_NEAR(model.layers[0].h[i], fullH[i], 1e-4f);
    EXPECT_FALSE(model.solveLayerFixedPoint(model.layers[0], u, 0, 1e-5f));
    EXPECT_FALSE(model.solveLayerReduced(model.layers[0], u, 0, 1e-5f));
}

TEST(Settle, DenseSolverPivotsAndRefusesSingularMatrices)
{
    {
        std::vector<float> A, b;
        // An empty 0 by 0 system succeeds with nothing to do.
        EXPECT_TRUE(solveDenseRuntime(A, b, 0));
    }
    {
        // A zero first pivot forces a row swap; b is overwritten in place with the solution x = 3,
        // y = 2.
        std::vector<float> A = { 0, 1, 1, 0 }, b = { 2, 3 };
        EXPECT_TRUE(solveDenseRuntime(A, b, 2));
        EXPECT_EQ(b, (std::vector<float> { 3, 2 }));
    }
    {
        // Equal pivot magnitudes: the upper row stays, so the reduced matrix keeps row 0 first.
        std::vector<float> A = { 2, 1, -2, 3 }, b = { 3, 1 };
        EXPECT_TRUE(solveDenseRuntime(A, b, 2));
        EXPECT_EQ(A[0], 2.0f);
        EXPECT_EQ(A[1], 1.0f);
        // Solving 2x + y = 3 and -2x + 3y = 1: eliminating gives 4y = 4, so y = 1 and x = 1.
        EXPECT_EQ(b, (std::vector<float> { 1, 1 }));
    }
    {
        std::vector<float> A = { 1e-20f }, b = { 1e-20f };
        // A pivot of magnitude exactly 1e-20 is accepted, while the next float below it is
        // refused, so the threshold is inclusive.
        EXPECT_TRUE(solveDenseRuntime(A, b, 1));
        EXPECT_EQ(b[0], 1.0f);
        std::vector<float> tiny = { std::nextafter(1e-20f, 0.0f) }, c = { 1.0f };
        EXPECT_FALSE(solveDenseRuntime(tiny, c, 1));
    }
    {
        std::vector<float> A = { 1, 0, 2, 0 }, b = { 1, 1 };
        // The second column is all zero, so the matrix is singular and refused.
        EXPECT_FALSE(solveDenseRuntime(A, b, 2));
    }
}

} // namespace
