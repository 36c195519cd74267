#pragma once

#include "plugin/DiagLog.h"
#include "plugin/MessageCenter.h"
#include "plugin/MeterLevels.h"
#include "plugin/Processor.h"

#include "dsp/InCircuitPath.h"
#include "dsp/Resampled.h"
#include "dsp/ZorDsp.h"
#include "state/ZorState.h"
#include "state/presets/PresetManager.h"

#include "state/TimedCallback.h"

#include <atomic>
#include <memory>
#include <mutex>

/**
    The product's processor: owns the state, the preset manager, the notice
    centre, the diagnostics log, the meter block, the 96 kHz engine with its
    resampler pair, and the In/Out path.

    Threads. The host's audio thread runs processAudio() (trying the engine word,
    never waiting) and setNonRealtime(). Engine re-configuration (prepareToPlay,
    applyMode, applyNetworks) is serialised by configLock, because on Linux the
    host's thread and JUCE's message thread both reach it before an editor
    opens; it changes a running engine only while holding the engine word.

    Leaving offline rendering never re-configures on the audio thread: setNonRealtime
    only raises modeSwitchWanted; a message-thread timer builds the new networks and
    resampler pair (stageModeSwitch) and the audio thread swaps them in at the start
    of its next block (commitModeSwitch), the previous engine running until then.
    The timer then reports the new latency and frees the replaced engine parts.
    Entering offline rendering re-configures at once (it is not real time).
*/
class ZorProcessor : public keldane::Processor
{
public:
    explicit ZorProcessor (const juce::File& dataFolder = {});
    ~ZorProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout();

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    bool acceptsMidi() const override { return true; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }
    void setNonRealtime (bool isNonRealtime) noexcept override;
    juce::AudioProcessorEditor* createEditor() override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    //==============================================================================
    // Engine configuration.
    bool lowLatencyModeEngaged() const;
    void configureEngine();
    void prepareEngine();
    void applyMode();
    void applyNetworks();
    void updateLatency (double rate);
    bool prePadFor (double rate) const;
    int nativeWetLatency (double rate) const;
    void reportLatencyBeforePrepare();
    /** The mode-switch timer's work (message thread, 50 times a second): builds a switch the
        audio thread asked for, reports one it has swapped in. Tests call it tick by tick. */
    void serviceModeSwitch();

    /** Machine report plus the instance's audio, engine and preset lines. */
    juce::String diagnosticsHeader() const;

    //==============================================================================
    struct EngineSpec
    {
        double hostRate = 0.0;
        int maxBlock = 0;
        int channels = 0;
        double internalRate = 96000.0;
        keldane::Quality up = keldane::Quality::standard();
        keldane::Quality down = keldane::Quality::standard();
    };

    struct OutputGainRamp
    {
        float current = 1.0f;
        float target = 1.0f;
        int remaining = 0;
        float factor = 1.0f;
        int length = 0;
        float rampMs = 20.0f;

        void setTarget (float newTarget) noexcept;
        float next() noexcept;
    };

    ZorState state;
    keldane::PresetManager presets;
    keldane::MessageCenter notices;
    keldane::DiagLog diag;
    keldane::MeterLevels meters;
    juce::AudioBuffer<float> meterScratch;
    keldane::Resampled<ZorDsp> engine;
    EngineSpec engineSpec;
    std::vector<float*> enginePointers;
    juce::SpinLock engineLock;
    keldane::InCircuitPath path;

    std::atomic<float>* bypassValue = nullptr;
    juce::AudioProcessorParameter* bypassParameter = nullptr;
    std::atomic<float>* inOutValue = nullptr;
    std::atomic<float>* modeValue = nullptr;
    std::atomic<float>* driveValue = nullptr;
    std::atomic<float>* mixValue = nullptr;
    std::atomic<float>* outputValue = nullptr;

    OutputGainRamp outputGain;
    std::atomic<float> testToneDb { -1000.0f };
    double tonePhase = 0.0;
    double hostRate = 48000.0;
    double internalRate = 96000.0;
    int appliedCleanNetwork = -1;
    int appliedModNetwork = -1;
    int maxBlock = 512;
    int channels = 1;
    bool processorPrepared = false;
    bool monoFanOut = false;
    bool lowLatencyEngaged = false;
    double lastLockMs = 0.0;

private:
    /** Lock-free copies of "resampling" and "fullQualityExports", kept by their observers,
        so the engaged state is read without the state's lock (the audio thread needs it
        in setNonRealtime while the message thread may hold that lock). */
    std::atomic<bool> resamplingOn { false };
    std::atomic<bool> fullQualityOn { true };

    juce::CriticalSection configLock;

    /** A low-latency switch built off the audio thread, waiting for a block boundary. After the
        swap it holds the replaced networks and pair until the message thread frees them. */
    struct ModeSwitch
    {
        bool engaged = false;
        bool withNetworks = false;
        ZorDsp::Banks banks;
        keldane::BlockResamplerPair pair;
    } staged;

    /** Who owns `staged`: the message thread while idle, the audio thread from ready until it
        stores swapped or failed. */
    enum StagedState : int { stagedIdle, stagedReady, stagedSwapping, stagedSwapped, stagedFailed };
    std::atomic<int> stagedState { stagedIdle };
    std::atomic<bool> modeSwitchWanted { false };

    /** Keeps the mode-switch timer's work away from a processor being destroyed on another thread. */
    struct TimerGuard
    {
        std::mutex mutex;
        bool alive = true;
    };
    std::shared_ptr<TimerGuard> timerGuard = std::make_shared<TimerGuard>();
    keldane::TimedCallback modeSwitchTimer;

    /** Settings copies, so per-block setting changes are applied only when a value really changes. */
    struct AppliedSettings
    {
        int mathMode = -1, cleanDelay = -1000, modDelay = -1000, satShaper = -1, satTap = -1;
        float modeFadeMs = -1.0f, gateDb = 1.0e9f, gateCooldownMs = -1.0f, dcBlockHz = -1.0f;
        float gainRampMs = -1.0f, mixRampMs = -1.0f;
        int gate = -1;
    } applied;

    /** Records the chosen networks and the low latency/CPU mode in the engine's banks and the
        applied copies; returns whether that mode is engaged. Called with configLock held. */
    bool chooseNetworks();
    /** Builds `staged` for the given mode (loads networks, designs the pair). configLock held. */
    void stageModeSwitch (bool engaged);
    /** Swaps `staged` into the engine; false (nothing changed) when the networks do not fit.
        Engine word held; no allocation. */
    bool commitModeSwitch() noexcept;
    /** Takes back `staged` from the audio thread: cancels a switch it has not started, reports
        one it made. configLock held. */
    void collectStagedSwitch();
    /** Reports the engine's latency to the host and logs the switch. configLock held. */
    void reportModeSwitch (bool engaged, double lockedMs);
    void applyEngineSettings (float drive, float mix, int mode) noexcept;
    void setDryDelays (int latency) noexcept;
    void registerDevCommands();
    void unregisterDevCommands();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZorProcessor)
};
