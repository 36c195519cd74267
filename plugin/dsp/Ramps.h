#pragma once

// Parameter ramps that land exactly on their target.
//
//   keldane::LinearRamp mix { 0.5f };
//   mix.setLength (1920);          // samples
//   mix.setTarget (1.0f);          // glides from 0.5 to 1.0 over 1920 samples
//   float m = mix.next();
//
// A new target equal to the present one (within approximatelyEqual) is
// ignored, so calling setTarget every block does not restart the ramp. With a
// length of 0 or less the value jumps. skip (m) advances m samples at once.
// MultiplicativeRamp moves in equal ratios (equal dB steps) instead.

#include <algorithm>
#include <cmath>

namespace keldane
{

/** Float equality with a tolerance of one epsilon relative, or the smallest normal float absolute. */
inline bool approximatelyEqual (float a, float b) noexcept
{
    if (a == b)
        return true;
    if (! std::isfinite (a) || ! std::isfinite (b))
        return false;
    const float diff = std::abs (a - b);
    return diff <= 1.1754944e-38f || diff <= std::max (std::abs (a), std::abs (b)) * 1.1920929e-7f;
}

template <typename Derived>
class RampBase
{
public:
    explicit RampBase (float initial = 0.0f) noexcept : current (initial), target (initial) {}

    void setLength (int samples) noexcept { length = samples; }
    int getLength() const noexcept { return length; }

    void setTarget (float newTarget) noexcept
    {
        if (approximatelyEqual (newTarget, target))
            return;
        if (length <= 0)
        {
            current = target = newTarget;
            countdown = 0;
            return;
        }
        target = newTarget;
        countdown = length;
        static_cast<Derived*> (this)->computeStep();
    }

    /** Jumps to a value with no ramp. */
    void setCurrentAndTarget (float value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    float next() noexcept
    {
        if (countdown <= 0)
            return target;
        if (--countdown == 0)
            current = target;
        else
            static_cast<Derived*> (this)->applyStep();
        return current;
    }

    void skip (int samples) noexcept
    {
        if (samples <= 0)
            return;
        if (samples < countdown)
        {
            countdown -= samples;
            for (int i = 0; i < samples; ++i)
                static_cast<Derived*> (this)->applyStep();
        }
        else
        {
            current = target;
            countdown = 0;
        }
    }

    void snap() noexcept
    {
        current = target;
        countdown = 0;
    }

    float getCurrent() const noexcept { return countdown > 0 ? current : target; }
    float getTarget() const noexcept { return target; }
    bool isRamping() const noexcept { return countdown > 0; }
    int remaining() const noexcept { return countdown; }

protected:
    float current;
    float target;
    int countdown = 0;
    float step = 0.0f;
    int length = 0;
};

/** Moves by equal increments. */
class LinearRamp : public RampBase<LinearRamp>
{
public:
    using RampBase::RampBase;

private:
    friend class RampBase<LinearRamp>;
    void computeStep() noexcept { step = (target - current) / static_cast<float> (length); }
    void applyStep() noexcept { current += step; }
};

/** Moves by equal ratios. A ramp that would have to reach or leave 0, or
    cross it, jumps to its target instead. */
class MultiplicativeRamp : public RampBase<MultiplicativeRamp>
{
public:
    explicit MultiplicativeRamp (float initial = 1.0f) noexcept : RampBase (initial) {}

private:
    friend class RampBase<MultiplicativeRamp>;
    void computeStep() noexcept
    {
        if (current == 0.0f || target == 0.0f || (current < 0.0f) != (target < 0.0f))
        {
            current = target;
            countdown = 0;
            return;
        }
        step = std::exp ((std::log (std::abs (target)) - std::log (std::abs (current))) / static_cast<float> (length));
    }
    void applyStep() noexcept { current *= step; }
};

} // namespace keldane
