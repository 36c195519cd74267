/*
 * Adds a shaped difference signal to the input in parallel. prepare sizes the per-channel state
 * and the 20 ms mix ramp, and applyParams turns the public fields into the drive gain, the
 * envelope coefficients and the high-pass pole. process takes each sample through the envelope,
 * the biased shaper, the DC blocker, the mix and the compensation. process works on a copy of the
 * shared ramp and stores it back only when lastChannel is true, so every channel of a block
 * follows the same mix curve; only the final channel call of each block should pass true.
 */
#include "dsp/RecSaturation.h"

#include "dsp/Decibels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace
{
    using keldane::dbToGain;
    constexpr double noFloor = -std::numeric_limits<double>::infinity();

    // One-pole smoothing coefficient for a time constant of ms; times under 0.1 ms are raised to
    // 0.1 ms. For example, 3 ms at 96 kHz gives 1 - exp(-1/288), about 0.0035.
    double envelopeCoeff (double rate, float ms) noexcept
    {
        return 1.0 - std::exp (-1.0 / (rate * std::max (ms * 0.001, 1.0e-4)));
    }
} // namespace

void RecSaturation::prepare (int numChannels, double rate)
{
    sampleRate = rate;
    channels.assign (static_cast<size_t> (std::max (numChannels, 0)), Channel {});
    mixRamp.setLength (static_cast<int> (std::floor (rate * 0.02)));
    mixRamp.snap();
    applyParams();
    // Snapping again after applyParams lands on the new target, so a freshly prepared stage starts
    // at the requested mix instead of gliding to it.
    mixRamp.snap();
    clearChannelStates();
}

void RecSaturation::applyParams() noexcept
{
    driveGain = dbToGain (static_cast<double> (driveDb), noFloor);
    attackCoeff = envelopeCoeff (sampleRate, attackMs);
    releaseCoeff = envelopeCoeff (sampleRate, releaseMs);
    // First-order approximation of the DC blocker's pole: 10 Hz at 96 kHz gives 1 - 0.000654,
    // about 0.99935.
    dcPole = 1.0 - 2.0 * std::numbers::pi * dcHz / sampleRate;
    for (auto& ch : channels)
        ch.knee = knee;
    mixRamp.setTarget (std::clamp (mix, 0.0f, 1.0f));
}

void RecSaturation::clearChannelStates() noexcept
{
    for (auto& ch : channels)
    {
        ch.env = ch.x1 = ch.y1 = 0.0;
        ch.knee = knee;
    }
}

void RecSaturation::reset() noexcept
{
    clearChannelStates();
    mixRamp.snap();
}

bool RecSaturation::isActive() const noexcept
{
    // Both ends are checked, so a mix fading to zero stays active until it arrives, and a mix
    // rising from zero counts as active at once.
    return mixRamp.getCurrent() > 1.0e-6f || mixRamp.getTarget() > 1.0e-6f;
}

double RecSaturation::shape (Channel& ch, double x, double b) const noexcept
{
    const auto curve = [&] (double v) -> double
    {
        if (shaper == 2)
        {
            const double k = ch.knee;
            const double a = std::abs (v);
            double y;
            // Soft knee: below a knee of 1e-6 this is a hard clip at 1. Otherwise the curve is
            // linear up to 1 - k, follows a parabola over [1 - k, 1 + k] and is flat above that.
            // With k = 0.35 and a = 1, y = 0.1225 / -1.4 + 1 = 0.9125.
            if (k < 1.0e-6)
                y = std::min (a, 1.0);
            else if (a <= 1.0 - k)
                y = a;
            else if (a < 1.0 + k)
                y = (1.0 + k - a) * (1.0 + k - a) / (-4.0 * k) + 1.0;
            else
                y = 1.0;
            return v < 0.0 ? -y : y;
        }
        if (shaper == 1)
        {
            const double c = ch.posScale, a = ch.negScale;
            // Slope 1 at the origin on both sides, saturating toward +posScale above zero and
            // -negScale below.
            return v >= 0.0 ? c * (1.0 - std::exp (-v / c)) : -a * (1.0 - std::exp (v / a));
        }
        return std::tanh (v);
    };
    // Subtracting curve(b) makes shape(ch, 0, b) exactly 0, so the bias shifts the operating point
    // without adding an offset to silence.
    return curve (x + b) - curve (b);
}

void RecSaturation::process (int channel, float* samples, int n, bool lastChannel) noexcept
{
    if (tap != 0 && tap != 1)
        return;
    if (channel < 0 || channel >= static_cast<int> (channels.size()) || n <= 0)
        return;

    auto& ch = channels[static_cast<size_t> (channel)];
    // Each channel starts from the same copy of the ramp's state.
    auto ramp = mixRamp;
    double compFor = -1.0, compGain = 1.0;   // fixed compensation, recomputed only when m moves
    for (int i = 0; i < n; ++i)
    {
        const double x = samples[i];
        const double ax = std::abs (x);
        ch.env += (ax - ch.env) * (ax > ch.env ? attackCoeff : releaseCoeff);

        // The offset grows with the envelope, capped at one unit, so loud passages get up to
        // dynBias more bias.
        const double b = std::min (ch.env, 1.0) * dynBias + bias;
        const double u = shape (ch, driveGain * x, b);
        // The shaper's output is brought back to input scale, and the input is subtracted to leave
        // only what the shaper changed.
        const double d = u / driveGain - x;

        // One-zero one-pole high-pass, y[n] = p·y[n-1] + d[n] - d[n-1], which removes the DC that
        // the bias creates.
        const double y = dcPole * ch.y1 + d - ch.x1;
        ch.x1 = d;
        ch.y1 = y;

        const double m = ramp.next();
        double out = x + m * y;

        if (m > 1.0e-6)
        {
            if (compMode != 1)
            {
                // The fixed gain depends only on m, so it is recomputed only when the ramp value
                // moves; compFor starts at -1, so the first sample always computes it. The gain is
                // capped at +6 dB.
                if (m != compFor)
                {
                    compFor = m;
                    compGain = dbToGain (std::min (m * compDbPerMix, 6.0), noFloor);
                }
                out *= compGain;
            }
            else if (compAmount > 0.0f)
            {
                const double e = std::max (ch.env, 1.0e-4);
                // s is the shaper's own gain at the envelope level, clamped to 0.05..1. Blended
                // toward 1 by the mix and raised to -compAmount, it gives a boost of at most 2x.
                // For example, s = 0.5, m = 1 and compAmount = 0.5 give about 1.41.
                const double s = std::clamp (std::abs (shape (ch, driveGain * e, b) / driveGain) / e, 0.05, 1.0);
                const double g = std::pow (s * m + (1.0 - m), -static_cast<double> (compAmount));
                out *= std::min (g, 2.0);
            }
        }
        samples[i] = static_cast<float> (out);
    }
    if (lastChannel)
        mixRamp = ramp;
}

float RecSaturation::mixForDrive (float drive, int mode, float fromPct, float toPct, float mixMax, float mixShape) noexcept
{
    if (mode != 0)
        return 0.0f;
    const float d = drive * 100.0f;
    // Because the two range checks come first, the division below is never reached when fromPct
    // equals toPct. For example, with fromPct 20, toPct 80, drive 0.5 and mixShape 2: t = 0.5, so
    // the result is 0.25 · mixMax.
    if (d <= fromPct)
        return 0.0f;
    if (d >= toPct)
        return mixMax;
    const float t = (d - fromPct) / (toPct - fromPct);
    return std::pow (t, std::max (mixShape, 0.05f)) * mixMax;
}
