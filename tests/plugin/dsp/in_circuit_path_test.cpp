// In/Out path: the block sequence of a held bypass, warm-up after a stop,
// alignment of the dry signal and the crossfade shapes.

#include "dsp/InCircuitPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using keldane::InCircuitPath;
using keldane::LatencyCompensatedBypass;

namespace
{

constexpr int blockSize = 256;
constexpr int latency = 84;

/** A path at 48 kHz (480-sample fade) with a counting input and a constant wet signal. */
struct PathRig
{
    InCircuitPath path;
    long long t = 0;   // input sample counter

    explicit PathRig (int shape = LatencyCompensatedBypass::RaisedCosine, int channels = 1)
    {
        path.prepare (shape, 48000.0, channels, blockSize, latency, 10.0f);
        path.setDryDelay (latency);
        path.snapTo (false);
    }

    static float input (long long i) { return i < 0 ? 0.0f : static_cast<float> (1 + (i % 1000)); }

    /** One block; wet is -1 everywhere. Returns the result bits; out gets the output. */
    int block (std::vector<float>& out, bool stalled = false)
    {
        std::vector<float> in (blockSize);
        for (int i = 0; i < blockSize; ++i)
            in[static_cast<size_t> (i)] = input (t + i);
        t += blockSize;
        const float* ins[] = { in.data() };
        const int r = path.beginBlock (ins, 1, blockSize, stalled);
        out.assign (blockSize, -1.0f);
        if (path.wetIdle)
            out.assign (path.bypasses[0].dryBlock.begin(), path.bypasses[0].dryBlock.begin() + blockSize);
        else
            path.bypasses[0].mix (out.data(), blockSize);
        return r;
    }
};

} // namespace

TEST (InCircuitPath, HeldBypassStopsTheWetPathAndRestartsWithWarmup)
{
    using P = InCircuitPath;
    struct Step { int flags; int result; bool idle; };
    const Step table[] = {
        { 0,           P::RunWet,                  false },   // 0 wet
        { 0,           P::RunWet,                  false },   // 1
        { P::Bypassed, P::RunWet,                  false },   // 2 bypass engaged: fade to dry
        { P::Bypassed, P::RunWet,                  false },   // 3 held 512 <= 256 + 480
        { P::Bypassed, 0,                          true  },   // 4 held 768 > 736: wet path stops
        { P::Bypassed, 0,                          true  },   // 5
        { 0,           P::ResetEngine | P::RunWet, false },   // 6 released: reset, dry for the latency
        { 0,           P::RunWet,                  false },   // 7 crossfade back to wet
        { 0,           P::RunWet,                  false },   // 8
        { 0,           P::RunWet,                  false },   // 9 wet again
    };

    PathRig rig;
    std::vector<float> out;
    for (int b = 0; b < static_cast<int> (std::size (table)); ++b)
    {
        SCOPED_TRACE ("block " + std::to_string (b));
        const long long start = rig.t;
        rig.path.flags = table[b].flags;
        EXPECT_EQ (rig.block (out), table[b].result);
        EXPECT_EQ (rig.path.wetIdle, table[b].idle);

        for (int i = 0; i < blockSize; ++i)
        {
            const float dry = PathRig::input (start + i - latency);
            const float o = out[static_cast<size_t> (i)];
            const long long n = start + i;   // absolute sample
            // The warm-up keeps the whole release block dry (it is longer than the latency);
            // the fade back starts with the next block.
            const bool fullyDry = (b >= 2 && b < 6 && n >= 2 * blockSize + 480) || b == 6;
            const bool midpoint = (b == 2 || b == 7) && i == 239;
            if (b < 2 || b == 9)
            {
                ASSERT_EQ (o, -1.0f) << i;
            }
            else if (midpoint)
            {
                ASSERT_NEAR (o, 0.5f * dry - 0.5f, 1e-3f * dry);
            }
            else if (fullyDry)
            {
                ASSERT_EQ (o, dry) << "dry must be the input delayed by exactly the latency, bit for bit";
            }
        }
    }

    // After the warm-up of `latency` samples the output fades to wet over 480 samples.
    const float p = rig.path.bypasses[0].position;
    EXPECT_EQ (p, 0.0f);
}

TEST (InCircuitPath, ReleaseBeforeTheStopCrossfadesBackWithoutReset)
{
    PathRig rig;
    std::vector<float> out;
    rig.block (out);
    rig.path.flags = InCircuitPath::Out;
    EXPECT_EQ (rig.block (out), InCircuitPath::RunWet);
    const float mid = rig.path.bypasses[0].position;
    EXPECT_NEAR (mid, 256.0f / 480.0f, 1e-4f);

    rig.path.flags = 0;
    EXPECT_EQ (rig.block (out), InCircuitPath::RunWet);   // no reset, no warm-up
    EXPECT_EQ (rig.path.warmupRemaining, 0);
    EXPECT_NEAR (rig.path.bypasses[0].position, 0.0f, 1e-6f);   // 256 steps back down reach wet
    rig.block (out);
    EXPECT_EQ (out, std::vector<float> (blockSize, -1.0f));
}

TEST (InCircuitPath, DelayLineAndStall)
{
    for (int delay : { 0, 100 })
    {
        SCOPED_TRACE (delay);
        InCircuitPath path;
        path.prepare (LatencyCompensatedBypass::RaisedCosine, 48000.0, 2, 64, 128, 10.0f);
        path.setDryDelay (delay);
        EXPECT_EQ (path.dryDelay, delay);
        path.flags = InCircuitPath::Out;

        std::vector<float> l (64), r (64), seen;
        for (int b = 0; b < 4; ++b)
        {
            for (int i = 0; i < 64; ++i)
                l[static_cast<size_t> (i)] = r[static_cast<size_t> (i)] = static_cast<float> (b * 64 + i + 1);
            const float* ins[] = { l.data(), r.data() };
            const bool stall = b == 2;
            const int result = path.beginBlock (ins, 2, 64, stall);
            EXPECT_EQ ((result & InCircuitPath::ResetEngine) != 0, stall);
            seen.insert (seen.end(), path.bypasses[1].dryBlock.begin(), path.bypasses[1].dryBlock.end());
        }
        for (int i = 0; i < 256; ++i)
        {
            // The stall at sample 128 restarts the line from silence.
            const int restart = i >= 128 ? 128 : 0;
            const float expected = i - restart < delay ? 0.0f : static_cast<float> (i - delay + 1);
            ASSERT_EQ (seen[static_cast<size_t> (i)], expected) << i;
        }
    }
}

TEST (InCircuitPath, FadeShapesAndLimits)
{
    for (int shape : { int (LatencyCompensatedBypass::RaisedCosine), int (LatencyCompensatedBypass::EqualPower) })
    {
        LatencyCompensatedBypass b;
        b.dryBlock.assign (240, 1.0f);
        b.shape = shape;
        b.fadeSamples = 480;
        b.target = 1.0f;
        b.positionValid = true;
        b.dryActive = true;
        std::vector<float> wet (240, 1.0f);
        b.mix (wet.data(), 240);   // halfway: p = 0.5
        const float each = shape == LatencyCompensatedBypass::RaisedCosine ? 0.5f : 0.70710678f;
        EXPECT_NEAR (wet.back(), 2.0f * each, 1e-3f) << "shape " << shape;
    }

    // The held count stops at 2^24 and channels beyond the prepared ones are ignored.
    InCircuitPath path;
    path.prepare (LatencyCompensatedBypass::RaisedCosine, 44100.0, 1, 16, 1, 10.0f);
    EXPECT_EQ (path.bypasses[0].fadeSamples, 441);
    path.flags = InCircuitPath::Bypassed;
    path.dryHeldSamples = InCircuitPath::maxHeldSamples - 3;
    std::vector<float> a (16, 0.0f);
    const float* ins[] = { a.data(), a.data(), a.data() };
    path.beginBlock (ins, 3, 16, false);
    EXPECT_EQ (path.dryHeldSamples, InCircuitPath::maxHeldSamples);
}

TEST (InCircuitPath, FirstBlockAfterPrepareSnapsWithoutFade)
{
    InCircuitPath path;
    path.prepare (LatencyCompensatedBypass::RaisedCosine, 48000.0, 1, 32, 10, 10.0f);
    path.flags = InCircuitPath::Out;
    std::vector<float> in (32, 0.25f);
    const float* ins[] = { in.data() };
    path.beginBlock (ins, 1, 32, false);
    EXPECT_EQ (path.bypasses[0].position, 1.0f);
    EXPECT_TRUE (path.bypasses[0].dryActive);
}
