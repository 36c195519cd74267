#pragma once

#include "DecimalText.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <optional>

namespace keldane
{

/** Conversions of variants that came from outside (session chunks, presets, "config.xml").
    Unlike the framework's own casts they never convert a NaN, an infinity or an out-of-range
    number to an integer, and never parse digits into an overflowing integer. */

/** The number a variant holds (text is read as a decimal number), or nothing. */
inline std::optional<double> varToNumber (const juce::var& v)
{
    if (v.isInt() || v.isBool())
        return static_cast<double> (static_cast<int> (v));
    if (v.isInt64())
        return static_cast<double> (static_cast<juce::int64> (v));
    if (v.isDouble())
        return static_cast<double> (v);
    if (v.isString())
        return decimalTextValue (v.toString());
    return std::nullopt;
}

/** The integer a variant holds, truncated towards zero and limited to the int range;
    fallback for anything that is not a finite number. */
inline int varToInt (const juce::var& v, int fallback)
{
    if (v.isInt() || v.isBool())
        return static_cast<int> (v);

    const auto d = varToNumber (v);
    if (! d.has_value() || ! std::isfinite (*d))
        return fallback;

    constexpr double lo = static_cast<double> (std::numeric_limits<int>::min());
    constexpr double hi = static_cast<double> (std::numeric_limits<int>::max());
    return static_cast<int> (juce::jlimit (lo, hi, std::trunc (*d)));
}

/** true, "true" (any case) or a number whose integer part is not 0; fallback for values
    that are neither a number nor text. */
inline bool varToBool (const juce::var& v, bool fallback)
{
    if (v.isBool() || v.isInt())
        return static_cast<bool> (v);
    if (v.isString() && v.toString().trim().equalsIgnoreCase ("true"))
        return true;

    const auto d = varToNumber (v);
    if (! d.has_value())
        return fallback;
    return std::isnan (*d) ? fallback : std::trunc (*d) != 0.0;
}

} // namespace keldane
