#include "DevCurve.h"

#include <algorithm>
#include <cmath>

namespace keldane
{
namespace curve
{
namespace
{
float clamp01 (float x) noexcept
{
    if (x < 0.0f)
        return 0.0f;
    if (x > 1.0f)
        return 1.0f;
    return x;
}
} // namespace

float evalLinear (const float* v, float x) noexcept
{
    const float t = clamp01 (x);
    return v[0] + t * (v[1] - v[0]);
}

float evalSkew (const float* v, float x) noexcept
{
    const float minimum = v[0];
    const float maximum = v[1];
    const float mid = v[2];

    const float d = maximum - minimum;
    if (std::fabs (d) < 1e-9f)
        return minimum;

    const float a = std::clamp ((mid - minimum) / d, 0.001f, 0.999f);
    const float e = std::log (a) / -0.6931472f;
    return std::pow (clamp01 (x), e) * d + minimum;
}

float evalPoints (const float* y, float x) noexcept
{
    float s[4];
    for (int i = 0; i < 4; ++i)
        s[i] = 4.0f * (y[i + 1] - y[i]);

    float m[5];
    m[0] = s[0];
    m[4] = s[3];
    for (int i = 1; i <= 3; ++i)
        m[i] = s[i - 1] * s[i] > 0.0f ? 2.0f / (1.0f / s[i - 1] + 1.0f / s[i]) : 0.0f;

    const float t = clamp01 (x);
    const int k = std::min (static_cast<int> (std::floor (4.0f * t)), 3);
    const float u = 4.0f * (t - 0.25f * static_cast<float> (k));

    const float u2 = u * u;
    const float u3 = u2 * u;
    const float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f;
    const float h10 = u3 - 2.0f * u2 + u;
    const float h01 = 3.0f * u2 - 2.0f * u3;
    const float h11 = u3 - u2;

    return h00 * y[k] + 0.25f * h10 * m[k] + h01 * y[k + 1] + 0.25f * h11 * m[k + 1];
}
} // namespace curve

DevCurve::DevCurve (State& state, const juce::String& name, std::vector<CurveKind> kindList, int selectedKind)
    : kind (selectedKind), kinds (std::move (kindList))
{
    state.registerDevValueName (name + ".type");

    for (const auto& k : kinds)
    {
        auto& list = values.emplace_back();
        for (const auto& p : k.params)
            list.push_back (std::make_unique<DevField<float>> (state, name + "." + k.name + "." + p.key, p.defaultValue));
    }
}

float DevCurve::evaluate (float x) const noexcept
{
    const auto index = (kind < 0 || kind >= static_cast<int> (kinds.size())) ? 0 : static_cast<size_t> (kind);

    float v[CurveKind::maxParams] = {};
    const auto& list = values[index];
    for (size_t i = 0; i < list.size() && i < CurveKind::maxParams; ++i)
        v[i] = list[i]->value;

    return kinds[index].eval (v, x);
}

std::vector<CurveKind> DevCurve::standardKinds (const float (&points)[5], const float (&skew)[3],
                                                const float (&linear)[2], float lo, float hi)
{
    return {
        { "Points",
          { { "p0", "0%", points[0], lo, hi, " dB" },
            { "p25", "25%", points[1], lo, hi, " dB" },
            { "p50", "50%", points[2], lo, hi, " dB" },
            { "p75", "75%", points[3], lo, hi, " dB" },
            { "p100", "100%", points[4], lo, hi, " dB" } },
          &curve::evalPoints },
        { "Skew",
          { { "min", "Min", skew[0], lo, hi, " dB" },
            { "max", "Max", skew[1], lo, hi, " dB" },
            { "mid", "50%", skew[2], lo, hi, " dB" } },
          &curve::evalSkew },
        { "Linear",
          { { "min", "Min", linear[0], lo, hi, " dB" },
            { "max", "Max", linear[1], lo, hi, " dB" } },
          &curve::evalLinear },
    };
}

} // namespace keldane
