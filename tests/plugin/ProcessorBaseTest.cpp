/*
 * Tests the Processor base through TestProcessor, which has stereo and mono buses, a single bypass
 * parameter and a clock the test sets by hand through nowMs. Each processAudio call records a
 * Piece with its sample count and whether the base saw a host stall, then adds the running piece
 * count to every sample, so the output shows which call wrote which part of the block.
 * ProcessorTestAccess reads the base's protected stall flag, load figures, path and bypass delays,
 * and drives updateLoad directly. The tests cover bus layouts, program stubs, state chunks, stall
 * detection, load smoothing, host bypass, compensated bypass delays and splitting of long host
 * blocks.
 */
#include "plugin/Processor.h"

#include "dsp/InCircuitPath.h"

#include "tests/support/MalformedXml.h"

#include <gtest/gtest.h>

namespace keldane
{
/** Reaches the base's protected state. */
struct ProcessorTestAccess
{
    static bool stalled (const Processor& p) { return p.hostStalled; }
    static float smoothed (const Processor& p) { return p.loadPercentSmoothed; }
    static float peak (const Processor& p) { return p.loadPercentPeak; }
    static void load (Processor& p, double ms, int n) { p.updateLoad (ms, n); }
    static void setPath (Processor& p, InCircuitPath* path) { p.inCircuitPath = path; }
    static size_t bypassDelayCount (const Processor& p) { return p.bypassDelays.size(); }
};
} // namespace keldane

using namespace keldane;

namespace
{
    juce::AudioProcessorValueTreeState::ParameterLayout oneBypass()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false));
        return layout;
    }

    /** A product with a scripted clock; optionally without a bypass parameter of its own. */
    struct TestProcessor : Processor
    {
        // Two bus layouts are offered, stereo in and out or mono in and out; oneBypass supplies
        // the only parameter, "bypass".
        explicit TestProcessor (bool ownBypass = true)
            : Processor ("T", { { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
                                { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() } },
                         oneBypass(), "PARAMS", nullptr),
              hasOwnBypass (ownBypass)
        {
        }

        void releaseResources() override {}
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            ++blocks;
            pieces.push_back ({ buffer.getNumSamples(), ProcessorTestAccess::stalled (*this) });
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.getWritePointer (ch)[i] += (float) pieces.size(); // marks which piece wrote it
        }
        juce::AudioProcessorParameter* getBypassParameter() const override
        {
            // With ownBypass false this returns nullptr, so the product has no bypass of its own
            // and the base's compensated processBlockBypassed path handles host bypass.
            return hasOwnBypass ? parameters.getParameter ("bypass") : nullptr;
        }
        // The stall and load logic reads time only through this override, so tests decide every
        // gap by changing clock.
        double nowMs() const noexcept override { return clock; }

        void block (int n)
        {
            juce::AudioBuffer<float> buffer (2, n);
            buffer.clear();
            juce::MidiBuffer midi;
            processBlock (buffer, midi);
        }

        struct Piece
        {
            int samples;
            bool stalled;
        };
        std::vector<Piece> pieces;
        bool hasOwnBypass;
        double clock = 1000.0;
        int blocks = 0;
    };

    juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        // A disabled set means no bus is added at all, which is how the layout with no output is
        // built.
        if (! in.isDisabled())
            l.inputBuses.add (in);
        if (! out.isDisabled())
            l.outputBuses.add (out);
        return l;
    }
} // namespace

TEST (ProcessorBase, BusLayouts)
{
    TestProcessor p;
    using S = juce::AudioChannelSet;
    EXPECT_TRUE (p.isBusesLayoutSupported (layoutOf (S::stereo(), S::stereo())));
    EXPECT_TRUE (p.isBusesLayoutSupported (layoutOf (S::mono(), S::mono())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layoutOf (S::mono(), S::stereo())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layoutOf (S::stereo(), S::mono())));
    EXPECT_FALSE (p.isBusesLayoutSupported (layoutOf (S::stereo(), S::disabled())));
    // Only matching mono or stereo pairs pass; mixed widths, a missing output and 5.1 are refused.
    EXPECT_FALSE (p.isBusesLayoutSupported (layoutOf (S::create5point1(), S::create5point1())));

    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "In");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Out");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Default") << "hosts list the one program by this name";
    p.setCurrentProgram (3);
    // The one program is index 0, so asking for program 3 leaves the current program at 0.
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

// The host's chunk round-trips; a chunk whose XML is malformed changes nothing.
TEST (ProcessorBase, ChunkRoundTripsAndMalformedChunksChangeNothing)
{
    TestProcessor a;
    a.parameters.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    juce::MemoryBlock chunk;
    a.getStateInformation (chunk);

    TestProcessor b;
    b.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (b.parameters.getParameter ("bypass")->getValue(), 1.0f);

    for (const auto& c : keldane::test::malformedXmlCases())
    {
        juce::MemoryOutputStream out;
        // The envelope used by JUCE's binary XML format: the magic number, then the byte count
        // including the terminating zero, then the text; only the XML inside is malformed.
        out.writeInt (0x21324356);
        out.writeInt ((int) c.bytes.size() + 1);
        out.write (c.bytes.data(), c.bytes.size());
        out.writeByte (0);
        b.setStateInformation (out.getData(), (int) out.getDataSize());
        // Still 1.0 from the valid chunk, so a refused chunk leaves every parameter as it was.
        EXPECT_EQ (b.parameters.getParameter ("bypass")->getValue(), 1.0f) << c.name;
    }
}

TEST (ProcessorBase, StallIsAGapBeyondThresholdPlusThePreviousBlock)
{
    struct Case
    {
        int block;
        double gapMs;
        bool stall;
    };
    // At 48 kHz a 480-sample block lasts 10 ms, an 8192-sample block 170.67 ms.
    const Case cases[] = {
        { 480, 160.0, false }, { 480, 160.5, true }, { 8192, 320.0, false }, { 8192, 321.0, true }, { 0, 150.0, false }, { 0, 151.0, true },
    };
    for (const auto& c : cases)
    {
        TestProcessor p;
        p.prepareToPlay (48000.0, 8192);
        p.clock = 1.0e9; // long after anything: the first block after prepare never stalls
        p.block (c.block);
        EXPECT_FALSE (ProcessorTestAccess::stalled (p));
        p.clock += c.gapMs;
        p.block (c.block);
        EXPECT_EQ (ProcessorTestAccess::stalled (p), c.stall) << c.block << " samples, gap " << c.gapMs;
    }
}

TEST (ProcessorBase, LoadFiguresSmoothAndPeakDecays)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 480); // a 480-sample block lasts 10 ms
    // Load is time spent over block duration, 5 ms of 10 ms or 50 %; each update moves the
    // smoothed figure a tenth of the way toward it: 0 to 5, then 9.5, 13.55 and 17.195.
    const float expected[] = { 5.0f, 9.5f, 13.55f, 17.195f };
    for (float e : expected)
    {
        ProcessorTestAccess::load (p, 5.0, 480); // 50 %
        EXPECT_NEAR (ProcessorTestAccess::smoothed (p), e, 1e-3f);
    }
    for (int i = 4; i < 10; ++i)
        ProcessorTestAccess::load (p, 5.0, 480);
    // After ten updates the smoothed figure is 50 × (1 − 0.9^10) ≈ 32.57.
    EXPECT_NEAR (ProcessorTestAccess::smoothed (p), 32.57f, 0.01f);
    EXPECT_FLOAT_EQ (ProcessorTestAccess::peak (p), 50.0f);
    ProcessorTestAccess::load (p, 0.0, 480);
    // The peak holds the highest load, 50, and falls by a factor of 0.999 per update: 50 × 0.999 =
    // 49.95, then 49.90005.
    EXPECT_NEAR (ProcessorTestAccess::peak (p), 49.95f, 1e-4f);
    ProcessorTestAccess::load (p, 0.0, 0); // empty block: load 0, no division
    EXPECT_NEAR (ProcessorTestAccess::peak (p), 49.90005f, 1e-4f);
}

TEST (ProcessorBase, HostBypassSetsOnlyTheBypassedBitOfThePath)
{
    TestProcessor p;
    InCircuitPath path;
    path.flags = InCircuitPath::Out;
    ProcessorTestAccess::setPath (p, &path);
    p.prepareToPlay (48000.0, 64);

    p.parameters.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    p.block (64);
    // The Bypassed bit is added to the existing Out flag, never replacing it.
    EXPECT_EQ (path.flags.load(), InCircuitPath::Out | InCircuitPath::Bypassed);
    p.parameters.getParameter ("bypass")->setValueNotifyingHost (0.0f);
    p.block (64);
    EXPECT_EQ (path.flags.load(), InCircuitPath::Out);
    // Both blocks reached processAudio: with a bypass of its own the product still processes while
    // bypassed.
    EXPECT_EQ (p.blocks, 2);
}

TEST (ProcessorBase, CompensatedHostBypassFadesBetweenDelays)
{
    TestProcessor p (false);
    p.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    auto run = [&] (int latency, int n, float startValue) {
        p.setLatencySamples (latency);
        juce::AudioBuffer<float> buffer (2, n);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, startValue + (float) i); // a ramp: value = time
        p.processBlockBypassed (buffer, midi);
        return buffer;
    };

    // First block after sizing: the delay jumps to 200 without a fade.
    auto first = run (200, 512, 0.0f);
    // The input ramp holds value = sample index, so a 200-sample delay puts zeros in samples 0 to
    // 199 and input 100 at sample 300.
    EXPECT_EQ (first.getSample (0, 199), 0.0f);
    EXPECT_EQ (first.getSample (0, 300), 100.0f);

    // 200 -> 100: a 256-sample crossfade between the two delayed signals.
    auto second = run (100, 512, 512.0f);
    // The second block starts at 512; sample 0 is still 200 back, 512 − 200 = 312, and at sample
    // 128, halfway through the 256-sample fade, the mix is 150 back: 640 − 150 = 490.
    EXPECT_FLOAT_EQ (second.getSample (0, 0), 312.0f);         // still 200 back
    EXPECT_NEAR (second.getSample (1, 128), 640.0f - 150.0f, 0.01f); // halfway: 150 back
    EXPECT_FLOAT_EQ (second.getSample (0, 300), 712.0f);       // 100 back after the fade
}

TEST (ProcessorBase, LongerHostBlocksRunAsPreparedSizePieces)
{
    struct Case
    {
        int block;
        std::vector<int> pieces;
    };
    // Blocks longer than the prepared 64 samples are cut into 64-sample pieces plus a remainder:
    // 199 = 64 + 64 + 64 + 7.
    for (const auto& c : { Case { 1, { 1 } }, Case { 64, { 64 } }, Case { 65, { 64, 1 } }, Case { 199, { 64, 64, 64, 7 } } })
    {
        TestProcessor p;
        p.prepareToPlay (48000.0, 64);
        p.block (c.block);
        // A 1000 ms gap is far over the 150 ms plus one-block limit, so the next block starts with
        // a stall.
        p.clock += 1000.0; // a stall: it belongs to the first piece only
        juce::AudioBuffer<float> buffer (2, c.block);
        buffer.clear();
        juce::MidiBuffer midi;
        p.pieces.clear();
        p.processBlock (buffer, midi);

        ASSERT_EQ (p.pieces.size(), c.pieces.size()) << c.block;
        int at = 0;
        for (size_t k = 0; k < c.pieces.size(); ++k)
        {
            EXPECT_EQ (p.pieces[k].samples, c.pieces[k]) << c.block;
            // The stall flag is raised for the first piece only; the later pieces are not treated
            // as new gaps.
            EXPECT_EQ (p.pieces[k].stalled, k == 0) << c.block << " piece " << k;
            // The first sample of piece k was written by call k + 1, so each piece got its own
            // part of the buffer.
            EXPECT_EQ (buffer.getSample (1, at), (float) (k + 1)) << "each piece works on its own part of the block";
            at += c.pieces[k];
        }
    }
}

TEST (ProcessorBase, CompensatedBypassDelaysExistOnlyWhereTheFrameworkUsesThem)
{
    TestProcessor own (true);
    own.prepareToPlay (48000.0, 512);
    EXPECT_EQ (ProcessorTestAccess::bypassDelayCount (own), 0u) << "a product with its own bypass never takes this path";

    TestProcessor none (false);
    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, (float) i);
    juce::MidiBuffer midi;
    none.processBlockBypassed (buffer, midi); // before any prepare: nothing to delay with, nothing allocated
    EXPECT_EQ (ProcessorTestAccess::bypassDelayCount (none), 0u);
    EXPECT_EQ (buffer.getSample (0, 63), 63.0f) << "the input passes as it is";

    none.prepareToPlay (48000.0, 512);
    // prepareToPlay is what allocates the delays, two of them here.
    EXPECT_EQ (ProcessorTestAccess::bypassDelayCount (none), 2u);
}
