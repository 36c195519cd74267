// Silence gate: opening, closing, cooldown to idle, and parameter limits.

#include "dsp/NoiseGate.h"

#include <gtest/gtest.h>

#include <cmath>

using keldane::GateEngine;
using keldane::GateParams;
using keldane::NoiseGate;

namespace
{
NoiseGate preparedGate()
{
    NoiseGate gate;
    gate.params = GateParams::engineTemplate();
    gate.prepare (96000.0);
    return gate;
}
} // namespace

TEST (NoiseGate, SilenceIsIdleFromTheStart)
{
    auto gate = preparedGate();
    EXPECT_TRUE (gate.isIdle());
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ (gate.tick (0.0f), 0.0f);
    EXPECT_TRUE (gate.isIdle());
    EXPECT_FALSE (gate.isOpen());

    // Just below the -120 dB threshold stays shut too.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (gate.tick (0.9e-6f), 0.0f);
    EXPECT_TRUE (gate.isIdle());
}

TEST (NoiseGate, OneSampleAboveThresholdOpensWithFullGain)
{
    auto gate = preparedGate();
    for (int i = 0; i < 100; ++i)
        gate.tick (0.0f);
    EXPECT_EQ (gate.tick (2.0e-6f), 1.0f);
    EXPECT_TRUE (gate.isOpen());
    EXPECT_FALSE (gate.isIdle());
}

TEST (NoiseGate, ClosesAfterFastReleaseAndGoesIdleAfterCooldown)
{
    auto gate = preparedGate();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (gate.tick (0.5f), 1.0f);

    int closedAt = -1, idleAt = -1, quietAt = -1;
    for (int i = 0; i < 20000 && idleAt < 0; ++i)
    {
        const float g = gate.tick (0.0f);
        if (closedAt < 0 && ! gate.isOpen())
            closedAt = i;
        if (closedAt >= 0 && quietAt < 0 && g <= 1e-4f)
            quietAt = i;
        if (gate.isIdle())
            idleAt = i;
    }
    // The fast detector falls from 0.5 to the -120 dB threshold with a 2 ms time constant.
    const double expectedClose = 96000.0 * 0.002 * std::log (0.5 / 1e-6);
    EXPECT_NEAR (closedAt, expectedClose, 3.0);
    // The gain (5 ms release) is negligible before the cooldown ends; idle comes 4800 samples after closing.
    EXPECT_NEAR (quietAt - closedAt, 480.0 * std::log (1e4), 3.0);
    EXPECT_EQ (idleAt, closedAt + 4800 - 1);
}

TEST (NoiseGate, ThresholdChangeKeepsTheRunningState)
{
    auto gate = preparedGate();
    for (int i = 0; i < 100; ++i)
        gate.tick (0.01f);   // -40 dB: open
    gate.params.thresholdDb = -30.0f;
    gate.applyParams();
    EXPECT_TRUE (gate.isOpen());      // no reset
    gate.tick (0.01f);
    EXPECT_FALSE (gate.isOpen());     // the new threshold acts on the next sample
}

TEST (GateEngine, ParametersAreLimited)
{
    GateEngine engine;
    engine.sampleRate = 96000.0;
    engine.params.releaseMinMs = 0.01f;
    engine.params.releaseMaxMs = 0.001f;
    engine.params.ratio = 0.5f;
    engine.params.rangeDb = 6.0f;
    engine.params.hysteresisDb = -3.0f;
    engine.apply();
    EXPECT_FLOAT_EQ (engine.params.releaseMinMs, 0.1f);
    EXPECT_FLOAT_EQ (engine.params.releaseMaxMs, 0.1f);
    EXPECT_FLOAT_EQ (engine.params.ratio, 1.0f);
    EXPECT_FLOAT_EQ (engine.params.rangeDb, 0.0f);
    EXPECT_FLOAT_EQ (engine.params.hysteresisDb, 0.0f);
}

TEST (GateEngine, ExpanderAndFloorWhileClosed)
{
    GateEngine engine;
    engine.sampleRate = 96000.0;
    engine.params.thresholdDb = -40.0f;
    engine.params.ratio = 2.0f;
    engine.params.rangeDb = -20.0f;
    engine.apply();
    engine.toRest();

    EXPECT_EQ (engine.process (0.1f, 0.1f, 0.0f), 1.0f);   // opens at once
    // 20 dB under the threshold with ratio 2 asks for -20 dB; the floor settles at -20 dB too.
    float g = 1.0f;
    for (int i = 0; i < 96000; ++i)
        g = engine.process (0.001f, 0.001f, 0.0f);
    EXPECT_FALSE (engine.isOpen());
    EXPECT_NEAR (g, 0.1f, 1e-3f);
}
