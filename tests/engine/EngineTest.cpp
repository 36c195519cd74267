// LstmEngine: lifecycle, moves, forwarding and the overloads' conventions.

#include "TestNetworks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace enginetest;

TEST(LstmEngine, EmptyEngineSupportsDestructionMovesAndPrewarm)
{
    // An engine with no network must still destruct, move and answer prewarmSamples from its
    // default rate: 24000 is half of 48000.
    LstmEngine empty;
    EXPECT_FALSE(empty.isLoaded());
    EXPECT_EQ(empty.prewarmSamples(), 24000);
    LstmEngine moved(std::move(empty));
    EXPECT_FALSE(moved.isLoaded());
    LstmEngine target = makeEngine(shape(1, 9, 1), 1);
    target = std::move(moved);
    EXPECT_FALSE(target.isLoaded());
}

TEST(LstmEngine, MoveTransfersTheBackendAndCopiesBothRates)
{
    LstmEngine a = makeEngine(shape(1, 9, 1, false, 44100.0), 2);
    a.prepare(64, 96000.0);
    // The moved-from engine is unloaded but keeps its rates, so its prewarm is 96000 / 2 = 48000.
    LstmEngine b(std::move(a));
    EXPECT_FALSE(a.isLoaded());
    EXPECT_EQ(a.prewarmSamples(), 48000); // the source keeps its rates
    EXPECT_TRUE(b.isLoaded());
    EXPECT_EQ(b.modelSampleRate(), 44100.0);
    EXPECT_EQ(b.sampleRate(), 96000.0);

    // Move assignment over a loaded engine: the target's old network goes (ASan
    // would see a leak or a double free), the source's arrives.
    LstmEngine c = makeEngine(shape(2, 9, 2), 3);
    // c's own two-input network is released and b's one-input network, with its 96 kHz rate, takes
    // its place.
    c = std::move(b);
    EXPECT_FALSE(b.isLoaded());
    EXPECT_EQ(c.inChannels(), 1);
    EXPECT_EQ(c.sampleRate(), 96000.0);

    auto& alias = c;
    // Self-move assignment through an alias must keep the network loaded.
    c = std::move(alias);
    EXPECT_TRUE(c.isLoaded());
    EXPECT_EQ(c.hiddenSize(), 9);
}

TEST(LstmEngine, PrewarmIsHalfASecondAtThePreparedRate)
{
    LstmEngine engine = makeEngine(shape(1, 9, 1), 4);
    EXPECT_EQ(engine.prewarmSamples(), 24000);
    // Half the prepared rate, truncated: 22050.5 / 2 = 11025.25 gives 11025.
    const std::pair<double, int> rows[] = { { 96000.0, 48000 }, { 44100.0, 22050 }, { 22050.5, 11025 } };
    for (const auto& [rate, frames] : rows)
    {
        engine.prepare(512, rate);
        EXPECT_EQ(engine.prewarmSamples(), frames) << rate;
    }
}

TEST(LstmEngine, ModelSampleRateIsTheHeaderRate)
{
    for (const double rate : { 96000.0, 12345.5, 0.0, -1.0 })
    {
        // The header rate is kept as given, even 0 or negative; prepare changes only the
        // processing rate, which starts at 48000.
        LstmEngine engine = makeEngine(shape(1, 8, 1, false, rate), 5);
        EXPECT_EQ(engine.modelSampleRate(), rate);
        EXPECT_EQ(engine.sampleRate(), 48000.0);
        engine.prepare(32, 44100.0);
        EXPECT_EQ(engine.modelSampleRate(), rate);
    }
}

TEST(LstmEngine, SettleFastWithOneValueFillsEveryConditioningChannel)
{
    // One input: the value is ignored.
    LstmEngine a = makeEngine(shape(1, 9, 1), 6);
    LstmEngine b = makeEngine(shape(1, 9, 1), 6);
    a.prepare(64, 48000.0);
    b.prepare(64, 48000.0);
    // With one input there is no conditioning slot, so the value has no effect and the state
    // equals settling with no conditioning.
    a.settleFast(0.7f);
    b.settleFast(nullptr, 0);
    EXPECT_TRUE(sameStateBits(a.saveState(), b.saveState()));

    // Two inputs: audio 0, conditioning held at the value.
    LstmEngine c = makeEngine(shape(2, 9, 1), 7);
    LstmEngine d = makeEngine(shape(2, 9, 1), 7);
    LstmEngine e = makeEngine(shape(2, 9, 1), 7);
    for (LstmEngine* engine : { &c, &d, &e })
        engine->prepare(64, 48000.0);
    const float held = 0.7f;
    // settleFast with a value equals settling at audio 0 with that value held on the conditioning
    // channel; with no conditioning that channel reads 0 and the state differs.
    c.settleFast(0.7f);
    d.settleFastAt(0.0f, &held, 1);
    e.settleFast(nullptr, 0);
    EXPECT_TRUE(sameStateBits(c.saveState(), d.saveState()));
    EXPECT_FALSE(sameStateBits(c.saveState(), e.saveState()));
}

TEST(LstmEngine, OneChannelOverloadWithNullConditioningReadsZero)
{
    for (const int hidden : { 8, 9 }) // a compiled candidate and a runtime-sized shape
    {
        LstmEngine a = makeEngine(shape(2, hidden, 1), 8);
        LstmEngine b = makeEngine(shape(2, hidden, 1), 8);
        LstmEngine c = makeEngine(shape(2, hidden, 1), 8);
        for (LstmEngine* engine : { &a, &b, &c })
            engine->prepare(32, 48000.0);
        const auto frames = makeFrames(1, 32, 9);
        const std::vector<float> zeros(32, 0.0f);
        std::vector<float> outA(32), outB(32), outC(32);
        // Null conditioning, the audio-only overload and explicit zeros must agree bit for bit on
        // both paths.
        a.process(frames.data(), nullptr, outA.data(), 32);
        b.process(frames.data(), outB.data(), 32);
        c.process(frames.data(), zeros.data(), outC.data(), 32);
        for (int i = 0; i < 32; ++i)
        {
            EXPECT_EQ(bitsOf(outA[i]), bitsOf(outB[i]));
            EXPECT_EQ(bitsOf(outA[i]), bitsOf(outC[i]));
        }
    }
}

TEST(LstmEngine, RestoreRefusesAnotherShapeAndChangesNothing)
{
    LstmEngine engine = makeEngine(shape(1, 9, 2), 10);
    engine.prepare(16, 48000.0);
    const LstmState before = engine.saveState();
    for (const auto& other : { shape(1, 10, 2), shape(1, 9, 1), shape(1, 9, 3) })
    {
        LstmEngine donor = makeEngine(other, 11);
        // A donor of another hidden size or layer count is refused without touching the state.
        EXPECT_FALSE(engine.restoreState(donor.saveState()));
        EXPECT_TRUE(sameStateBits(engine.saveState(), before));
    }
}

TEST(LstmEngine, SaveAndRestoreRoundTripsTheWholeState)
{
    for (const int hidden : { 8, 9 })
    {
        LstmEngine engine = makeEngine(shape(1, hidden, 2), 12);
        engine.prepare(64, 48000.0);
        const auto frames = makeFrames(1, 64, 13);
        std::vector<float> out(64);
        engine.process(frames.data(), out.data(), 64);
        const LstmState saved = engine.saveState();
        std::vector<float> first(64), second(64);
        engine.process(frames.data(), first.data(), 64);
        // The new rate changes the DC coefficient, so the second run matches the first only if
        // restoreState brings the saved coefficient back too.
        engine.prepare(64, 96000.0); // another coefficient: the saved one comes back
        EXPECT_TRUE(engine.restoreState(saved));
        EXPECT_TRUE(sameStateBits(engine.saveState(), saved));
        engine.process(frames.data(), second.data(), 64);
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(bitsOf(first[i]), bitsOf(second[i])) << i;
    }
}

TEST(LstmEngine, SettlingBeforePrepareKeepsTheLoadedStateAndSettleZeroClearsIt)
{
    for (const int hidden : { 8, 9 })
    {
        LstmEngine engine = makeEngine(shape(1, hidden, 2), 14);
        const LstmState loaded = engine.saveState();
        // Before prepare every settle call, including a negative count and null conditioning,
        // leaves the loaded state untouched.
        engine.settle(100);
        engine.settle(-1);
        engine.settleFast(0.0f);
        engine.settleFastAt(0.5f, nullptr, 0);
        EXPECT_TRUE(sameStateBits(engine.saveState(), loaded));

        engine.prepare(64, 48000.0);
        // settle(0) after prepare zeroes h, c and the blocker memory but keeps the coefficient
        // that prepare set.
        engine.settle(0);
        const LstmState cleared = engine.saveState();
        for (const float v : cleared.h)
            EXPECT_EQ(v, 0.0f);
        for (const float v : cleared.c)
            EXPECT_EQ(v, 0.0f);
        EXPECT_EQ(cleared.dcX1, 0.0f);
        EXPECT_EQ(cleared.dcY1, 0.0f);
        EXPECT_NE(cleared.dcCoeff, 0.0f);
    }
}

TEST(LstmEngine, SettleFastLeavesNoStartupTransient)
{
    for (const int hidden : { 8, 9, 24 })
    {
        LstmEngine engine = makeEngine(shape(1, hidden, 2), 15);
        engine.prepare(256, 48000.0);
        // After settling at zero, silence must come out below 1e-4 for each of the three hidden
        // sizes.
        engine.settleFast(0.0f);
        const std::vector<float> silence(256, 0.0f);
        std::vector<float> out(256);
        engine.process(silence.data(), out.data(), 256);
        for (const float v : out)
            EXPECT_LT(std::fabs(v), 1e-4f) << "hidden " << hidden;
    }
}

} // namespace
