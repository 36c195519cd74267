#pragma once

// Parallel, program-dependent saturation of the "Rec" character.
//
// It never replaces the signal: it adds back, in proportion to a ramped mix,
// the difference between a biased, driven waveshaper and the input, with the
// DC that the bias creates removed by a one-pole high-pass. An optional gain
// compensates the level change.
//
//   RecSaturation sat;
//   sat.prepare (2, 96000.0);                  // allocates
//   sat.mix = 0.15f; sat.applyParams();        // once per block
//   sat.process (0, left, n, false);
//   sat.process (1, right, n, true);           // the last channel stores the ramp
//
// Per-sample arithmetic is double precision; nothing allocates after prepare.

#include "dsp/Ramps.h"

#include <vector>

class RecSaturation
{
public:
    struct Channel
    {
        double env = 0.0;        // envelope of |x|
        double x1 = 0.0;         // previous difference sample
        double y1 = 0.0;         // previous high-pass output
        double posScale = 1.0;   // ceiling of the asymmetric curve above 0
        double negScale = 0.6;   // and below 0
        double knee = 0.0;
    };

    // Parameters, written by the owner once per block before applyParams().
    int shaper = 0;             // 1 asymmetric exponential, 2 soft-knee clip, else tanh
    int tap = 1;                // 0 before the network, 1 after; anything else: never runs
    float driveDb = 14.0f;
    float bias = 0.1f;
    float dynBias = 0.1f;       // extra offset per unit of envelope
    float knee = 0.35f;         // half-width of the soft knee
    float mix = 0.0f;           // 0..1 of the difference signal
    float attackMs = 3.0f;
    float releaseMs = 120.0f;
    float dcHz = 10.0f;         // corner of the high-pass on the difference signal
    int compMode = 0;           // 1: by the shaper's own gain; else fixed dB per unit of mix
    float compDbPerMix = 0.0f;
    float compAmount = 0.5f;

    std::vector<Channel> channels;
    double sampleRate = 96000.0;

    /** One channel per audio channel, ramp length 20 ms, derived values, states at rest. */
    void prepare (int numChannels, double rate);
    /** Recomputes the derived values and the mix ramp's target. */
    void applyParams() noexcept;
    /** Zeroes every channel's envelope and filter memory. */
    void clearChannelStates() noexcept;
    /** Channel states to rest and the mix ramp snapped. */
    void reset() noexcept;
    /** Whether the stage has anything to add (ramp current or target above 1e-6). */
    bool isActive() const noexcept;

    void process (int channel, float* samples, int n, bool lastChannel) noexcept;

    /** The chosen curve at x + b, minus its value at b. */
    double shape (Channel& ch, double x, double b) const noexcept;

    /** The mix for a drive parameter (0..1) and mode, from the developer values:
        0 in Mod, else rising from fromPct to toPct of drive up to mixMax. */
    static float mixForDrive (float drive, int mode, float fromPct, float toPct, float mixMax, float mixShape) noexcept;

    const keldane::LinearRamp& mixRampState() const noexcept { return mixRamp; }

private:
    double attackCoeff = 1.0;
    double releaseCoeff = 1.0;
    double dcPole = 0.999;
    double driveGain = 1.0;
    keldane::LinearRamp mixRamp { 0.0f };
};
