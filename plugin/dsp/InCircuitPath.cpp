/*
 * Provides the dry side of In/Out and host bypass. beginBlock pushes each channel's input through
 * a delay equal to the wet path's latency into dryBlock. It reads the flags to set each channel's
 * crossfade target, and returns whether the engine must be reset and whether the wet path should
 * run. mix then crossfades dryBlock into the processed buffer. prepare allocates everything,
 * setDryDelay follows each latency change, and beginBlock must precede mix in every block.
 */
#include "dsp/InCircuitPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace keldane
{

void LatencyCompensatedBypass::setDelay (int samples) noexcept
{
    // The delay is limited to between 0 and the line size.
    delay = std::min (std::max (samples, 0), static_cast<int> (delayLine.size()));
    writeIndex = 0;
    // These are the slots read before being overwritten, so the first outputs are silence rather
    // than stale samples.
    std::fill_n (delayLine.begin(), delay, 0.0f);
}

void LatencyCompensatedBypass::mix (float* wet, int n) noexcept
{
    if (! dryActive || n <= 0)
        return;

    // Position moves one step per sample towards the target, so a full swing takes fadeSamples
    // samples. Only samples covered by dryBlock are mixed.
    const float step = 1.0f / static_cast<float> (fadeSamples);
    const int count = std::min (n, static_cast<int> (dryBlock.size()));
    float p = position;
    for (int i = 0; i < count; ++i)
    {
        if (p < target)
            p = std::min (p + step, target);
        else if (p > target)
            p = std::max (p - step, target);

        const float q = std::clamp (p, 0.0f, 1.0f);
        const float d = dryBlock[static_cast<size_t> (i)];
        const float w = wet[i];
        // The raised-cosine weights sum to 1, while the equal-power weights have squares summing
        // to 1. At q = 0.5 that gives 0.5/0.5 against about 0.707 each.
        if (shape == RaisedCosine)
        {
            const float f = 0.5f - 0.5f * std::cos (std::numbers::pi_v<float> * q);
            wet[i] = (1.0f - f) * w + f * d;
        }
        else
        {
            const float a = q * std::numbers::pi_v<float> * 0.5f;
            wet[i] = std::cos (a) * w + std::sin (a) * d;
        }
    }
    // The position is kept, so a fade continues into the next block.
    position = p;
}

void InCircuitPath::prepare (int shape, double sampleRate, int channels, int maxBlock, int maxDryDelay, float fadeMs)
{
    LatencyCompensatedBypass fresh;
    fresh.delayLine.assign (static_cast<size_t> (std::max (maxDryDelay, 1)), 0.0f);
    fresh.dryBlock.assign (static_cast<size_t> (std::max (maxBlock, 1)), 0.0f);
    fresh.shape = shape;
    // A 10 ms fade at 48 kHz gives 480 samples. The minimum of 1 keeps mix's step finite.
    fresh.fadeSamples = std::max (static_cast<int> (std::lround (fadeMs * 0.001 * sampleRate)), 1);
    // Every channel starts with positionValid false, so its first block snaps to its target.
    bypasses.assign (static_cast<size_t> (std::max (channels, 1)), fresh);

    dryDelay = dryHeldSamples = warmupRemaining = 0;
    wetStopped = wetIdle = false;
}

void InCircuitPath::setDryDelay (int latency) noexcept
{
    for (auto& b : bypasses)
        b.setDelay (latency);
    dryDelay = bypasses.empty() ? 0 : bypasses.front().delay;
}

void InCircuitPath::snapTo (bool dry) noexcept
{
    for (auto& b : bypasses)
    {
        b.position = b.target = dry ? 1.0f : 0.0f;
        b.positionValid = true;
    }
    wetStopped = false;
    dryHeldSamples = 0;
    warmupRemaining = 0;
}

int InCircuitPath::beginBlock (const float* const* inputs, int numChannels, int n, bool hostStalled) noexcept
{
    bool reset = false;
    n = std::max (n, 0);

    if (hostStalled)
    {
        // After a stall, re-applying the current delay rewinds and clears the lines.
        setDryDelay (dryDelay);
        reset = true;
    }

    const bool dryRequested = flags.load (std::memory_order_relaxed) != 0;

    // When dry ends after the wet path stood idle, the engine is reset and output stays dry for
    // dryDelay samples while the wet path refills.
    if (! dryRequested && wetStopped)
    {
        warmupRemaining = dryDelay;
        wetStopped = false;
        reset = true;
    }

    // For example, with dryDelay 84 and 64-sample blocks, warm is 84 and then 20. The third block
    // has warm 0 and fades back to wet.
    const int warm = warmupRemaining;
    warmupRemaining = std::max (warm - n, 0);

    const int channels = std::min (numChannels, static_cast<int> (bypasses.size()));
    for (int c = 0; c < channels; ++c)
    {
        auto& b = bypasses[static_cast<size_t> (c)];
        b.target = (dryRequested || warm > 0) ? 1.0f : 0.0f;
        if (! b.positionValid)
        {
            b.position = b.target;
            b.positionValid = true;
        }
        // Channels fully at wet with no dry request are skipped by mix.
        b.dryActive = b.position != 0.0f || dryRequested || warm > 0;

        const float* in = inputs[c];
        const int count = std::min (n, static_cast<int> (b.dryBlock.size()));
        if (count <= 0)
            continue;
        // A ring of exactly delay samples is read before being overwritten, so dry lags input by
        // delay samples.
        if (b.delay > 0)
        {
            float* line = b.delayLine.data();
            float* out = b.dryBlock.data();
            int w = b.writeIndex;
            for (int i = 0; i < count; ++i)
            {
                out[i] = line[w];
                line[w] = in[i];
                if (++w >= b.delay)
                    w = 0;
            }
            b.writeIndex = w;
        }
        else
            std::memcpy (b.dryBlock.data(), in, sizeof (float) * static_cast<size_t> (count));
    }

    if (dryRequested)
    {
        // The count saturates at maxHeldSamples, computed in long long to avoid int overflow.
        dryHeldSamples = static_cast<int> (std::min<long long> (static_cast<long long> (dryHeldSamples) + n, maxHeldSamples));
        const int fade = bypasses.empty() ? 0 : bypasses.front().fadeSamples;
        // With n = 512 and a 480-sample fade, the second consecutive dry block (1024 > 992) idles
        // the wet path.
        wetIdle = dryHeldSamples > n + fade;
    }
    else
    {
        dryHeldSamples = 0;
        wetIdle = false;
    }

    // The flag stays latched until the dry request ends or snapTo clears it.
    wetStopped = wetStopped || wetIdle;
    return (reset ? ResetEngine : 0) | (wetIdle ? 0 : RunWet);
}

} // namespace keldane
