#pragma once
// How the engine's JSON readers take numbers (internal to the engine).
//
// An integer setting accepts any JSON number or a boolean: a floating value is
// truncated toward zero (clamped to the int range, NaN reads 0), an integer of
// either sign keeps its low 32 bits, a boolean reads 0 or 1.

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace keldane_neural::json {

inline std::int32_t truncateToInt32(double d) noexcept
{
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (d <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(d);
}

/// The value as an integer setting, or empty for a string, array, object or null.
inline std::optional<std::int32_t> intSetting(const nlohmann::json& v)
{
    using Type = nlohmann::json::value_t;
    switch (v.type())
    {
        case Type::number_integer:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(v.get<std::int64_t>()));
        case Type::number_unsigned:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(v.get<std::uint64_t>()));
        case Type::number_float:
            return truncateToInt32(v.get<double>());
        case Type::boolean:
            return v.get<bool>() ? 1 : 0;
        default:
            return std::nullopt;
    }
}

} // namespace keldane_neural::json
