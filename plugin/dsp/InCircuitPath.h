#pragma once

// In/Out and bypass: a latency-aligned dry signal per channel and a short
// crossfade between it and the processed (wet) signal.
//
//   keldane::InCircuitPath path;
//   path.prepare (LatencyCompensatedBypass::RaisedCosine, 48000.0, 2, 512, 84, 10.0f);
//   path.setDryDelay (latency);                        // after every latency change
//   path.setFlag (InCircuitPath::Out, true);           // dry requested
//   int r = path.beginBlock (inputs, 2, n, stalled);   // delays the dry signal
//   if (r & InCircuitPath::ResetEngine) { /* reset resamplers and networks */ }
//   if (r & InCircuitPath::RunWet)      { /* run the wet path in place */ }
//   for each channel c: path.wetIdle ? copy path.bypasses[c].dryBlock
//                                    : path.bypasses[c].mix (buffer[c], n);
//
// While the dry signal has been requested for longer than a block plus a fade,
// the wet path is idle; when the request ends the engine is reset and the
// output stays dry for one dry delay before fading back to wet.
// Nothing here allocates after prepare().

#include <atomic>
#include <vector>

namespace keldane
{

class LatencyCompensatedBypass
{
public:
    enum Shape : int
    {
        EqualPower = 0,
        RaisedCosine = 1
    };

    /** Crossfades the delayed dry block into the wet buffer, in place. */
    void mix (float* wet, int n) noexcept;

    /** Delay in samples (limited to the line), write position rewound, first `delay` samples cleared. */
    void setDelay (int samples) noexcept;

    std::vector<float> delayLine;
    std::vector<float> dryBlock;
    int delay = 0;
    int writeIndex = 0;
    int fadeSamples = 1;
    float target = 0.0f;      // 0 wet, 1 dry
    float position = 0.0f;
    bool positionValid = false;
    bool dryActive = false;
    int shape = RaisedCosine;
};

class InCircuitPath
{
public:
    enum Flags : int
    {
        Bypassed = 1 << 0,   // host bypass on
        Out = 1 << 1         // In/Out parameter off
    };

    enum BlockResult : int
    {
        ResetEngine = 1 << 0,
        RunWet = 1 << 8
    };

    static constexpr int maxHeldSamples = 16777216;

    void prepare (int shape, double sampleRate, int channels, int maxBlock, int maxDryDelay, float fadeMs);

    /** Sets every channel's dry delay (rewinding and clearing the lines) and dryDelay. */
    void setDryDelay (int latency) noexcept;

    /** Every channel's crossfade at the given end (dry or wet), valid; counters cleared. */
    void snapTo (bool dry) noexcept;

    int beginBlock (const float* const* inputs, int numChannels, int numSamples, bool hostStalled) noexcept;

    int numChannels() const noexcept { return static_cast<int> (bypasses.size()); }

    /** Sets or clears one bit of `flags`, leaving the other as it is. */
    void setFlag (int bit, bool on) noexcept
    {
        if (on)
            flags.fetch_or (bit, std::memory_order_relaxed);
        else
            flags.fetch_and (~bit, std::memory_order_relaxed);
    }

    std::vector<LatencyCompensatedBypass> bypasses;
    /** Bypassed and Out. Atomic: the audio thread sets the Bypassed bit before it takes the
        engine word, while a re-configuration writes both under that word. */
    std::atomic<int> flags { 0 };
    int dryDelay = 0;
    int dryHeldSamples = 0;
    int warmupRemaining = 0;
    bool wetStopped = false;
    bool wetIdle = false;
};

} // namespace keldane
