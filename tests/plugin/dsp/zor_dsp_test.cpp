// ZorDsp: silence and the gate, gain and mix ramps, the mode crossfade,
// alignment, failed networks and the network tables.

#include "TestNetworks.h"

#include "dsp/Resampled.h"
#include "dsp/ZorDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int maxBlock = 512;

struct DspOptions
{
    int channels = 2;
    int mode = 0;
    float drive = 0.5f;
    float mix = 1.0f;
    float dcHz = 0.0f;   // 0 makes the output high-pass an exact identity
    int failFamily = -1;
    ZorDsp::GainLaw law {};
};

std::unique_ptr<ZorDsp> makeDsp (const DspOptions& o = {})
{
    auto dsp = std::make_unique<ZorDsp>();
    dsp->setModelProvider (dsptest::testProvider (o.failFamily));
    if (o.law.driveDb)
        dsp->setGainLaw (o.law);
    dsp->setDrive (o.drive, o.mix, o.mode);
    dsp->setDcBlockHz (o.dcHz);
    dsp->prepare ({ 96000.0, static_cast<juce::uint32> (maxBlock), static_cast<juce::uint32> (o.channels) });
    return dsp;
}

/** Runs a mono signal through channel 0 (other channels get the same) in blocks; returns channel 0. */
std::vector<float> run (ZorDsp& dsp, const std::vector<float>& in, int block = 256, int channels = 2)
{
    std::vector<float> out;
    std::vector<std::vector<float>> buf (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (block)));
    std::vector<float*> ptrs;
    for (auto& b : buf)
        ptrs.push_back (b.data());
    for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t> (block))
    {
        const int n = static_cast<int> (std::min (in.size() - pos, static_cast<size_t> (block)));
        for (auto& b : buf)
            std::copy_n (in.begin() + static_cast<long> (pos), n, b.begin());
        juce::dsp::AudioBlock<float> ab (ptrs.data(), static_cast<size_t> (channels), static_cast<size_t> (n));
        dsp.process (juce::dsp::ProcessContextReplacing<float> (ab));
        out.insert (out.end(), buf[0].begin(), buf[0].begin() + n);
    }
    return out;
}

std::vector<float> noise (size_t n, uint32_t seed, float level = 0.3f)
{
    std::vector<float> v (n);
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        const float u = static_cast<float> (seed >> 8) / 16777216.0f;   // 0..1
        x = level * (u < 0.5f ? -(0.05f + u) : (u - 0.45f));              // |x| >= 0.015
    }
    return v;
}

} // namespace

TEST (ZorDsp, SilenceGivesExactZerosAndNeverRunsTheNetworks)
{
    for (int mode : { 0, 1 })
    {
        DspOptions o;
        o.mode = mode;
        o.drive = 1.0f;
        o.dcHz = 5.0f;
        auto dsp = makeDsp (o);
        dsp->recSat.mix = 0.3f;   // saturation after the network, fully on
        dsp->recSat.applyParams();

        const auto out = run (*dsp, std::vector<float> (96000, 0.0f));
        for (float v : out)
            ASSERT_EQ (v, 0.0f);
        EXPECT_EQ (dsp->networkBlocksRun(), 0u);
        EXPECT_TRUE (dsp->channelIdle (0));

        run (*dsp, noise (1024, 3));
        EXPECT_GT (dsp->networkBlocksRun(), 0u);
    }
}

TEST (ZorDsp, GateGoesIdleAndTheNetworkRestartsFromItsSettledState)
{
    auto dsp = makeDsp();
    const auto burst = noise (1000, 5);
    std::vector<float> signal = burst;
    signal.resize (20000, 0.0f);

    const auto first = run (*dsp, signal, 250);
    const auto runsAfterFirst = dsp->networkBlocksRun();
    EXPECT_TRUE (dsp->channelIdle (0));
    // Idle comes ~2.5k samples (fast release to -120 dB) + 4,800 (cooldown) after the burst.
    // From then on the wet signal is exactly zero.
    for (size_t i = 9000; i < first.size(); ++i)
        ASSERT_EQ (first[i], 0.0f) << i;

    const auto quiet = run (*dsp, std::vector<float> (5000, 0.0f), 250);
    EXPECT_EQ (dsp->networkBlocksRun(), runsAfterFirst) << "an idle channel must not run its network";

    // The same burst again gives bit for bit the same output: the network restarted from rest.
    const auto second = run (*dsp, signal, 250);
    for (size_t i = 0; i < 1500; ++i)
        ASSERT_EQ (second[i], first[i]) << i;
}

TEST (ZorDsp, SwitchingTheGateOffAndOnStartsFromRest)
{
    auto dsp = makeDsp();
    run (*dsp, noise (512, 6));
    EXPECT_FALSE (dsp->channelIdle (0));
    dsp->setGateEnabled (false);
    EXPECT_TRUE (dsp->channelIdle (0));   // at rest
    const auto before = dsp->networkBlocksRun();
    run (*dsp, std::vector<float> (512, 0.0f));
    EXPECT_GT (dsp->networkBlocksRun(), before);   // without the gate the network always runs

    dsp->setGateEnabled (true);
    const auto during = dsp->networkBlocksRun();
    run (*dsp, std::vector<float> (512, 0.0f));
    EXPECT_EQ (dsp->networkBlocksRun(), during);   // idle from the start again
}

TEST (ZorDsp, DriveAndMakeupFollowTheLawWithTheirRamps)
{
    DspOptions o;
    o.law.driveDb = [] (int mode, float d) { return mode == 0 ? -20.0f + 20.0f * d : -10.0f; };
    o.law.makeupDb = [] (int, float d) { return 6.0f - 12.0f * d; };
    auto dsp = makeDsp (o);

    const auto gain = [] (float db) { return std::pow (10.0f, db / 20.0f); };
    std::vector<float> drive, makeup;
    auto block = noise (256, 9);
    dsp->setDrive (1.0f, 1.0f, 0);
    for (int b = 0; b < 10; ++b)
    {
        run (*dsp, block, 256);
        drive.insert (drive.end(), dsp->driveGainTrace().begin(), dsp->driveGainTrace().begin() + 256);
        makeup.insert (makeup.end(), dsp->makeupGainTrace().begin(), dsp->makeupGainTrace().begin() + 256);
    }
    // Snapped to the law at drive 0.5 before the change.
    EXPECT_NEAR (drive[0], gain (-10.0f), 1e-3f);
    // The drive glides for 20 ms (1,920 samples); the law follows every 32 samples and the
    // gains glide 2 ms (192 samples) after each evaluation: the last one lands at 1888 + 191.
    EXPECT_NE (drive[2078], gain (0.0f));
    EXPECT_EQ (drive[2079], gain (0.0f));
    EXPECT_EQ (makeup[2079], gain (-6.0f));
    for (size_t i = 1; i < 2079; ++i)   // equal-ratio steps only ever rise here
        ASSERT_GE (drive[i], drive[i - 1] * 0.99999f);
}

TEST (ZorDsp, MixRampLandsOnItsTargetAfterTwentyMilliseconds)
{
    // The Mod family fails to load here: its wet signal is the drive-gained input itself,
    // so with a -6.02 dB drive law the output is x * (1 - m / 2).
    DspOptions o;
    o.mode = 1;
    o.failFamily = 1;
    o.mix = 0.0f;
    o.law.driveDb = [] (int, float) { return -6.0206f; };
    o.law.makeupDb = [] (int, float) { return 0.0f; };
    auto dsp = makeDsp (o);
    const float g = std::pow (10.0f, -6.0206f / 20.0f);

    dsp->setDrive (0.5f, 1.0f, 1);
    const auto out = run (*dsp, std::vector<float> (3000, 1.0f), 100);
    // Sample 0 meets the one-sample alignment; from then on out = g * m + (1 - m).
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_GT (out[1918], g);
    EXPECT_EQ (out[1919], g);   // the 1,920th mix value is the target exactly
    EXPECT_EQ (out[2999], g);
}

TEST (ZorDsp, ModeChangeCrossfadesFromTheNewFamilysSettledState)
{
    const auto in = noise (6000, 21);
    const size_t switchAt = 2048;

    auto steady = makeDsp();   // stays in Rec
    const auto rec = run (*steady, in, 256);

    auto switching = makeDsp();
    std::vector<float> head (in.begin(), in.begin() + switchAt), tail (in.begin() + switchAt, in.end());
    auto out = run (*switching, head, 256);
    switching->setDrive (0.5f, 1.0f, 1);
    EXPECT_EQ (switching->fadeSamplesRemaining(), 960);
    const auto after = run (*switching, tail, 256);
    out.insert (out.end(), after.begin(), after.end());

    DspOptions fresh;   // Mod from rest, fed only what follows the switch
    fresh.mode = 1;
    auto modFromRest = makeDsp (fresh);
    const auto mod = run (*modFromRest, tail, 256);

    for (size_t i = 0; i < switchAt; ++i)
        ASSERT_EQ (out[i], rec[i]) << i;
    for (size_t i = 0; i < tail.size(); ++i)
    {
        const size_t n = switchAt + i;
        if (i < 960)
        {
            const float w = 1.0f - static_cast<float> (960 - static_cast<int> (i)) / 960.0f;
            ASSERT_NEAR (out[n], w * mod[i] + (1.0f - w) * rec[n], 1e-6f) << i;
        }
        else
            ASSERT_EQ (out[n], mod[i]) << i;
    }
    EXPECT_EQ (switching->fadeSamplesRemaining(), 0);
    EXPECT_EQ (out[switchAt], rec[switchAt]);   // the fade starts from the old network alone
}

TEST (ZorDsp, ModeChangeBeforeTheFirstBlockIsInstant)
{
    auto dsp = makeDsp();
    dsp->setDrive (0.5f, 1.0f, 1);
    EXPECT_EQ (dsp->fadeSamplesRemaining(), 0);
    run (*dsp, noise (256, 1));
    dsp->reset();
    dsp->setDrive (0.5f, 1.0f, 0);
    EXPECT_EQ (dsp->fadeSamplesRemaining(), 0);
}

TEST (ZorDsp, DryPathDelayAndPrePad)
{
    const auto in = noise (1000, 4);
    for (int prePad : { 0, 1 })
    {
        DspOptions o;
        o.mix = 0.0f;
        auto dsp = makeDsp (o);
        dsp->prePad = prePad;
        const auto out = run (*dsp, in, 128);
        const int delay = 1 + prePad;
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (out[i], i < static_cast<size_t> (delay) ? 0.0f : in[i - static_cast<size_t> (delay)]) << i;
    }

    // With the 5 Hz high-pass the dry signal loses its DC.
    DspOptions o;
    o.mix = 0.0f;
    o.dcHz = 5.0f;
    auto dsp = makeDsp (o);
    const auto out = run (*dsp, std::vector<float> (96000, 0.5f));
    EXPECT_LT (std::abs (out.back()), 1e-3f);
}

TEST (ZorDsp, NonFiniteInputIsTreatedAsSilence)
{
    auto in = noise (4096, 8);
    auto clean = in;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (size_t i = 0; i < 3; ++i)
    {
        in[100 + i * 700] = bad[i];
        clean[100 + i * 700] = 0.0f;
    }
    auto a = makeDsp(), b = makeDsp();
    const auto outA = run (*a, in);
    const auto outB = run (*b, clean);
    EXPECT_EQ (outA, outB);
}

TEST (ZorDsp, FailedNetworkPassesItsInputThroughAndIsReported)
{
    std::vector<std::string> lines;
    auto dsp = std::make_unique<ZorDsp>();
    dsp->setModelProvider (dsptest::testProvider (1));
    dsp->onDiagnostic = [&] (const char* line) { lines.emplace_back (line); };
    dsp->setDcBlockHz (0.0f);
    dsp->setDrive (0.5f, 1.0f, 1);
    dsp->prepare ({ 96000.0, 256u, 2u });

    ASSERT_EQ (lines.size(), 1u);
    EXPECT_NE (lines[0].find ("mod"), std::string::npos);
    EXPECT_TRUE (dsp->familyLoaded (0));
    EXPECT_FALSE (dsp->familyLoaded (1));

    const auto in = noise (1000, 12);
    const auto out = run (*dsp, in, 256);
    EXPECT_EQ (out[0], 0.0f);
    for (size_t i = 1; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i - 1]) << i;   // no drive law: gain 1, aligned by one sample
}

TEST (ZorDsp, BuiltInNetworksUnsealAndLoad)
{
    const int sizes[2][2] = { { 29324, 13420 }, { 29324, 13420 } };
    if (ZorDsp::cleanNetwork (0).size == 0)
        GTEST_SKIP() << "resources/networks/*.json were not there when this build was configured";
    for (int family = 0; family < 2; ++family)
        for (int index = 0; index < 2; ++index)
        {
            const auto& entry = family == 0 ? ZorDsp::cleanNetwork (index) : ZorDsp::modNetwork (index);
            EXPECT_EQ (entry.size, static_cast<uint32_t> (sizes[family][index]));
            const auto m = ZorDsp::model (family, family == 0 ? ZorDsp::Pair { index, 0 } : ZorDsp::Pair { 0, index });
            EXPECT_EQ (m.info.hiddenSize, index == 0 ? 24 : 16);
            EXPECT_EQ (m.info.numLayers, 2);
            EXPECT_EQ (m.weights.size(), index == 0 ? 7321u : 3345u);
        }

    for (int lowCpu : { 0, 1 })
    {
        ZorDsp dsp;
        std::vector<std::string> lines;
        dsp.onDiagnostic = [&] (const char* line) { lines.emplace_back (line); };
        dsp.banks.lowCpu = lowCpu;
        dsp.banks.effective = ZorDsp::effectiveFor ({}, lowCpu);
        dsp.prepare ({ 96000.0, 512u, 2u });
        EXPECT_TRUE (lines.empty());
        EXPECT_TRUE (dsp.familyLoaded (0));
        EXPECT_TRUE (dsp.familyLoaded (1));
        EXPECT_EQ (dsp.alignLengthFor (0), 1);
        EXPECT_EQ (dsp.alignLengthFor (1), 0);
    }
}

TEST (ZorDsp, BuiltInFamiliesLeaveTheEngineAlignedWithTheDrySignal)
{
    if (ZorDsp::cleanNetwork (0).size == 0)
        GTEST_SKIP() << "resources/networks/*.json were not there when this build was configured";

    // A quiet 750 Hz tone (a whole period is 128 samples), where both characters are
    // close to linear: the wet signal's delay is the dry signal's one sample, give or
    // take the colouring's own phase. Without Mod's one-sample alignment Mod would sit a
    // whole sample later; the trained characters' own phase at this frequency differs by
    // about half a sample, so that is all the two may differ by.
    const double freq = 750.0;
    double delays[2] = {};
    std::vector<float> in (96000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float> (0.05 * std::sin (2.0 * std::numbers::pi * freq * static_cast<double> (i) / 96000.0));
    for (int mode : { 0, 1 })
    {
        ZorDsp dsp;
        dsp.setDrive (0.5f, 1.0f, mode);
        dsp.setDcBlockHz (0.0f);
        dsp.prepare ({ 96000.0, 256u, 1u });
        const auto out = run (dsp, in, 256, 1);
        std::complex<double> x {}, y {};
        for (size_t i = 48000; i < 48000 + 128 * 300; ++i)
        {
            const auto e = std::polar (1.0, -2.0 * std::numbers::pi * freq * static_cast<double> (i) / 96000.0);
            x += static_cast<double> (in[i]) * e;
            y += static_cast<double> (out[i]) * e;
        }
        delays[mode] = -std::arg (y / x) / (2.0 * std::numbers::pi * freq / 96000.0);
        EXPECT_NEAR (delays[mode], 1.0, 0.35) << "mode " << mode;
    }
    EXPECT_LT (std::abs (delays[0] - delays[1]), 0.75);
}

TEST (ZorDsp, NetworkTablesAndAlignment)
{
    EXPECT_EQ (&ZorDsp::cleanNetwork (5), &ZorDsp::cleanNetwork (1));
    EXPECT_EQ (&ZorDsp::cleanNetwork (-3), &ZorDsp::cleanNetwork (0));
    EXPECT_EQ (ZorDsp::modNetwork (0).latency, 1);
    EXPECT_EQ (ZorDsp::cleanNetwork (0).latency, 0);

    using P = ZorDsp::Pair;
    EXPECT_EQ (ZorDsp::effectiveFor (P { 0, 0 }, 1), (P { 1, 1 }));
    EXPECT_EQ (ZorDsp::effectiveFor (P { 1, 0 }, 1), (P { 1, 1 }));
    EXPECT_EQ (ZorDsp::effectiveFor (P { 0, 1 }, 0), (P { 0, 1 }));
    EXPECT_EQ (ZorDsp::effectiveFor (P { 0, 0 }, 2), (P { 0, 0 }));

    auto dsp = makeDsp();
    struct Row { int family, value, align; };
    const Row rows[] = { { 0, 0, 1 }, { 0, 1, 1 }, { 0, 2, 0 }, { 0, 3, 0 }, { 1, 0, 0 }, { 1, 1, 1 }, { 1, 2, 0 } };
    for (const auto& r : rows)
    {
        dsp->setNetworkDelay (r.family, r.value);
        EXPECT_EQ (dsp->alignLengthFor (static_cast<size_t> (r.family)), r.align)
            << "family " << r.family << " value " << r.value;
    }
}

TEST (ZorDsp, SwapNetworksChecksTheChannelCount)
{
    auto dsp = makeDsp();
    ZorDsp::Banks wrong;
    {
        ZorDsp other;
        other.setModelProvider (dsptest::testProvider());
        other.prepare ({ 96000.0, static_cast<juce::uint32> (maxBlock), 3u });
        other.loadBanks (wrong);
    }
    EXPECT_FALSE (dsp->swapNetworks (wrong));
    EXPECT_EQ (wrong.engines[0].size(), 3u);   // untouched

    ZorDsp::Banks right;
    right.effective = { 1, 1 };
    right.lowCpu = 1;
    dsp->loadBanks (right);
    EXPECT_TRUE (dsp->swapNetworks (right));
    EXPECT_EQ (dsp->banks.lowCpu, 1);
    EXPECT_EQ (right.engines[0].size(), 2u);   // the replaced networks come back to the caller
    run (*dsp, noise (512, 2));
}

TEST (ZorDsp, EmptyBlockAdvancesNothing)
{
    auto dsp = makeDsp();
    run (*dsp, noise (256, 3));
    dsp->setDrive (0.5f, 1.0f, 1);
    const int fade = dsp->fadeSamplesRemaining();
    float* none[2] = { nullptr, nullptr };
    juce::dsp::AudioBlock<float> empty (none, 2, 0);
    dsp->process (juce::dsp::ProcessContextReplacing<float> (empty));
    EXPECT_EQ (dsp->fadeSamplesRemaining(), fade);
}

TEST (ResampledZorDsp, RunsAtTheInternalRateBetweenTheStages)
{
    keldane::Resampled<ZorDsp> engine;
    engine.dsp.setModelProvider (dsptest::testProvider());
    engine.dsp.setDrive (0.5f, 0.0f, 0);   // dry only: a delayed copy of the input
    engine.dsp.setDcBlockHz (0.0f);
    ASSERT_TRUE (engine.pair.prepare (48000.0, 96000.0, 256, 2, keldane::Quality::standard(), keldane::Quality::standard()));
    engine.dsp.prepare ({ 96000.0, static_cast<juce::uint32> (engine.pair.maxInternalBlock()), 2u });

    std::vector<float> l (256, 0.0f), r (256, 0.0f);
    l[0] = r[0] = 1.0f;
    std::vector<float> out;
    for (int b = 0; b < 4; ++b)
    {
        float* ch[] = { l.data(), r.data() };
        juce::dsp::AudioBlock<float> block (ch, 2, 256);
        engine.process (juce::dsp::ProcessContextReplacing<float> (block));
        out.insert (out.end(), l.begin(), l.end());
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
    }
    // The pair's 84 samples plus the engine's one sample at 96 kHz (half a host sample):
    // the peak lands between 84 and 85.
    size_t peak = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (std::abs (out[i]) > std::abs (out[peak]))
            peak = i;
    EXPECT_TRUE (peak == 84 || peak == 85) << peak;
    EXPECT_NEAR (out[84], out[85], 1e-3f);
}
