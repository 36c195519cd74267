// After prepare, processing and restoring a state allocate nothing, on the
// models of the tier the factory picks here. This program counts allocations
// (tests/support/AllocationCounter.h).

#include "LstmTestNetworks.h"
#include "TierSupport.h"

#include "engine/LstmEngine.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>


namespace {

using namespace keldane_neural::lstm;
using namespace lstmtest;

// For each shape the engine is loaded, prepared for 64-frame blocks at 96 kHz, settled and saved
// before the counter is read. Eight rounds then toggle precise math and the DC blocker, call both
// process overloads (one with a conditioning buffer, one on 17 frames) and restore the saved
// state. The allocation count must not change.
TEST(CompiledShapeAllocation, ProcessAndRestoreStateAllocateNothingAfterPrepare)
{
    struct Case
    {
        int in, hidden, layers;
        bool skip;
    };
    for (const Case& k : {Case {1, 8, 1, false}, Case {1, 16, 2, false}, Case {1, 24, 2, true}, Case {2, 12, 2, false},
                          Case {2, 48, 2, true}, Case {1, 40, 1, false}})
    {
        SCOPED_TRACE(testing::Message() << k.in << "," << k.hidden << "," << k.layers);
        auto engine = LstmEngine::loadFromWeights(makeInfo(k.in, k.hidden, k.layers, k.skip),
                                                  makeWeights(k.in, k.hidden, k.layers));
        ASSERT_TRUE(engine.has_value());
        ASSERT_TRUE(engine->compiledShape());
        // The tier the engine reports must be the one the test support expects the factory to
        // choose for this shape.
        EXPECT_EQ(engine->tier(), factoryTierFor(k.in, k.hidden, k.layers));
        engine->prepare(64, 96000.0);
        engine->settleFast(0.0f);
        const LstmState settled = engine->saveState();
        std::vector<float> in(64, 0.125f), cond(64, 0.5f), out(64);

        const long before = zr_test::allocationsByAllThreads();
        for (int block = 0; block < 8; ++block)
        {
            engine->setPreciseMath(block % 2 == 1);
            engine->setDcBlockEnabled(block % 3 != 0);
            engine->process(in.data(), cond.data(), out.data(), 64);
            engine->process(in.data(), out.data(), 17);
            EXPECT_TRUE(engine->restoreState(settled));
        }
        EXPECT_EQ(zr_test::allocationsByAllThreads(), before);
    }
}

} // namespace
