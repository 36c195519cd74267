#pragma once

#include "State.h"

#include <memory>
#include <vector>

namespace keldane
{

/** One developer tuning value: a constant with a built-in default, read directly (no lock, no
    tree). Its key is registered with the State so that sessions never carry a property of
    that name.

        keldane::DevField<float> gateDb { state, "cpuGateDb", -120.0f };
        float db = gateDb.value;
*/
template <typename T>
struct DevField
{
    DevField (State& state, const juce::Identifier& key, T defaultValue) : value (defaultValue)
    {
        state.registerDevValueName (key);
    }

    T value;
};

namespace curve
{
/** v = y0..y4 at x = 0, .25, .5, .75, 1: monotone piecewise cubic Hermite (never overshoots). */
float evalPoints (const float* v, float x) noexcept;
/** v = min, max, mid: a power curve from min (x = 0) through mid (x = .5) to max (x = 1). */
float evalSkew (const float* v, float x) noexcept;
/** v = min, max: the straight line. */
float evalLinear (const float* v, float x) noexcept;
} // namespace curve

/** One way of shaping a curve: named parameters and the function that evaluates them. */
struct CurveKind
{
    struct Param
    {
        const char* key;
        const char* label;
        float defaultValue;
        float minValue;
        float maxValue;
        const char* unit;
    };

    static constexpr size_t maxParams = 6;

    const char* name;
    std::vector<Param> params; ///< at most maxParams
    float (*eval) (const float* values, float x) noexcept;
};

/** A developer curve: a dB value over the drive parameter (0..1), with several kinds of which
    one is selected. evaluate() allocates nothing and takes no lock (audio thread).

        keldane::DevCurve drive (state, "recDriveDb", keldane::DevCurve::standardKinds (...), 2);
        float db = drive.evaluate (0.5f);

    Registers the developer keys N.type and N.<kind>.<param> so sessions never carry them. */
class DevCurve
{
public:
    DevCurve (State& state, const juce::String& name, std::vector<CurveKind> kinds, int selectedKind);

    float evaluate (float x) const noexcept;

    /** The three kinds every product curve offers, in order "Points", "Skew", "Linear", with
        the given defaults (points: 5 values; skew: min, max, mid; linear: min, max) and range. */
    static std::vector<CurveKind> standardKinds (const float (&points)[5], const float (&skew)[3],
                                                 const float (&linear)[2], float minValue, float maxValue);

    const int kind;
    const std::vector<CurveKind> kinds;
    /** One list per kind, one value per parameter. */
    std::vector<std::vector<std::unique_ptr<DevField<float>>>> values;
};

} // namespace keldane
