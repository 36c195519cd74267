#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <initializer_list>
#include <vector>

namespace keldane
{

class InCircuitPath;

/** The bus layouts a product accepts; the first pair is the default. */
struct BusLayouts
{
    struct Pair
    {
        juce::AudioChannelSet input, output;
    };

    BusLayouts (std::initializer_list<Pair> supported) : pairs (supported) {}

    std::vector<Pair> pairs;
    juce::AudioChannelSet sidechain;
    juce::AudioChannelSet extraOutput;
    juce::String extraOutputName;

    bool supports (const juce::AudioProcessor::BusesLayout& layout) const;
};

/** A delay line that fades between two delays (used by the host-bypass path only, which the
    framework takes only for a product without a bypass parameter of its own). */
struct CompensatingDelay
{
    std::vector<float> ring;
    int writeIndex = 0;
    int currentDelay = 0;
    int targetDelay = 0;
    float fadePosition = 0.0f;
    bool fading = false;
    int fadeSamples = 256;
};

/**
    The maker's processor base: fixed bus layouts, one program, the parameter
    state, a measured callback that detects host stalls and keeps CPU-load
    figures, the host-bypass flag handed to the product's In/Out path, and a
    latency-compensated host bypass for products without a bypass parameter.

    A product implements processAudio() instead of processBlock(). It is never handed
    more samples than the block size given to prepareToPlay: a longer host block runs
    as pieces of at most that size.
*/
class Processor : public juce::AudioProcessor
{
public:
    Processor (const juce::String& name, BusLayouts layouts, juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout,
               const juce::String& stateType, juce::UndoManager* undoManager);

    static BusesProperties busesFrom (const BusLayouts& layouts);

    const juce::String getName() const override { return name; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void setNonRealtime (bool isNonRealtime) noexcept override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override { return index == 0 ? "Default" : juce::String(); }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override { return layouts.supports (layout); }

    /** The product's block callback, run inside the measured callback. */
    virtual void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;

    /** Resizes the host-bypass delays. */
    void sizeBypass (int channels, int largestDelay);

    float cpuLoadPercent() const noexcept { return loadPercentSmoothed; }
    float cpuLoadPeakPercent() const noexcept { return loadPercentPeak; }
    float lastCallbackMicroseconds() const noexcept { return loadElapsedUs; }

    /** Stall test: a gap longer than the threshold plus the previous block's duration. */
    static bool isStall (double gapMs, double thresholdMs, double previousBlockMs) noexcept
    {
        return gapMs > thresholdMs + previousBlockMs;
    }

    juce::AudioProcessorValueTreeState parameters;

protected:
    /** Updates the load figures after a callback of `samples` that took elapsedMs. */
    void updateLoad (double elapsedMs, int samples) noexcept;

    /** Test hook: the time source of the measured callback (ms). */
    virtual double nowMs() const noexcept { return juce::Time::getMillisecondCounterHiRes(); }

    bool nonRealtime = false;
    juce::String name;
    BusLayouts layouts;
    std::vector<CompensatingDelay> bypassDelays;
    bool prepared = false;
    bool bypassPrimed = false;
    bool hostStalled = false;
    InCircuitPath* inCircuitPath = nullptr;
    std::atomic<double> lastCallbackMs { noPreviousCallback };
    double stallThresholdMs = 150.0;
    float loadElapsedUs = 0.0f;
    float loadPercentSmoothed = 0.0f;
    float loadPercentPeak = 0.0f;
    double preparedSampleRate = 44100.0;
    int preparedBlockSize = 0; ///< the largest block processAudio() is given; 0 before prepare
    double lastBlockMs = 0.0; // duration of the previous block, for the stall test

    static constexpr double noPreviousCallback = -1.0e18;

    friend struct ProcessorTestAccess;

private:
    struct ProcessLoadScope
    {
        ProcessLoadScope (Processor& p, int n) noexcept : owner (p), samples (n), startMs (p.nowMs()) {}
        ~ProcessLoadScope() { owner.updateLoad (owner.nowMs() - startMs, samples); }

        Processor& owner;
        int samples;
        double startMs;
    };

    void runBypassDelay (CompensatingDelay& d, float* samples, int n, int wanted) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

} // namespace keldane
