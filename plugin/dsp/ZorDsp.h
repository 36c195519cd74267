#pragma once

// The product's signal engine at the internal rate (96 kHz).
//
// Per channel: drive gain, Rec saturation before or after the network, the
// LSTM network of the current family (0 "Rec", 1 "Mod") with its rest output
// removed, alignment to a common one-sample delay, a crossfade between the two
// families after a mode change, the silence gate (which skips the network
// while a channel is quiet), makeup gain and the dry/wet mix; then a DC
// high-pass over every channel.
//
//   ZorDsp dsp;
//   dsp.setGainLaw ({ driveDbFn, makeupDbFn });
//   dsp.banks.requested = dsp.banks.effective = {};     // network pair
//   dsp.prepare ({ 96000.0, 1024, 2 });                  // loads both families; allocates
//   // per block:
//   dsp.setDrive (drive, mix, mode);
//   dsp.process (juce::dsp::ProcessContextReplacing<float> (block));
//
// Networks always start from a settled state captured when they are loaded.
// A family whose network fails to unseal or load passes its input through
// unchanged, and a line goes to `onDiagnostic`. Nothing on the block path
// (process, setDrive, the per-block settings, reset, swapNetworks) allocates,
// locks or logs.

#include "dsp/NoiseGate.h"
#include "dsp/Ramps.h"
#include "dsp/RecSaturation.h"

#include "engine/LstmEngine.h"
#include "engine/SealedModel.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class ZorDsp
{
public:
    /** Drive and makeup laws: dB for a family (0 Rec, 1 Mod) and a drive value (0..1). */
    struct GainLaw
    {
        std::function<float (int mode, float drive)> driveDb;
        std::function<float (int mode, float drive)> makeupDb;
    };

    /** A delay of 0 or 1 sample. */
    struct AlignLine
    {
        float z = 0.0f;
        int32_t length = 0;
        int32_t pos = 0;

        float push (float x) noexcept
        {
            if (length == 0)
                return x;
            const float y = z;
            z = x;
            return y;
        }
        void clear() noexcept { z = 0.0f; pos = 0; }
    };

    /** One built-in network. */
    struct NetworkSpec
    {
        const unsigned char* blob = nullptr;
        uint32_t size = 0;
        bool precise = false;     // precise activations by default
        int32_t lowCpuAlt = -1;   // index of the low-CPU alternative, -1 for none
        int32_t latency = 0;      // samples at 96 kHz by which the output lags the input
    };

    /** Network indices of the two families. */
    struct Pair
    {
        int32_t rec = 0;
        int32_t mod = 0;
        friend bool operator== (const Pair&, const Pair&) = default;
    };

    using Engine = keldane_neural::lstm::LstmEngine;
    using EngineState = keldane_neural::lstm::LstmState;

    /** The networks in force: one engine per channel and family, with settled states. */
    struct Banks
    {
        Pair requested;
        Pair effective;
        int32_t lowCpu = 0;
        std::array<std::vector<Engine>, 2> engines;
        std::array<EngineState, 2> settled;
        std::array<float, 2> settledOut { 0.0f, 0.0f };

        Banks() = default;
        Banks (Banks&&) noexcept = default;
        Banks& operator= (Banks&&) noexcept = default;
        Banks (const Banks&) = delete;
        Banks& operator= (const Banks&) = delete;
    };

    /** Where loadBanks finds a network; the default reads the built-in tables. */
    using ModelProvider = std::function<keldane_neural::sealed::Model (int family, Pair pair)>;

    ZorDsp();
    ~ZorDsp();
    ZorDsp (const ZorDsp&) = delete;
    ZorDsp& operator= (const ZorDsp&) = delete;

    //==============================================================================
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    void setDrive (float drive, float mix, int mode) noexcept;
    void setGainLaw (GainLaw law);
    void snapGainsToLaw() noexcept;
    void fillGainTraces (int n) noexcept;

    // Per-block settings; each acts only when its value differs from the one in force.
    void setMathMode (int v) noexcept;
    void setNetworkDelay (int family, int v) noexcept;
    void setModeFadeMs (float ms) noexcept;
    void setGateEnabled (bool on) noexcept;
    void setGateLevels (float thresholdDb, float cooldownMs) noexcept;
    void setDcBlockHz (float hz) noexcept;
    void setRampTimes (float gainMs, float mixMs) noexcept;

    //==============================================================================
    // Networks.
    static const NetworkSpec& cleanNetwork (int index) noexcept;
    static const NetworkSpec& modNetwork (int index) noexcept;
    static Pair effectiveFor (Pair requested, int lowCpu) noexcept;
    /** The unsealed network of a family, or an empty model (no weights) when it does not unseal. */
    static keldane_neural::sealed::Model model (int family, Pair pair);

    /** Loads banks.effective into `banks` (engines, settled states, rest outputs). Allocates; off the audio thread. */
    void loadBanks (Banks& banks) const;
    static void captureSettledStates (Banks& banks);
    /** Exchanges the networks in force with `banks`; false (nothing changed) on a channel-count mismatch. */
    bool swapNetworks (Banks& banks) noexcept;
    int alignLengthFor (std::size_t family) const noexcept;
    void applyMathMode() noexcept;

    /** Replaces the built-in tables as the source of networks (tests, tools). */
    void setModelProvider (ModelProvider provider) { modelProvider = std::move (provider); }
    /** Receives a line for every network that fails to load (message thread only). */
    std::function<void (const char* line)> onDiagnostic;

    /** Whether a family has a loaded engine for every channel. */
    bool familyLoaded (int family) const noexcept;
    /** Network blocks run since prepare (one per engine and block). */
    uint64_t networkBlocksRun() const noexcept { return networkBlocks; }
    const std::vector<float>& driveGainTrace() const noexcept { return driveTrace; }
    const std::vector<float>& makeupGainTrace() const noexcept { return makeupTrace; }
    bool channelIdle (int channel) const noexcept;
    int fadeSamplesRemaining() const noexcept { return fadeRemaining; }
    int crossfadeLength() const noexcept { return fadeLength; }
    int currentMode() const noexcept { return mode; }

    //==============================================================================
    // Members the processor reads or writes directly.
    Banks banks;
    int prePad = 0;             // nonzero: the input is delayed by one extra sample
    RecSaturation recSat;       // parameters written per block, then recSat.applyParams()

private:
    struct HighPass
    {
        double sampleRate = 96000.0;
        float cutoff = 5.0f, g = 0.0f, R2 = 1.4142135f, h = 1.0f;
        std::vector<float> s1, s2;

        void updateCoefficients() noexcept;
        void clear() noexcept;
        void process (int channel, float* x, int n) noexcept;
    };

    static float lawGain (float db) noexcept;
    void computeRampLengths() noexcept;
    void snapRamps() noexcept;
    bool runsNetworks (int family) const noexcept;
    void restoreFamily (int family) noexcept;
    void resetGates() noexcept;
    void loadFamily (Banks& target, int family) const;

    double sampleRate = 96000.0;
    GainLaw gainLaw;
    float modeFadeMs = 10.0f;
    float dcBlockHz = 5.0f;
    float gainRampMs = 20.0f;
    float mixRampMs = 20.0f;
    keldane::GateParams gateParams;
    bool gateEnabled = true;
    std::vector<keldane::NoiseGate> gates;
    std::vector<uint8_t> idleRestored;
    std::vector<float> gateGain;
    std::vector<float> fadeOut;
    int prevMode = 0;
    int fadeRemaining = 0;
    int fadeLength = 0;
    bool processedSinceReset = false;
    int numChannels = 0;
    int maxBlock = 0;
    int mode = 0;
    int mathMode = 0;
    std::vector<float> netOut;
    std::vector<float> driven;
    std::vector<float> prePadState;
    std::vector<float> driveTrace;
    std::vector<float> makeupTrace;
    std::vector<AlignLine> dryAlign;
    std::array<std::vector<AlignLine>, 2> netAlign;
    std::array<int, 2> delayOverride { -1, -1 };
    keldane::MultiplicativeRamp driveGain { 1.0f };
    keldane::MultiplicativeRamp makeupGain { 1.0f };
    keldane::LinearRamp mixRamp { 0.5f };
    keldane::LinearRamp driveRamp { 0.5f };
    HighPass dcBlocker;

    ModelProvider modelProvider;
    uint64_t networkBlocks = 0;
};
