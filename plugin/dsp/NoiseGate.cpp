/*
 * Implements a noise gate. tick follows each sample's magnitude with fast and slow peak envelopes,
 * which share a hold, and estimates how fast the level falls in dB per second. GateEngine::process
 * then opens above threshold plus hysteresis and closes below threshold. After hold it releases
 * towards a smoothed floor gain, optionally expanding by ratio, with a pole chosen by crest factor
 * or by the measured fall rate. prepare must run before tick, and applyParams after every
 * parameter change.
 */
#include "dsp/NoiseGate.h"

#include "dsp/Decibels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace keldane
{

namespace
{
    /** A level in dB as a gain, in double precision, with no silence floor (the gate's levels go below -100 dB). */
    float levelGain (double db) noexcept
    {
        // Levels below -100 dB still give a non-zero gain.
        return static_cast<float> (keldane::dbToGain (db, -std::numeric_limits<double>::infinity()));
    }

    /** One-pole smoothing coefficient for a time constant in seconds. */
    float smoothingCoeff (double rate, double seconds) noexcept
    {
        // For example, 10 ms at 48 kHz gives 1 - exp(-1/480), about 0.00208.
        return static_cast<float> (1.0 - std::exp (-1.0 / (rate * seconds)));
    }

    float pole (double rate, double seconds) noexcept
    {
        // The same exponential as one minus the smoothing coefficient; values nearer 1 release
        // more slowly.
        return static_cast<float> (std::exp (-1.0 / (rate * seconds)));
    }
} // namespace

//==============================================================================
void GateEngine::apply() noexcept
{
    auto& p = params;
    // Clamping is done in place, so params keeps the clamped values.
    p.hysteresisDb = std::max (p.hysteresisDb, 0.0f);
    p.releaseMinMs = std::max (p.releaseMinMs, 0.1f);
    p.releaseMaxMs = std::max (p.releaseMaxMs, p.releaseMinMs);
    p.ratio = std::max (p.ratio, 1.0f);
    p.rangeDb = std::min (p.rangeDb, 0.0f);

    const double rate = sampleRate;
    thresholdDb = p.thresholdDb;
    closeLevel = levelGain (p.thresholdDb);
    openLevel = levelGain (static_cast<double> (p.thresholdDb) + p.hysteresisDb);
    instantAttack = p.attackMs <= 0.0f;
    attackStep = instantAttack ? 1.0f : smoothingCoeff (rate, p.attackMs * 0.001);
    holdSamples = static_cast<int> (p.holdMs * 0.001 * rate);
    poleMin = pole (rate, p.releaseMinMs * 0.001);
    poleMax = pole (rate, p.releaseMaxMs * 0.001);
    crestLow = levelGain (p.crestLowDb);
    // Keeping crestHigh at least 0.001 above crestLow keeps the crest interpolation's denominator
    // non-zero.
    crestHigh = std::max (levelGain (p.crestHighDb), crestLow + 0.001f);
    // A range of -200 dB or below closes to exact silence.
    floorGain = p.rangeDb <= -200.0f ? 0.0f : levelGain (p.rangeDb);
    floorCoeff = smoothingCoeff (rate, 0.01);
}

void GateEngine::toRest() noexcept
{
    open = false;
    gain = 0.0f;
    holdCounter = 0;
    smoothedFloor = floorGain;
    adaptivePole = poleMin;
    settled = false;
}

float GateEngine::process (float fast, float slow, float decayRate) noexcept
{
    bool gating = true;
    if (open)
    {
        if (fast < closeLevel)
        {
            open = false;
            if (params.releaseMode == 1)
            {
                // For example, a decayRate of 86.86 with a scale of 1 gives tau = 0.1 s, which is
                // then limited to the release range.
                double tau = 8.686 / std::max (static_cast<double> (decayRate) * params.adaptiveScale, 0.001);
                tau = std::clamp (tau, params.releaseMinMs * 0.001, params.releaseMaxMs * 0.001);
                adaptivePole = pole (sampleRate, tau);
            }
        }
        else
            gating = false;
    }
    else if (fast > openLevel)
    {
        open = true;
        gating = false;
    }

    smoothedFloor += (floorGain - smoothedFloor) * floorCoeff;

    float target = 0.0f;
    bool moving = true;
    if (! gating)
    {
        holdCounter = holdSamples;
        settled = false;
        target = 1.0f;
    }
    else if (holdCounter > 0)
    {
        // Target equals the current gain, so gain holds still during hold.
        --holdCounter;
        target = gain;
    }
    else if (params.ratio <= 1.0f)
    {
        target = smoothedFloor;
        moving = false;
    }
    else
    {
        // Expansion: dB below threshold times (ratio - 1). A threshold of -50 dB, a level of -60
        // dB and a ratio of 2 give e = -10 and u ≈ 0.316.
        const float e = (20.0f * std::log10 (std::max (fast, 1.0e-10f)) - thresholdDb) * (params.ratio - 1.0f);
        const float u = e >= 0.0f ? 1.0f : levelGain (e);
        if (smoothedFloor >= u)
        {
            target = smoothedFloor;
            moving = false;
        }
        else
            target = std::min (u, std::max (smoothedFloor, gain));
    }

    // Once settled while closed and not expanding, gain tracks the floor directly.
    if (settled && ! open && ! moving)
    {
        gain = smoothedFloor;
        return gain;
    }

    if (target > gain)
        gain = instantAttack ? target : gain + (target - gain) * attackStep;
    else
    {
        float p = adaptivePole;
        if (params.releaseMode != 1)
        {
            // Crest is slow over fast, at least 1. Crest at or below crestLow uses the slow
            // poleMax, and crest at or above crestHigh uses poleMin. Release mode 1 instead uses
            // the pole set when the gate closed.
            const float crest = std::max (slow / std::max (fast, 1.0e-12f), 1.0f);
            const float t = std::clamp ((crest - crestLow) / (crestHigh - crestLow), 0.0f, 1.0f);
            p = poleMax + (poleMin - poleMax) * t;
        }
        const float next = gain + (1.0f - p) * (target - gain);
        // Values under 1e-7 snap to the target instead of decaying for ever.
        gain = (next < 1.0e-7f && target <= 1.0e-7f) ? target : next;
    }

    // Settled means within 1 % of the floor plus 1e-6.
    if (! moving && ! open && smoothedFloor * 0.01f + 1.0e-6f > gain - smoothedFloor)
        settled = true;
    return gain;
}

//==============================================================================
void NoiseGate::prepare (double rate) noexcept
{
    sampleRate = rate;
    gateEngine.sampleRate = rate;
    cooldownRate = rate;
    // applyParams needs the rate set first, and toRest uses the floor and pole that it computes.
    applyParams();
    toRest();
}

void NoiseGate::applyParams() noexcept
{
    fastReleaseUsedMs = std::max (params.fastReleaseMs, 0.1f);
    slowReleaseUsedMs = std::max (params.slowReleaseMs, 0.1f);
    holdUsedMs = std::max (params.holdMs, 0.0f);
    // Before a rate exists, only the clamped times are stored.
    if (sampleRate > 0.0)
    {
        fastCoeff = smoothingCoeff (sampleRate, fastReleaseUsedMs * 0.001);
        slowCoeff = smoothingCoeff (sampleRate, slowReleaseUsedMs * 0.001);
        holdSamples = static_cast<int> (holdUsedMs * 0.001 * sampleRate);
        rateCoeff = smoothingCoeff (sampleRate, 0.025);
    }
    gateEngine.params = params;
    if (gateEngine.sampleRate > 0.0)
        gateEngine.apply();
    cooldownUsedMs = std::max (params.cooldownMs, 0.0f);
    cooldownSamples = static_cast<int> (cooldownUsedMs * 0.001 * cooldownRate);
}

void NoiseGate::toRest() noexcept
{
    fastEnv = slowEnv = decayRate = 0.0f;
    // -200 dB is the lowest level tick can compute, so the first sample shows no fall.
    lastLevelDb = -200.0f;
    fastHold = slowHold = 0;
    gateEngine.toRest();
    cooldownCounter = 0;
    idle = true;
}

float NoiseGate::tick (float x) noexcept
{
    const float a = std::abs (x);

    // Rises are taken at once and reload the hold; decay starts only after the hold runs out.
    const auto follow = [a, this] (float& env, int& hold, float coeff)
    {
        if (a >= env)
        {
            env = a;
            hold = holdSamples;
        }
        else if (hold > 0)
            --hold;
        else
        {
            env += (a - env) * coeff;
            if (env < 1.0e-12f)
                env = 0.0f;
        }
    };
    follow (fastEnv, fastHold, fastCoeff);
    follow (slowEnv, slowHold, slowCoeff);

    const float level = 20.0f * std::log10 (std::max (fastEnv, 1.0e-10f));
    // A drop of 0.002 dB per sample at 48 kHz reads as 96 dB/s, smoothed over 25 ms.
    const float fall = std::max ((lastLevelDb - level) * static_cast<float> (sampleRate), 0.0f);
    lastLevelDb = level;
    decayRate += (fall - decayRate) * rateCoeff;

    const float g = gateEngine.process (fastEnv, slowEnv, decayRate);

    if (gateEngine.isOpen())
    {
        cooldownCounter = cooldownSamples;
        idle = false;
    }
    else
    {
        if (cooldownCounter > 0)
            --cooldownCounter;
        // The gate is idle only after the cooldown has run out while closed and gain is at most
        // 1e-4.
        idle = cooldownCounter == 0 && g <= 1.0e-4f;
    }
    return g;
}

} // namespace keldane
