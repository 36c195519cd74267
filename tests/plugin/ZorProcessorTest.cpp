/*
 * Tests ZorProcessor in a temporary folder: its reported latency by sample rate and low-latency
 * mode, the switch between engines in real time and offline, its dev commands, diagnostic log
 * lines, meters, test tone, output gain ramp, session chunks and mono layout. Fixture builds on
 * ProcessorInTempFolder. setParam writes a plain value as a normalised one and notifies the host.
 * block runs processBlock on a stereo buffer filled with one constant value. diagLines collects
 * the log and keeps the text after each line's first double space.
 */
#include "plugin/DevCommands.h"
#include "plugin/PluginProcessor.h"
#include "tests/support/ProcessorInTempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
    struct Fixture : ::testing::Test, zr_test_support::ProcessorInTempFolder
    {
        ZorProcessor& p() { return *processor; }

        void setParam (const char* id, float plain)
        {
            auto* param = p().parameters.getParameter (id);
            // convertTo0to1 lets callers pass plain values such as -12 dB or 0.3 for drive.
            param->setValueNotifyingHost (param->convertTo0to1 (plain));
        }

        juce::AudioBuffer<float> block (int n, float value)
        {
            juce::AudioBuffer<float> b (2, n);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, n);
            juce::MidiBuffer midi;
            p().processBlock (b, midi);
            return b;
        }

        juce::StringArray diagLines()
        {
            p().diag.collect();
            juce::StringArray lines;
            for (auto& l : p().diag.collectedLines())
                lines.add (l.fromFirstOccurrenceOf ("  ", false, false));
            return lines;
        }
    };
} // namespace

using ProcessorTest = Fixture;

TEST_F (ProcessorTest, ConstructionReportsLatencyAndRegistersCommands)
{
    // 85 samples is reported before any prepare.
    EXPECT_EQ (p().getLatencySamples(), 85) << "48 kHz standard, before any prepare";
    EXPECT_EQ (p().getName(), "Zorelle Ririv");
    EXPECT_TRUE (p().acceptsMidi());
    EXPECT_EQ (p().getBypassParameter(), p().parameters.getParameter ("bypass"));
    EXPECT_EQ (p().getParameters().size(), 6);

    auto& registry = keldane::e2e::DevCommands::instance();
    for (auto* name : { "tone", "resampling", "engine", "drivedb" })
        EXPECT_TRUE (registry.contains (name)) << name;
    // The dev commands report the processor's live state: standard resampling with latency 85, and
    // an engine at rate 96000.
    EXPECT_EQ (registry.run ("resampling", {}).text, "standard latency=85");
    EXPECT_EQ (registry.run ("engine", {}).text, "rec=0 mod=0 high rate=96000");
    EXPECT_TRUE (registry.run ("drivedb", {}).text.containsChar ('.'));

    const auto lines = diagLines();
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_TRUE (lines[0].startsWith ("instance created v1.0.0 (")) << lines[0];

    // Destroying the processor unregisters all four commands from the shared registry.
    processor.reset();
    for (auto* name : { "tone", "resampling", "engine", "drivedb" })
        EXPECT_FALSE (registry.contains (name)) << name;
}

TEST_F (ProcessorTest, WetLatencyAndReportedLatencyByRate)
{
    struct Case
    {
        double rate;
        int native;
    };
    // The wet path's own latency is 1 sample up to 96 kHz and 2 at 176.4 and 192 kHz.
    for (const auto& c : { Case { 44100.0, 1 }, Case { 48000.0, 1 }, Case { 88200.0, 1 }, Case { 96000.0, 1 }, Case { 176400.0, 2 },
                           Case { 192000.0, 2 } })
        EXPECT_EQ (p().nativeWetLatency (c.rate), c.native) << c.rate;
    // prePadFor flips between 48001 and 48002 Hz.
    EXPECT_TRUE (p().prePadFor (48001.0));
    EXPECT_FALSE (p().prePadFor (48002.0));

    p().prepareToPlay (44100.0, 512);
    EXPECT_EQ (p().getLatencySamples(), 85);
    p().prepareToPlay (96000.0, 512);
    // After preparing at 96 kHz the reported latency is the wet path's own single sample.
    EXPECT_EQ (p().getLatencySamples(), 1);
    EXPECT_FALSE (p().monoFanOut);
}

TEST_F (ProcessorTest, LowLatencyBeforePrepareAndLegacyQuality)
{
    p().state.quality.set (true, {});
    // Setting the legacy quality flag does not stick; it turns on resampling instead, which
    // reconfigures the latency to 7 even before prepare.
    EXPECT_FALSE (p().state.quality.get());
    EXPECT_TRUE (p().state.resampling.get());
    EXPECT_EQ (p().getLatencySamples(), 7) << "reconfigured before prepare";

    p().prepareToPlay (44100.0, 512);
    // At 44.1 kHz the low-latency mode reports 9 samples, not the 7 seen at 48 kHz.
    EXPECT_EQ (p().getLatencySamples(), 9);
    EXPECT_TRUE (p().diagnosticsHeader().contains ("lowLatencyCpuMode=on engaged=yes fullQualityExports=on"));

    p().state.resampling.set (false, {});
    EXPECT_EQ (p().getLatencySamples(), 85);
    // Turning resampling off takes effect at once and logs the new mode with its rate and latency.
    EXPECT_TRUE (diagLines().joinIntoString ("\n").contains ("low latency/cpu mode off rate=44100 latency=85"));
}

TEST_F (ProcessorTest, OfflineRenderingFollowsFullQualityExports)
{
    p().prepareToPlay (48000.0, 512);
    p().state.resampling.set (true, {});
    ASSERT_EQ (p().getLatencySamples(), 7);

    p().setNonRealtime (true); // entering offline switches at once
    EXPECT_EQ (p().getLatencySamples(), 85);
    EXPECT_FALSE (p().lowLatencyEngaged);

    // Back to real time: the audio thread only asks; the message thread builds the switch,
    // the next block swaps it in, and the message thread reports the latency.
    p().setNonRealtime (false);
    block (512, 0.1f);
    EXPECT_FALSE (p().lowLatencyEngaged) << "nothing built on the audio thread";
    p().serviceModeSwitch();
    EXPECT_FALSE (p().lowLatencyEngaged) << "the previous engine runs until a block boundary";
    EXPECT_EQ (p().getLatencySamples(), 85);
    block (512, 0.1f);
    EXPECT_TRUE (p().lowLatencyEngaged);
    p().serviceModeSwitch();
    EXPECT_EQ (p().getLatencySamples(), 7);
    EXPECT_TRUE (diagLines().joinIntoString ("\n").contains ("low latency/cpu mode on rate=48000 latency=7"));

    // A switch built but not yet taken is dropped when rendering starts again.
    p().setNonRealtime (true);
    p().setNonRealtime (false);
    // This builds a switch on the message thread, but going offline again before any block takes
    // it, so the block below still runs the standard engine.
    p().serviceModeSwitch();
    p().setNonRealtime (true);
    block (512, 0.1f);
    EXPECT_FALSE (p().lowLatencyEngaged);
    EXPECT_EQ (p().getLatencySamples(), 85);
    p().setNonRealtime (false);
    // A fresh switch is built for the new real-time period; the next block takes it and the second
    // service reports 7.
    p().serviceModeSwitch();
    block (512, 0.1f);
    p().serviceModeSwitch();
    EXPECT_EQ (p().getLatencySamples(), 7);

    // With full-quality exports off, going offline no longer forces the standard engine.
    p().state.fullQualityExports.set (false, {});
    p().setNonRealtime (true);
    EXPECT_EQ (p().getLatencySamples(), 7) << "full-quality exports off: rendering keeps low latency";
    p().state.resampling.set (false, {});
    EXPECT_EQ (p().getLatencySamples(), 85) << "switches while rendering";
}

TEST_F (ProcessorTest, PrepareLogsOnlyChanges)
{
    p().prepareToPlay (48000.0, 512);
    p().prepareToPlay (44100.0, 256);
    p().prepareToPlay (44100.0, 256);
    int prepares = 0;
    for (auto& line : diagLines())
        if (line.startsWith ("prepare "))
        {
            ++prepares;
            // Only one prepare line appears, for 44100 and 256; repeating the same setup logs
            // nothing.
            EXPECT_EQ (line, "prepare sr=44100 block=256 in=2 out=2 latency=85");
        }
    EXPECT_EQ (prepares, 1);
}

TEST_F (ProcessorTest, MetersFollowDriveAndStopWhenOut)
{
    p().prepareToPlay (48000.0, 512);
    EXPECT_EQ (p().meters.channelCount.load(), 2);

    block (512, 0.5f);
    // A constant 0.5 reads 20 × log10 (0.5) ≈ −6.02 dB, and take empties the meter so the next
    // read gets nothing.
    EXPECT_NEAR (p().meters.take (0), -6.02f, 0.01f);
    EXPECT_EQ (p().meters.take (0), keldane::MeterLevels::nothing) << "consumed once";

    setParam ("drive", 1.0f);
    block (512, 0.5f);
    // Full drive raises the same 0.5 input to about −1.27 dB.
    EXPECT_NEAR (p().meters.take (1), -1.27f, 0.01f);

    block (512, 0.5f);
    block (512, 0.1f); // a quieter block does not lower an unread level
    // The level is the highest since the last take, so the quieter block does not replace the
    // −1.27 dB still waiting.
    EXPECT_NEAR (p().meters.take (0), -1.27f, 0.01f);

    block (512, 0.0f);
    // Silence reads as the −100 dB floor, not as nothing.
    EXPECT_EQ (p().meters.take (0), -100.0f);

    setParam ("inOut", 0.0f);
    block (512, 0.5f);
    // With inOut set to Out no level is posted at all.
    EXPECT_EQ (p().meters.take (0), keldane::MeterLevels::nothing);
}

TEST_F (ProcessorTest, HeldEngineWordGivesSilenceAndNoMeters)
{
    p().prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> b (2, 512);
    b.clear();
    b.setSample (0, 10, 0.7f);
    {
        // Holding engineLock while processBlock runs keeps the block from the engine: the output
        // is silence and no meter level is posted.
        const juce::SpinLock::ScopedLockType held (p().engineLock);
        juce::MidiBuffer midi;
        p().processBlock (b, midi);
    }
    EXPECT_EQ (b.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (p().meters.take (0), keldane::MeterLevels::nothing);
}

TEST_F (ProcessorTest, TestToneReplacesTheInput)
{
    p().prepareToPlay (48000.0, 512);
    auto& registry = keldane::e2e::DevCommands::instance();
    EXPECT_TRUE (registry.run ("tone", "-6").ok);
    EXPECT_FLOAT_EQ (p().testToneDb.load(), -6.0f);
    // 480 samples at 48 kHz is 10 ms, more than four cycles at 440 Hz, so the tone reaches its
    // peak within the block.
    block (480, 0.0f);
    EXPECT_NEAR (p().meters.take (0), -6.0f, 0.01f) << "a 440 Hz sine of amplitude 0.501";

    registry.run ("tone", "-998");
    block (480, 0.9f);
    EXPECT_EQ (p().meters.take (0), -100.0f) << "a silent tone still replaces the input";

    registry.run ("tone", "");
    // An empty argument sets the level to 0 dB.
    EXPECT_FLOAT_EQ (p().testToneDb.load(), 0.0f);
    registry.run ("tone", "off");
    block (480, 0.25f);
    EXPECT_NEAR (p().meters.take (0), -12.04f, 0.01f) << "input passes again";
}

TEST_F (ProcessorTest, OutputGainRampsInEqualDecibelSteps)
{
    p().prepareToPlay (48000.0, 2048);
    setParam ("inOut", 0.0f); // the gain still applies to the delayed dry signal
    // Four warm-up blocks at unity let earlier ramps finish before the change.
    for (int i = 0; i < 4; ++i)
        block (2048, 1.0f);

    setParam ("output", -12.0f);
    const auto out = block (2048, 1.0f);
    const float target = std::pow (10.0f, -12.0f / 20.0f);
    // The ramp takes exactly 960 samples, 20 ms at 48 kHz, ending on 10^(−12/20) ≈ 0.251 at the
    // 960th sample.
    EXPECT_FLOAT_EQ (out.getSample (0, 959), target) << "lands after exactly 960 samples";
    EXPECT_GT (out.getSample (0, 958), target);
    // Neighbouring samples keep the same ratio early and late in the ramp, so each step is the
    // same number of decibels.
    EXPECT_NEAR (out.getSample (0, 101) / out.getSample (0, 100), out.getSample (0, 801) / out.getSample (0, 800), 1e-5f);
    EXPECT_FLOAT_EQ (out.getSample (1, 2000), target);

    setParam ("bypass", 1.0f); // bypass ramps the gain back to unity whatever the output setting
    block (2048, 1.0f);
    // The first bypassed block ramps the gain back to unity; by the second one the output is 1.0.
    EXPECT_FLOAT_EQ (block (2048, 1.0f).getSample (0, 100), 1.0f);
}

TEST_F (ProcessorTest, DiagnosticsHeaderDescribesTheInstance)
{
    p().prepareToPlay (48000.0, 512);
    const auto header = p().diagnosticsHeader();
    EXPECT_TRUE (header.startsWith ("Zorelle Ririv 1.0.0 (Release)\n"));
    EXPECT_TRUE (header.contains ("\naudio: sr=48000 block=512 in=2 out=2 latency=85 lowLatencyCpuMode=off engaged=no "
                                  "fullQualityExports=on\n"))
        << header;
    EXPECT_TRUE (header.contains ("\nengine: rec=0 mod=0 tier=high rate=96000\n")) << header;
    EXPECT_TRUE (header.contains ("\npreset: ")) << header;
}

TEST_F (ProcessorTest, SessionRoundTripThroughTheProcessor)
{
    setParam ("drive", 0.3f);
    setParam ("mode", 1.0f);
    p().state.resampling.set (true, {});
    juce::MemoryBlock chunk;
    p().getStateInformation (chunk);

    ZorProcessor other (folder);
    other.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_NEAR (other.parameters.getRawParameterValue ("drive")->load(), 0.3f, 1e-6f);
    EXPECT_EQ (other.parameters.getRawParameterValue ("mode")->load(), 1.0f);
    EXPECT_TRUE (other.state.resampling.get());
    // The restored resampling setting reconfigures the new processor to low latency, 7 samples at
    // once.
    EXPECT_EQ (other.getLatencySamples(), 7);

    other.setStateInformation (nullptr, 0);
    const char junk[] = "not a session";
    other.setStateInformation (junk, (int) sizeof (junk));
    // A null or unreadable chunk leaves the drive restored earlier.
    EXPECT_NEAR (other.parameters.getRawParameterValue ("drive")->load(), 0.3f, 1e-6f);
}

TEST_F (ProcessorTest, SettingsThreadAndAudioThreadSwitchConcurrently)
{
    // On Linux the host's threads and JUCE's message thread reach the processor at the same
    // time: a settings change (mode switch) races offline switches made between audio blocks.
    p().prepareToPlay (48000.0, 256);
    std::atomic<bool> stop { false };
    std::atomic<int> nonFinite { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> b (2, 256);
        juce::MidiBuffer midi;
        for (int i = 0; ! stop.load(); ++i)
        {
            // Alternates every seven blocks: blocks 0 to 6 in real time, 7 to 13 offline, and so
            // on.
            p().setNonRealtime ((i / 7) % 2 == 1);
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 256; ++s)
                    b.setSample (ch, s, 0.1f * std::sin ((float) (i * 256 + s) * 0.01f));
            p().processBlock (b, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 256; ++s)
                    if (! std::isfinite (b.getSample (ch, s)))
                        ++nonFinite;
        }
        p().setNonRealtime (false);
    });

    // Forty toggles with 2 ms pauses; the last, i = 39, turns resampling off.
    for (int i = 0; i < 40; ++i)
    {
        p().state.resampling.set (i % 2 == 0, {});
        juce::Thread::sleep (2);
    }
    stop = true;
    audio.join();

    EXPECT_EQ (nonFinite.load(), 0);
    // The last settings win: resampling off, real time -> standard latency, engine in step.
    EXPECT_FALSE (p().state.resampling.get());
    EXPECT_FALSE (p().lowLatencyEngaged);
    EXPECT_EQ (p().getLatencySamples(), 85);
    p().state.resampling.set (true, {});
    // Changed from this thread in real time, resampling engages the low-latency engine at once.
    EXPECT_TRUE (p().lowLatencyEngaged);
    EXPECT_EQ (p().getLatencySamples(), 7);
}

TEST_F (ProcessorTest, SaturationMixFollowsDriveAndMode)
{
    p().prepareToPlay (48000.0, 256);
    struct Case
    {
        float drive;
        float mode;
        float mix;
    };
    // Mode 0 leaves the mix at 0 up to drive 0.5, then raises it by 0.6 per unit of drive: 0.75
    // gives 0.15 and 1.0 gives 0.3; mode 1 keeps it at 0.
    for (const auto& c : { Case { 0.3f, 0, 0.0f }, Case { 0.5f, 0, 0.0f }, Case { 0.75f, 0, 0.15f }, Case { 1.0f, 0, 0.3f },
                           Case { 1.0f, 1, 0.0f } })
    {
        setParam ("drive", c.drive);
        setParam ("mode", c.mode);
        block (256, 0.1f);
        EXPECT_NEAR (p().engine.dsp.recSat.mix, c.mix, 1e-6f) << c.drive << " mode " << c.mode;
    }
}

TEST_F (ProcessorTest, MonoLayoutMetersOneChannelAndNetworkChoiceIsLogged)
{
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p().setBusesLayout (mono));
    p().prepareToPlay (48000.0, 256);
    EXPECT_EQ (p().meters.channelCount.load(), 1);
    EXPECT_EQ (p().channels, 1);
    // A mono layout meters one channel and runs one channel without fanning mono out.
    EXPECT_FALSE (p().monoFanOut);

    p().applyNetworks();
    // applyNetworks logs the engine line with its tier, rate and latency.
    EXPECT_TRUE (diagLines().contains ("engine rec=0 mod=0 tier=high rate=96000 latency=85"));
}
