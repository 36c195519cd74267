// The block path allocates nothing after prepare: every allocation is counted
// while the audio-thread work runs (tests/support/AllocationCounter.h).

#include "TestNetworks.h"

#include "dsp/InCircuitPath.h"
#include "dsp/Resampled.h"
#include "dsp/ZorDsp.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

using zr_test::AllocationCounter;

// The expected 2 are the two allocations made by new std::vector<int> (16): the vector object
// itself and its 16-element buffer. A counter that saw neither would let the block-path test below
// pass without checking anything.
TEST (BlockPath, CounterSeesAllocations)
{
    AllocationCounter counter;
    // Through a volatile pointer: the optimiser may not drop a new/delete pair it can see.
    std::vector<int>* volatile v = new std::vector<int> (16);
    delete v;
    EXPECT_EQ (counter.count(), 2);
}

TEST (BlockPath, AllocatesNothingAfterPrepare)
{
    // 96 kHz equals the internal rate, so the pair runs as a passthrough there. 44.1 and 48 kHz
    // take the resampling path, so all three branches are checked.
    for (double hostRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (hostRate);
        const int block = 480, channels = 2;
        keldane::Resampled<ZorDsp> engine;
        keldane::InCircuitPath path;
        // The Rec network comes from seed 7 and the Mod network from seed 11. Because the two
        // networks differ, swapping or switching between them does real work.
        engine.dsp.setModelProvider (dsptest::testProvider());
        // The first law maps d = 0 to -20 and d = 1 to 0. The second maps d = 0 to 6 and d = 1 to
        // 0.
        engine.dsp.setGainLaw ({ [] (int, float d) { return -20.0f + 20.0f * d; },
                                 [] (int, float d) { return 6.0f - 6.0f * d; } });
        ASSERT_TRUE (engine.pair.prepare (hostRate, 96000.0, block, channels,
                                          keldane::Quality::standard(), keldane::Quality::standard()));
        // The DSP is prepared at the internal rate, with the largest block the pair can hand to
        // its callback. This keeps every callback block inside what was prepared.
        engine.dsp.prepare ({ 96000.0, static_cast<juce::uint32> (engine.pair.maxInternalBlock()),
                              static_cast<juce::uint32> (channels) });
        path.prepare (keldane::LatencyCompensatedBypass::RaisedCosine, hostRate, channels, block, 200, 10.0f);
        path.setDryDelay (engine.pair.latency() + 1);
        // The spare banks are loaded before the counter exists, so any allocation done by
        // loadBanks is not counted. Only the swap at block 40 is counted.
        ZorDsp::Banks spare;
        spare.effective = { 1, 1 };
        engine.dsp.loadBanks (spare);

        std::vector<float> l (static_cast<size_t> (block)), r (static_cast<size_t> (block));
        uint32_t seed = 1;
        // Counting starts here and runs until the end of this scope. Everything above is
        // prepare-time work that is allowed to allocate.
        AllocationCounter counter;
        for (int b = 0; b < 60; ++b)
        {
            for (size_t i = 0; i < l.size(); ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                // The int32 value times 2e-10 gives at most about 0.43. Blocks whose index modulo
                // 20 is 0 to 11 carry noise, and blocks 12 to 19, 32 to 39 and 52 to 59 are
                // silent.
                l[i] = r[i] = (b % 20 < 12) ? static_cast<float> (static_cast<int32_t> (seed)) * 2e-10f : 0.0f;
            }
            // Per-block settings, as the processor applies them, changing now and then.
            engine.dsp.setMathMode (b % 3);
            engine.dsp.setNetworkDelay (0, b % 2);
            engine.dsp.setDrive (0.3f + 0.01f * static_cast<float> (b % 50), b % 7 == 0 ? 0.0f : 1.0f, (b / 5) % 2);
            engine.dsp.recSat.mix = RecSaturation::mixForDrive (0.9f, (b / 5) % 2, 50.0f, 100.0f, 0.3f, 1.0f);
            engine.dsp.recSat.shaper = b % 3;
            engine.dsp.recSat.applyParams();
            engine.dsp.setModeFadeMs (b % 4 == 0 ? 10.0f : 5.0f);
            engine.dsp.setGateEnabled (b % 11 != 0);
            engine.dsp.setGateLevels (b % 2 ? -120.0f : -90.0f, 50.0f);
            engine.dsp.setDcBlockHz (b % 2 ? 5.0f : 6.0f);
            engine.dsp.setRampTimes (20.0f, b % 9 == 0 ? 15.0f : 20.0f);

            // The Out flag is set for blocks 16 to 24 and 41 to 49. This engages and releases the
            // bypass twice inside the counted loop.
            path.flags = (b % 25 > 15) ? keldane::InCircuitPath::Out : 0;
            const float* ins[] = { l.data(), r.data() };
            // Block 33 is reported as stalled, so the reset branch below also runs while counting.
            const int result = path.beginBlock (ins, channels, block, b == 33);
            if (result & keldane::InCircuitPath::ResetEngine)
            {
                engine.pair.reset();
                engine.dsp.reset();
            }
            if (result & keldane::InCircuitPath::RunWet)
            {
                float* ch[] = { l.data(), r.data() };
                juce::dsp::AudioBlock<float> audio (ch, 2, static_cast<size_t> (block));
                engine.process (juce::dsp::ProcessContextReplacing<float> (audio));
            }
            path.bypasses[0].mix (l.data(), block);
            path.bypasses[1].mix (r.data(), block);
            if (b == 40)
            {
                // The swap happens inside the counted region. Together with the final check, it
                // shows that swapNetworks allocates nothing.
                ASSERT_TRUE (engine.dsp.swapNetworks (spare));
            }
        }
        EXPECT_EQ (counter.count(), 0);
    }
}
