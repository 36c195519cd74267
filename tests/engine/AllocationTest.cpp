// After prepare, the real-time operations allocate nothing: process (every
// overload), restoreState, the two switches, the queries and moves.
// This program counts allocations (tests/support/AllocationCounter.h).

#include "TestNetworks.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>


namespace {

using namespace enginetest;

// Each shape is prepared for 128 samples at 96 kHz before counting starts, so only the work
// between the two counter reads is measured.
TEST(Allocation, RealTimeOperationsAllocateNothingAfterPrepare)
{
    // Runtime-sized and (once they exist) compiled shapes, with and without skip and conditioning.
    for (const auto& info : { shape(1, 9, 2), shape(3, 8, 1, true), shape(1, 8, 1), shape(2, 16, 2, true),
                              shape(1, 24, 2), shape(1, 7, 3, true) })
    {
        SCOPED_TRACE(std::to_string(info.inputSize) + "," + std::to_string(info.hiddenSize) + ","
                     + std::to_string(info.numLayers));
        LstmEngine engine = makeEngine(info, 70);
        LstmEngine other = makeEngine(info, 71);
        engine.prepare(128, 96000.0);
        other.prepare(128, 96000.0);
        // The donor state is taken before the counter is read because saveState allocates its
        // vectors, as CountingWorks shows.
        const LstmState state = other.saveState();
        const auto in = makeFrames(1, 128, 72);
        const auto cond = makeFrames(1, 128, 73);
        const float* channels[2] = { cond.data(), cond.data() };
        std::vector<float> out(128);

        // The count covers every thread, so allocations made on another thread would also show up.
        const long before = zr_test::allocationsByAllThreads();
        engine.process(in.data(), out.data(), 128);
        // A half block, a two-channel call whose channels share one buffer, an in-place call and a
        // 100-sample block exercise the overloads with sizes at or below the prepared 128.
        engine.process(in.data(), cond.data(), out.data(), 64);
        engine.process(in.data(), channels, 2, out.data(), 128);
        engine.process(out.data(), out.data(), 128);
        engine.setDcBlockEnabled(false);
        engine.setPreciseMath(true);
        engine.process(in.data(), out.data(), 100);
        EXPECT_TRUE(engine.restoreState(state));
        engine.setDcBlockEnabled(true);
        engine.setPreciseMath(false);
        // volatile keeps the queries from being optimized out, so they really run inside the
        // counted span.
        volatile int queries = engine.inChannels() + engine.hiddenSize() + engine.numLayers()
                               + static_cast<int>(engine.tier()) + engine.compiledShape() + engine.hasSkip()
                               + engine.prewarmSamples();
        (void) queries;
        // Move construction, move assignment back and the swap must only hand over the existing
        // backends.
        LstmEngine moved(std::move(engine));
        engine = std::move(moved);
        std::swap(engine, other);
        EXPECT_EQ(zr_test::allocationsByAllThreads(), before);
    }
}

TEST(Allocation, CountingWorks)
{
    // The counter has to rise across loading and saveState; otherwise the zero difference in the
    // test above would prove nothing.
    const long before = zr_test::allocationsByAllThreads();
    auto engine = makeEngine(shape(1, 9, 1), 74);
    engine.saveState();
    EXPECT_GT(zr_test::allocationsByAllThreads(), before);
}

} // namespace
