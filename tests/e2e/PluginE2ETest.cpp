// End-to-end tests: the built VST3 bundle loaded through JUCE's VST3 hosting.

#include "CountingHooks.h"
#include "PluginHost.h"

#include "dsp/ResamplerPair.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

using namespace zr_e2e;

namespace
{
    // Indices into getParameters(), in the plug-in's own order (SixParametersWithTheirTexts checks
    // the names in this order). The first five can be automated; bypass is the host's bypass.
    enum Param
    {
        drive = 0,
        mix,
        output,
        mode,
        inOut,
        bypass
    };

    /** The latency the plug-in reports right now, asked through its own VST3 interface. */
    int pluginLatency (juce::AudioPluginInstance& plugin)
    {
        // The instance's platform data is read as the VST3 IComponent, which is what this cast
        // takes it to be.
        auto* component = static_cast<Steinberg::Vst::IComponent*> (plugin.getPlatformSpecificData());
        if (component == nullptr)
            return -1;
        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        // A successful queryInterface returns a counted reference, which release() below gives
        // back. -1 means either the component or its audio-processor interface could not be
        // reached.
        if (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) != Steinberg::kResultOk
            || processor == nullptr)
            return -1;
        const int latency = (int) processor->getLatencySamples();
        processor->release();
        return latency;
    }

    /** The host's own view of the latency (its AudioPluginInstance), which follows the
        plug-in's change notifications on the host's message thread: pumps that thread until
        it says `expected`, or gives up. A change the plug-in makes on its own thread is
        read this way, as a host reads it, never by polling the plug-in's field meanwhile. */
    int waitForHostLatency (juce::AudioPluginInstance& plugin, int expected, int timeoutMs = 3000)
    {
        // Checks every 10 ms until the limit and then returns the last value even if it differs,
        // so the failing EXPECT prints what the host actually saw.
        for (int waited = 0; plugin.getLatencySamples() != expected && waited < timeoutMs; waited += 10)
            pumpMessages (10);
        return plugin.getLatencySamples();
    }

    /** Waits (pumping the host's messages) until the plug-in reports `expected`, or gives up. */
    int waitForLatency (juce::AudioPluginInstance& plugin, int expected, int timeoutMs = 3000)
    {
        // Asks the plug-in directly every 20 ms, pumping messages in between so work the plug-in
        // queued on the message thread can finish.
        int latency = pluginLatency (plugin);
        for (int waited = 0; latency != expected && waited < timeoutMs; waited += 20)
        {
            pumpMessages (20);
            latency = pluginLatency (plugin);
        }
        return latency;
    }

    void setParam (juce::AudioPluginInstance& plugin, int index, float normalised)
    {
        // The value reaches the processor with the next processed block, which is why several
        // tests process a block before reading state.
        plugin.getParameters()[index]->setValueNotifyingHost (normalised);
    }

    juce::AudioBuffer<float> noise (int channels, int n, unsigned seed, float level = 0.25f)
    {
        // A fixed seed gives the same buffer each time, so runs repeat and two instances can be
        // fed identical input. Samples are uniform in [-level, level).
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-level, level);
        juce::AudioBuffer<float> b (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, dist (rng));
        return b;
    }

    /** Feeds `input` through the plug-in in blocks of `block`, returning the whole output. */
    juce::AudioBuffer<float> run (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int block)
    {
        juce::AudioBuffer<float> out (input.getNumChannels(), input.getNumSamples());
        juce::AudioBuffer<float> chunk (input.getNumChannels(), block);
        // The last chunk can be shorter. Example: 48000 samples in blocks of 256 gives 187 chunks
        // of 256 and one of 128.
        for (int start = 0; start < input.getNumSamples(); start += block)
        {
            const int n = std::min (block, input.getNumSamples() - start);
            // Resizing with avoidReallocating keeps the chunk's storage, and the copy below
            // overwrites every sample that is used.
            chunk.setSize (input.getNumChannels(), n, false, false, true);
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                chunk.copyFrom (ch, 0, input, ch, start, n);
            process (plugin, chunk);
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                out.copyFrom (ch, start, chunk, ch, 0, n);
        }
        return out;
    }

    bool allFinite (const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (ch, i)))
                    return false;
        return true;
    }

    /** The plug-in's session tree and the bytes that follow it (the framework's trailer). */
    struct Chunk
    {
        juce::ValueTree tree;
        juce::MemoryBlock trailer;

        // Re-serialising the decoded tree shows how many leading bytes it took up, and whatever
        // follows is kept as the trailer. Example: a 1000-byte state whose tree writes 940 bytes
        // leaves a 60-byte trailer. If the rewrite is longer than the input, as with an unreadable
        // state, the trailer stays empty.
        static Chunk from (const juce::MemoryBlock& bytes)
        {
            Chunk c;
            c.tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
            juce::MemoryOutputStream written;
            c.tree.writeToStream (written);
            if (written.getDataSize() <= bytes.getSize())
                c.trailer.append (static_cast<const char*> (bytes.getData()) + written.getDataSize(), bytes.getSize() - written.getDataSize());
            return c;
        }

        // Tree first, then the untouched trailer, so a modified chunk keeps the framework's bytes
        // after the tree.
        juce::MemoryBlock bytes() const
        {
            juce::MemoryOutputStream out;
            tree.writeToStream (out);
            out.write (trailer.getData(), trailer.getSize());
            return out.getMemoryBlock();
        }
    };

    /** Sets an instance-wide session field through the plug-in's own chunk, as a restored project would. */
    void setSessionField (juce::AudioPluginInstance& plugin, const juce::Identifier& key, bool value)
    {
        // The ASSERTs below return from this helper only. The calling test goes on, but the
        // failure is still recorded.
        auto chunk = Chunk::from (componentState (plugin));
        ASSERT_TRUE (chunk.tree.isValid());
        auto global = chunk.tree.getChildWithName ("GLOBAL");
        ASSERT_TRUE (global.isValid());
        // Instance-wide fields such as "resampling" and "fullQualityExports" live on the GLOBAL
        // child. Writing the chunk back is how the plug-in receives them.
        global.setProperty (key, value, nullptr);
        setComponentState (plugin, chunk.bytes());
    }

    int expectedStandardLatency (double rate)
    {
        keldane::ResamplerPair pair;
        const bool ok = pair.prepare (rate, 96000.0, 512, 1, keldane::Quality::standard(), keldane::Quality::standard());
        const bool prePad = rate <= 48001.0;
        // The resampler pair's own latency plus a rounded pad, doubled at rates up to 48 kHz. At
        // 88200 the pad is lround(0.919) = 1, and at 192000 it is lround(2.0) = 2. If prepare
        // fails, only the pad is counted.
        return (ok ? pair.latency() : 0) + (int) std::lround (rate * (prePad ? 2.0 : 1.0) / 96000.0);
    }
} // namespace

//==============================================================================
TEST (PluginE2E, IdentityAsTheFactoryReportsIt)
{
    // The test environment must point the home folder at a scratch directory, so preset and
    // settings files never land in a real user's folders.
    EXPECT_TRUE (juce::File ("~").getFullPathName().contains ("zr-e2e-home")) << "tests never touch the real home";
    const auto d = describe();
    EXPECT_EQ (d.name, "Zorelle Ririv");
    EXPECT_EQ (d.manufacturerName, "Keldane");
    EXPECT_EQ (d.category, "Fx|Distortion");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    // The bundle must contain the Linux x86-64 binary folder that the VST3 layout requires.
    EXPECT_TRUE (bundle().getChildFile ("Contents/x86_64-linux").isDirectory());
}

// The component's program list, as a host (or the format's validator) scans it:
// one list holding one program, named "Default".
TEST (PluginE2E, OneProgramNamedDefault)
{
    using namespace Steinberg;
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* component = static_cast<Vst::IComponent*> (plugin->getPlatformSpecificData());
    ASSERT_NE (component, nullptr);
    Vst::IUnitInfo* units = nullptr;
    // IUnitInfo is the VST3 interface that lists program lists. The reference it returns is
    // released at the end of the test.
    ASSERT_EQ (component->queryInterface (Vst::IUnitInfo::iid, (void**) &units), kResultOk);
    ASSERT_NE (units, nullptr);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.programCount, 1);
    Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
    // String128 is a fixed UTF-16 buffer, converted here to compare it with plain text.
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))),
               "Default");
    units->release();
}

TEST (PluginE2E, AcceptsStereoAndMonoOnly)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    using S = juce::AudioChannelSet;
    // One input bus and one output bus, so each check tests a single in/out pair.
    auto layout = [] (S in, S out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (S::stereo(), S::stereo())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (S::mono(), S::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (S::mono(), S::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (S::stereo(), S::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (S::create5point1(), S::create5point1())));

    // Mono runs, and silence stays silence.
    ASSERT_TRUE (plugin->setBusesLayout (layout (S::mono(), S::mono())));
    plugin->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> silence (1, 48000);
    silence.clear();
    const auto out = run (*plugin, silence, 256);
    // An exact zero: no noise, dither or denormal offset may appear on silent input.
    EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
    const auto noisy = run (*plugin, noise (1, 24000, 5), 256);
    EXPECT_TRUE (allFinite (noisy));
    EXPECT_GT (noisy.getMagnitude (0, noisy.getNumSamples()), 0.01f);
}

TEST (PluginE2E, SixParametersWithTheirTexts)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 6);

    const char* names[] = { "Drive", "Mix", "Output", "Mode", "In/Out", "Bypass" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (params[i]->getName (64), names[i]);
    EXPECT_EQ (plugin->getBypassParameter(), params[bypass]) << "the product's own bypass is the host's bypass";
    EXPECT_TRUE (plugin->hasEditor());

    struct TextCase
    {
        int index;
        float normalised;
        const char* text;
    };
    // Output maps 0..1 onto -12..+12 dB, so 0.5 shows "0.0 dB" and 0 shows "-12.0 dB". Mode 0/1
    // shows Rec/Mod, inOut 1/0 shows In/Out, and drive shows whole percents (0.125 gives "12 %").
    for (const auto& c : { TextCase { drive, 0.125f, "12 %" }, TextCase { drive, 0.5f, "50 %" }, TextCase { mix, 1.0f, "100 %" },
                           TextCase { output, 0.5f, "0.0 dB" }, TextCase { output, 0.0f, "-12.0 dB" }, TextCase { mode, 0.0f, "Rec" },
                           TextCase { mode, 1.0f, "Mod" }, TextCase { inOut, 1.0f, "In" }, TextCase { inOut, 0.0f, "Out" } })
        EXPECT_EQ (params[c.index]->getText (c.normalised, 64), c.text) << names[c.index];

    struct ValueCase
    {
        int index;
        const char* text;
        float normalised;
    };
    // Parsing accepts "db" with no space and lowercase "in". For Output, 3.5 dB is (3.5 + 12) / 24
    // = 15.5/24 normalised.
    for (const auto& c : { ValueCase { drive, "12 %", 0.12f }, ValueCase { output, "3.5db", 15.5f / 24.0f },
                           ValueCase { output, "3.5 dB", 15.5f / 24.0f }, ValueCase { mode, "Mod", 1.0f },
                           ValueCase { inOut, "Out", 0.0f }, ValueCase { inOut, "in", 1.0f } })
        EXPECT_NEAR (params[c.index]->getValueForText (c.text), c.normalised, 1e-4f) << names[c.index] << " '" << c.text << "'";

    EXPECT_FLOAT_EQ (params[drive]->getDefaultValue(), 0.5f);
    EXPECT_FLOAT_EQ (params[output]->getDefaultValue(), 0.5f);
    EXPECT_FLOAT_EQ (params[inOut]->getDefaultValue(), 1.0f);
    EXPECT_FLOAT_EQ (params[bypass]->getDefaultValue(), 0.0f);
}

TEST (PluginE2E, LatencyBeforeAndAtPrepareForEachRate)
{
    auto plugin = loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    // The latency is reported before any prepare, so a host scanning the plug-in already sees the
    // 48 kHz value.
    EXPECT_EQ (pluginLatency (*plugin), 85) << "reported before the first prepare";

    struct Case
    {
        double rate;
        int latency;
    };
    // A latency of -1 means the expected value is computed by expectedStandardLatency for that
    // rate rather than written here.
    for (const auto& c : { Case { 44100.0, 85 }, Case { 48000.0, 85 }, Case { 96000.0, 1 }, Case { 88200.0, -1 },
                           Case { 176400.0, -1 }, Case { 192000.0, -1 } })
    {
        plugin->prepareToPlay (c.rate, 512);
        const int expected = c.latency >= 0 ? c.latency : expectedStandardLatency (c.rate);
        EXPECT_EQ (pluginLatency (*plugin), expected) << c.rate;
        // The plug-in's own value is correct right after prepare. The host instance learns of it
        // through messages, so they are pumped for up to 2 s.
        for (int waited = 0; plugin->getLatencySamples() != expected && waited < 2000; waited += 20)
            pumpMessages (20);
        EXPECT_EQ (plugin->getLatencySamples(), expected) << "host's view at " << c.rate;
        // Released between rates so every case starts from a fresh prepare.
        plugin->releaseResources();
    }
}

TEST (PluginE2E, LowLatencySwitchChangesTheReportedLatency)
{
    auto plugin = loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    ASSERT_EQ (pluginLatency (*plugin), 85);

    // Turning this session field on selects low latency, which the plug-in applies on its own
    // thread. That is why the test waits instead of reading once.
    setSessionField (*plugin, "resampling", true);
    EXPECT_EQ (waitForLatency (*plugin, 7), 7) << "48 kHz low latency";
    // Gives the change notification time to reach the host instance before its view is checked.
    pumpMessages (100);
    EXPECT_EQ (plugin->getLatencySamples(), 7) << "the host was told";

    plugin->releaseResources();
    // The low-latency choice outlives a re-prepare: 44.1 kHz then reports 9 and 96 kHz reports 1.
    plugin->prepareToPlay (44100.0, 512);
    EXPECT_EQ (pluginLatency (*plugin), 9) << "44.1 kHz low latency";
    plugin->prepareToPlay (96000.0, 512);
    EXPECT_EQ (pluginLatency (*plugin), 1);

    setSessionField (*plugin, "resampling", false);
    // With the field off, a prepare at 48 kHz returns to 85.
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (waitForLatency (*plugin, 85), 85);
}

TEST (PluginE2E, ImpulseLinesUpWithTheReportedLatency)
{
    for (int modeIndex : { 0, 1 })
    {
        // Each mode gets a fresh instance, so nothing from the first run carries into the second.
        auto plugin = loadPlugin (48000.0, 256);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 256);
        const int latency = pluginLatency (*plugin);
        setParam (*plugin, mix, 1.0f);
        setParam (*plugin, mode, (float) modeIndex);

        // Warm up (ramps settle), then an impulse.
        juce::AudioBuffer<float> input (2, 48000 * 2);
        input.clear();
        const int at = 48000;
        input.setSample (0, at, 0.5f);
        input.setSample (1, at, 0.5f);
        const auto out = run (*plugin, input, 256);

        int peakAt = -1;
        float peak = 0.0f;
        // The peak is searched for from 200 samples before the impulse to 400 after it, which
        // covers the reported latency with room to spare.
        for (int i = at - 200; i < at + 400; ++i)
            if (std::abs (out.getSample (0, i)) > peak)
            {
                peak = std::abs (out.getSample (0, i));
                peakAt = i;
            }
        EXPECT_GT (peak, 0.01f);
        // Allowed to be one sample off, because the wet path's peak can land one sample either
        // side of the pure delay.
        EXPECT_NEAR (peakAt - at, latency, 1) << (modeIndex == 0 ? "Rec" : "Mod") << ": wet peak vs reported latency";

        // The same impulse through "Out" arrives exactly `latency` samples later, unchanged.
        setParam (*plugin, inOut, 0.0f);
        const auto dry = run (*plugin, input, 256);
        // The dry path must be an exact copy: the full 0.5 at exactly at + latency, zero for 2000
        // samples after it, and zero from at - 2000 up to the sample just before it.
        EXPECT_EQ (dry.getSample (0, at + latency), 0.5f);
        EXPECT_EQ (dry.getMagnitude (0, at + latency + 1, 2000), 0.0f);
        EXPECT_EQ (dry.getMagnitude (0, at - 2000, 2000 + latency), 0.0f);
    }
}

TEST (PluginE2E, OutAndHostBypassAreBitExactDelayedDry)
{
    for (int which : { inOut, bypass })
    {
        auto plugin = loadPlugin (48000.0, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        const int latency = pluginLatency (*plugin);
        // 0.25 normalised is 0.25 × 24 - 12 = -6 dB. A bypassed output must not have this gain
        // applied.
        if (which == bypass)
            setParam (*plugin, output, 0.25f); // -6 dB: a bypassed plug-in ignores it
        setParam (*plugin, drive, 0.9f);
        // inOut 0 selects Out and bypass 1 engages the host bypass. The two settings must give the
        // same delayed dry signal.
        setParam (*plugin, which, which == inOut ? 0.0f : 1.0f);

        const auto input = noise (2, 48000, 11);
        const auto out = run (*plugin, input, 512);

        // After the 10 ms fade (and the 20 ms output ramp) the output is the input, delayed, bit for bit.
        int mismatches = 0;
        // Comparison starts at 4800 samples, 100 ms at 48 kHz, well past the 10 ms fade and the 20
        // ms ramp.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 4800; i < 48000; ++i)
                if (out.getSample (ch, i) != input.getSample (ch, i - latency))
                    ++mismatches;
        EXPECT_EQ (mismatches, 0) << (which == bypass ? "host bypass" : "Out");
    }
}

TEST (PluginE2E, SilenceInGivesSilenceOut)
{
    auto plugin = loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 512);
    // Both modes with drive and mix at their maximum, the strongest settings. Silence must still
    // come out exactly zero.
    for (float m : { 0.0f, 1.0f })
    {
        setParam (*plugin, mode, m);
        setParam (*plugin, drive, 1.0f);
        setParam (*plugin, mix, 1.0f);
        juce::AudioBuffer<float> silence (2, 44100);
        silence.clear();
        const auto out = run (*plugin, silence, 512);
        EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
    }
}

TEST (PluginE2E, StateRoundTripRestoresParametersSlotsAndPresets)
{
    auto source = loadPlugin();
    ASSERT_NE (source, nullptr);
    source->prepareToPlay (48000.0, 512);
    // Normalised values for drive, mix, output, mode and inOut. Bypass is left out, so the
    // restored instance processes normally.
    const float values[] = { 0.3f, 0.7f, 0.375f, 1.0f, 0.0f };
    for (int i = 0; i < 5; ++i)
        setParam (*source, i, values[i]);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    // Processing one block lets the processor take the new values before its state is written.
    process (*source, block); // the processor takes the values with the block

    auto chunk = Chunk::from (componentState (*source));
    ASSERT_TRUE (chunk.tree.isValid());
    EXPECT_EQ (chunk.tree.getType().toString(), "ZOR_SESSION");
    EXPECT_TRUE (chunk.tree.getChildWithName ("PRESETS").isValid());

    auto target = loadPlugin();
    ASSERT_NE (target, nullptr);
    // The target gets a fresh componentState from the source, not the chunk rebuilt by the test.
    setComponentState (*target, componentState (*source));
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (target->getParameters()[i]->getValue(), values[i], 1e-5f) << i;

    // Slots and preset references come back too: the restored instance writes the same session.
    juce::ValueTree restored;
    // The restored instance may finish restoring slots and preset references asynchronously, so
    // its state is polled for up to 3 s.
    for (int waited = 0; waited < 3000; waited += 20)
    {
        restored = Chunk::from (componentState (*target)).tree;
        if (restored.isEquivalentTo (chunk.tree))
            break;
        pumpMessages (20);
    }
    EXPECT_TRUE (restored.isEquivalentTo (chunk.tree)) << restored.toXmlString() << "\nvs\n" << chunk.tree.toXmlString();

    // A chunk whose active slot is B brings B's parameters to the host.
    auto slotB = chunk;
    slotB.tree = chunk.tree.createCopy();
    slotB.tree.setProperty ("activeSlot", 1, nullptr);
    // Slot A's parameter list (child 3's first child) is copied into slot B with drive set to 0.9.
    // A restore that follows activeSlot 1 then shows 0.9 where slot A had 0.3.
    auto slotParams = slotB.tree.getChild (4); // GLOBAL, SLOT_FIELDS x2, SLOT_PARAMS A, SLOT_PARAMS B
    if (slotParams.getType().toString() == "SLOT_PARAMS")
    {
        slotParams.removeAllChildren (nullptr);
        auto params = slotB.tree.getChild (3).getChild (0).createCopy();
        for (auto p : params)
            if (p["id"].toString() == "drive")
                p.setProperty ("value", 0.9, nullptr);
        slotParams.appendChild (params, nullptr);
        slotB.tree.setProperty ("initialized", 3, nullptr);
        setComponentState (*target, slotB.bytes());
        EXPECT_NEAR (target->getParameters()[drive]->getValue(), 0.9f, 1e-5f);
    }
    else
    {
        // If the session layout differs, the test fails with the chunk dumped instead of editing
        // the wrong child.
        ADD_FAILURE() << "unexpected session layout: " << chunk.tree.toXmlString();
    }
}

TEST (PluginE2E, BadChunksLeaveAWorkingPlugin)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    setParam (*plugin, drive, 0.8f);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    process (*plugin, block);

    // The known-good state, with drive at 0.8, that every damaged variant below is derived from.
    const auto good = componentState (*plugin);
    std::mt19937 rng (7);
    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back(); // empty
    bad.emplace_back (good.getData(), good.getSize() / 2); // truncated
    bad.emplace_back (good.getData(), 3);
    juce::MemoryBlock garbage (4096);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) rng();
    bad.push_back (garbage);
    juce::MemoryBlock flipped (good);
    // Every seventh byte is altered, so the header and sizes are damaged while the overall length
    // is kept.
    for (size_t i = 0; i < flipped.getSize(); i += 7)
        flipped[i] = (char) (flipped[i] ^ 0x5a);
    bad.push_back (flipped);
    juce::MemoryBlock hugeCount ("ZOR_SESSION\0\x7f\xff\xff\xff", 16); // absurd property count
    bad.push_back (hugeCount);

    for (size_t k = 0; k < bad.size(); ++k)
    {
        // After each bad chunk, the plug-in must still turn noise into finite, non-silent output
        // at the unchanged 48 kHz latency.
        setComponentState (*plugin, bad[k]);
        pumpMessages (20);
        const auto out = run (*plugin, noise (2, 4096, (unsigned) k), 512);
        EXPECT_TRUE (allFinite (out)) << "chunk " << k;
        EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), 0.001f) << "chunk " << k;
        EXPECT_EQ (pluginLatency (*plugin), 85) << "chunk " << k;
    }
    // Checked once after all the bad chunks, so every one of them left drive at its earlier 0.8.
    EXPECT_NEAR (plugin->getParameters()[drive]->getValue(), 0.8f, 1e-5f) << "no bad chunk changed a parameter";
}

TEST (PluginE2E, OfflineRenderingLeavesLowLatencyWithFullQualityExports)
{
    for (bool fullQuality : { true, false })
    {
        auto plugin = loadPlugin (48000.0, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        // setSessionField starts from the plug-in's current chunk, so pumping here lets the first
        // field settle before the second call reads the state again.
        setSessionField (*plugin, "fullQualityExports", fullQuality);
        pumpMessages (50);
        setSessionField (*plugin, "resampling", true);
        ASSERT_EQ (waitForLatency (*plugin, 7), 7);

        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        plugin->setNonRealtime (true);
        process (*plugin, block); // the plug-in sees the offline flag with this block
        // Rendering with full-quality exports leaves low latency for the standard 85. Without that
        // setting the engine keeps 7.
        EXPECT_EQ (pluginLatency (*plugin), fullQuality ? 85 : 7) << "rendering, full quality " << fullQuality;
        ASSERT_EQ (waitForHostLatency (*plugin, fullQuality ? 85 : 7), fullQuality ? 85 : 7);

        plugin->setNonRealtime (false);
        // Each pass processes a block and pumps messages until the host sees 7 again, for at most
        // 3 s.
        for (int waited = 0; waited < 3000 && plugin->getLatencySamples() != 7; waited += 10)
        {
            process (*plugin, block); // the switch back is built off the audio thread and taken by a block
            pumpMessages (10);        // the host hears of the new latency on its message thread
        }
        EXPECT_EQ (plugin->getLatencySamples(), 7) << "back to real time";
        EXPECT_EQ (pluginLatency (*plugin), 7);

        const auto out = run (*plugin, noise (2, 8192, 3), 512);
        EXPECT_TRUE (allFinite (out));
    }
}

TEST (PluginE2E, HostStallRestartsTheDryLine)
{
    struct Case
    {
        int block;
        int sleepMs;
        bool reset;
    };
    // 150 ms plus the previous block: 160.7 ms for 512 samples, 320.7 ms for 8192 at 48 kHz.
    for (const auto& c : { Case { 512, 0, false }, Case { 512, 400, true }, Case { 8192, 230, false } })
    {
        auto plugin = loadPlugin (48000.0, c.block);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, c.block);
        const int latency = pluginLatency (*plugin);
        setParam (*plugin, inOut, 0.0f);

        // Eight blocks with Out selected bring the output to the plain delayed dry signal before
        // the measured block.
        for (int i = 0; i < 8; ++i) // settle into the plain delayed dry
        {
            auto settle = noise (2, c.block, (unsigned) i, 0.5f);
            process (*plugin, settle);
        }
        const auto tail = noise (2, c.block, 7, 0.5f); // its last `latency` samples come out next block
        auto tailOut = tail;
        process (*plugin, tailOut);

        std::this_thread::sleep_for (std::chrono::milliseconds (c.sleepMs));
        juce::AudioBuffer<float> next (2, c.block);
        next.clear();
        process (*plugin, next);

        // The first `latency` output samples of the block after the stall are exactly what the dry
        // line carried over.
        const float carried = next.getMagnitude (0, 0, latency);
        if (c.reset)
            EXPECT_EQ (carried, 0.0f) << "a stall clears the dry line";
        else
            EXPECT_EQ (next.getSample (0, 0), tail.getSample (0, c.block - latency)) << c.block << " samples, " << c.sleepMs << " ms";
    }
}

TEST (PluginE2E, RandomBlocksAutomationAndRateChangesStayFinite)
{
    auto plugin = loadPlugin (44100.0, 1024);
    ASSERT_NE (plugin, nullptr);
    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    // Rates include 32 kHz, 88.2 kHz and 192 kHz, which are not among the fixed-latency rates
    // above.
    for (double rate : { 44100.0, 48000.0, 96000.0, 88200.0, 32000.0, 192000.0 })
    {
        plugin->prepareToPlay (rate, 1024);
        double peak = 0.0;
        for (int b = 0; b < 300; ++b)
        {
            // Block sizes from 1 to 1024, within the prepared maximum of 1024.
            const int n = 1 + (int) (rng() % 1024);
            auto buffer = noise (2, n, rng(), 0.9f);
            if (b % 3 == 0)
                setParam (*plugin, (int) (rng() % 5), unit (rng));
            if (b % 50 == 0)
                setParam (*plugin, bypass, b % 100 == 0 ? 1.0f : 0.0f);
            process (*plugin, buffer);
            ASSERT_TRUE (allFinite (buffer)) << rate << " block " << b;
            peak = std::max (peak, (double) buffer.getMagnitude (0, n));
        }
        // The output may never exceed 32 in magnitude at any rate, even with drive automated on
        // input up to 0.9.
        EXPECT_LT (peak, 32.0) << rate;
        plugin->releaseResources();
    }
}

TEST (PluginE2E, ProcessingAllocatesNothingAndTakesOnlyTheCallbackLock)
{
    if (! hooksActive())
        GTEST_SKIP() << "allocation hooks not linked (sanitizer build)";

    auto plugin = loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 512);
    auto buffer = noise (2, 512, 3);
    // Twenty blocks with messages pumped first, so work done on first use is not counted.
    for (int i = 0; i < 20; ++i) // let first-use work (ramps, gate, async host updates) happen
    {
        process (*plugin, buffer);
        pumpMessages (5);
    }

    // The component object's vtable lies in the plug-in's binary: that tells the hooks which locks are the plug-in's.
    setPluginAddress (*static_cast<void**> (plugin->getPlatformSpecificData()));

    constexpr int blocks = 400;
    std::int64_t allocations = 0, tries = 0, quietBlocks = 0, quietLocks = 0;
    std::set<const void*> quietAddresses;
    std::mt19937 rng (9);
    for (int b = 0; b < blocks; ++b)
    {
        bool automated = true;
        // Every fourth block automates drive, mix or output (b % 3). Blocks 101 and 301 switch
        // inOut and 201 switches mode; none of them is a multiple of 4, so the else-if branches
        // are reached. All other blocks are quiet.
        if (b % 4 == 0)
            setParam (*plugin, b % 3, (float) (rng() % 100) / 100.0f); // automation reaches the plug-in with the block
        else if (b == 101 || b == 301)
            setParam (*plugin, inOut, b == 101 ? 0.0f : 1.0f); // the wet path stops and restarts
        else if (b == 201)
            setParam (*plugin, mode, 1.0f);
        else
            automated = false;

        auto input = noise (2, 512, (unsigned) b);
        // The scope covers only the process() call, so noise generation and setParam are not
        // counted.
        CountingScope scope;
        process (*plugin, input);
        allocations += scope.allocations();
        const auto& locks = scope.lockRecord();
        tries += locks.pluginTryLocks;
        // Lock counts come from quiet blocks only. Automated blocks also take the framework's
        // parameter-listener lock.
        if (! automated)
        {
            ++quietBlocks;
            quietLocks += locks.pluginLocks;
            quietAddresses.insert (locks.pluginAddresses, locks.pluginAddresses + locks.pluginDistinct);
        }
    }
    EXPECT_EQ (allocations, 0) << "heap allocations across the VST3 boundary in " << blocks << " blocks";
    EXPECT_EQ (tries, 0);
    // Inside the plug-in's binary, a block without parameter changes takes exactly one lock: the
    // framework wrapper's callback lock around processBlock. (A block that carries automation also
    // passes through the framework's parameter-listener lock when it applies the host's values.)
    EXPECT_EQ (quietLocks, quietBlocks);
    // All quiet-block plug-in locks share one address, so a single lock is taken over and over.
    EXPECT_EQ (quietAddresses.size(), 1u);
}

namespace
{
    /** Feeds `input` in host blocks of `block` samples, each sent as pieces of at most `piece`
        samples (a host that keeps its promise). Counts what the audio thread does from `countFrom` on. */
    struct PieceRun
    {
        juce::AudioBuffer<float> out;
        std::int64_t allocations = 0, pluginTries = 0, pluginLocks = 0;
        std::vector<int> countedCalls; // the sample count of each counted call
        std::set<const void*> pluginLockAddresses;
    };

    // Each host block of `block` samples is sent as consecutive calls of at most `piece` samples.
    // Example: block 1543 with piece 512 gives calls of 512, 512, 512 and 7. Only host blocks
    // starting at or after countFrom are counted, so a block is counted whole or not at all.
    PieceRun runInPieces (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int block, int piece,
                          int countFrom)
    {
        PieceRun r;
        r.out.setSize (input.getNumChannels(), input.getNumSamples());
        juce::AudioBuffer<float> chunk (input.getNumChannels(), block);
        for (int start = 0; start < input.getNumSamples(); start += block)
        {
            const int blockEnd = std::min (start + block, input.getNumSamples());
            for (int at = start; at < blockEnd; at += piece)
            {
                const int n = std::min (piece, blockEnd - at);
                chunk.setSize (input.getNumChannels(), n, false, false, true);
                for (int ch = 0; ch < input.getNumChannels(); ++ch)
                    chunk.copyFrom (ch, 0, input, ch, at, n);
                {
                    CountingScope scope;
                    process (plugin, chunk);
                    if (start >= countFrom)
                    {
                        const auto& locks = scope.lockRecord();
                        r.allocations += scope.allocations();
                        r.pluginTries += locks.pluginTryLocks;
                        r.pluginLocks += locks.pluginLocks;
                        r.pluginLockAddresses.insert (locks.pluginAddresses, locks.pluginAddresses + locks.pluginDistinct);
                        r.countedCalls.push_back (n);
                    }
                }
                for (int ch = 0; ch < input.getNumChannels(); ++ch)
                    r.out.copyFrom (ch, at, chunk, ch, 0, n);
            }
        }
        return r;
    }

    /** The longest run of exactly zero samples on channel 0. */
    int longestZeroRun (const juce::AudioBuffer<float>& b, int from)
    {
        // The run resets at every non-zero sample, so the result is the longest unbroken stretch
        // of exact zeros.
        int longest = 0, run = 0;
        for (int i = from; i < b.getNumSamples(); ++i)
        {
            run = b.getSample (0, i) == 0.0f ? run + 1 : 0;
            longest = std::max (longest, run);
        }
        return longest;
    }
} // namespace

TEST (PluginE2E, AnyHostBlockSizeGivesThePreparedSizePiecesOutput)
{
    constexpr int max = 512;
    struct Mode
    {
        const char* name;
        int param;
        float value;
    };
    const Mode modes[] = { { "In", inOut, 1.0f }, { "Out", inOut, 0.0f }, { "host bypass", bypass, 1.0f } };
    // Host block sizes at and around the prepared 512, from a single sample up to 3 × 512 + 7 =
    // 1543.
    const int blocks[] = { 1, max - 1, max, max + 1, 3 * max + 7 };
    // Four of the largest host blocks of noise: 6172 samples.
    const auto input = noise (2, 4 * (3 * max + 7), 21);
    const bool counting = hooksActive();

    for (const auto& mode : modes)
        for (int block : blocks)
        {
            // Two fresh instances per case, identically prepared, so any output difference comes
            // from how the blocks were cut.
            auto sent = loadPlugin (48000.0, max);
            auto pieces = loadPlugin (48000.0, max);
            ASSERT_TRUE (sent != nullptr && pieces != nullptr);
            for (auto* p : { sent.get(), pieces.get() })
            {
                p->prepareToPlay (48000.0, max);
                setParam (*p, drive, 0.8f);
                setParam (*p, mode.param, mode.value);
            }
            setPluginAddress (*static_cast<void**> (sent->getPlatformSpecificData()));

            // The host sends whole blocks, and counting starts after the first 1543 samples so
            // start-up work is excluded.
            const auto whole = runInPieces (*sent, input, block, block, 3 * max + 7);
            // The same blocks cut into pieces of at most 512. This is the reference the plug-in's
            // output must match sample for sample.
            const auto cut = runInPieces (*pieces, input, block, max, 0);

            const auto where = juce::String (mode.name) + ", blocks of " + juce::String (block);
            EXPECT_TRUE (allFinite (whole.out)) << where;
            // Checked from sample 512 on, so the output carries signal and the match is not
            // trivially between two silent buffers.
            EXPECT_GT (whole.out.getMagnitude (0, max, input.getNumSamples() - max), 0.01f) << where;
            int mismatches = 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    mismatches += whole.out.getSample (ch, i) != cut.out.getSample (ch, i) ? 1 : 0;
            EXPECT_EQ (mismatches, 0) << where << ": same audio as the host sending pieces of " << max;

            if (counting)
            {
                EXPECT_EQ (whole.allocations, 0) << where;
                EXPECT_EQ (whole.pluginTries, 0) << where;
                // The only lock in the plug-in: the wrapper's callback lock, once per piece.
                EXPECT_LE (whole.pluginLockAddresses.size(), 1u) << where;
                std::int64_t pieceCount = 0;
                for (int n : whole.countedCalls)
                    pieceCount += (n + max - 1) / max;
                EXPECT_EQ (whole.pluginLocks, pieceCount) << where;
            }
        }
}

TEST (PluginE2E, ReturningFromOfflineSwitchesWithoutBlockingTheAudioThread)
{
    auto plugin = loadPlugin (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    setParam (*plugin, mix, 1.0f);
    setSessionField (*plugin, "resampling", true);
    ASSERT_EQ (waitForLatency (*plugin, 7), 7);

    // Each call processes fresh noise in 512-sample blocks through runInPieces. This lambda
    // shadows the file's run() helper.
    auto run = [&] (int blocks, unsigned seed) {
        auto input = noise (2, 512 * blocks, seed);
        return runInPieces (*plugin, input, 512, 512, 0);
    };
    run (8, 1);

    plugin->setNonRealtime (true);
    // With the offline flag set, the first block makes the engine leave low latency, so 85 is
    // reported.
    run (8, 2); // rendering: the engine left low latency with the first offline block
    EXPECT_EQ (pluginLatency (*plugin), 85);
    ASSERT_EQ (waitForHostLatency (*plugin, 85), 85);

    setPluginAddress (*static_cast<void**> (plugin->getPlatformSpecificData()));
    plugin->setNonRealtime (false);
    PieceRun across;
    std::int64_t allocations = 0, tries = 0, silentBlocks = 0;
    std::set<const void*> lockAddresses;
    int longestGap = 0;
    // Runs at least 10 blocks and at most 100, stopping once the host's view is back at 7.
    for (int b = 0; b < 100 && (b < 10 || plugin->getLatencySamples() != 7); ++b)
    {
        across = run (1, 100 + (unsigned) b);
        allocations += across.allocations;
        tries += across.pluginTries;
        lockAddresses.insert (across.pluginLockAddresses.begin(), across.pluginLockAddresses.end());
        // A block counts as silent only when its channel-0 output is exactly zero throughout.
        silentBlocks += across.out.getMagnitude (0, 512) == 0.0f ? 1 : 0;
        longestGap = std::max (longestGap, longestZeroRun (across.out, 0));
        EXPECT_TRUE (allFinite (across.out)) << "block " << b;
        pumpMessages (10); // meanwhile the plug-in's message thread builds the switch, and the host hears of it
    }
    EXPECT_EQ (plugin->getLatencySamples(), 7) << "back to low latency";
    EXPECT_EQ (pluginLatency (*plugin), 7);

    if (hooksActive())
    {
        EXPECT_EQ (allocations, 0) << "the audio thread allocated across the switch";
        EXPECT_EQ (tries, 0);
        EXPECT_LE (lockAddresses.size(), 1u) << "a lock other than the wrapper's callback lock";
    }
    EXPECT_EQ (silentBlocks, 0) << "no block lost to the switch";
    // A gap longer than 8 zero samples would mean the switch dropped audio beyond the new engine's
    // own latency of 7.
    EXPECT_LE (longestGap, 8) << "the new engine takes over with at most its own latency of silence";
}
