#pragma once
// IEEE binary16 conversion in plain integer code (no F16C), for the layers
// that keep a half-precision copy of their weights.
//
//   std::uint16_t b = keldane_neural::math::floatToHalf(1.5f);   // 0x3E00
//   float f = keldane_neural::math::halfToFloat(b);              // 1.5f
//   keldane_neural::math::floatsToHalves(W.data(), halfW.data(), W.size());
//
// The encoder equals the processors' own conversion (vcvtps2ph, round to
// nearest even) for every float but NaN, which it maps to the one quiet NaN
// 0x7E00 with the sign kept. floatsToHalves is the one bulk conversion every
// tier's half-weight layers use: it is built once, at the portable
// instruction level (HalfFloat.cpp).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace keldane_neural::math {

/// Round to nearest, ties to even, with gradual underflow; magnitudes from
/// 65520 up give infinity; a NaN gives 0x7E00 (0xFE00 with the sign set).
inline std::uint16_t floatToHalf(float value) noexcept
{
    std::uint32_t x;
    std::memcpy(&x, &value, sizeof x);
    const std::uint32_t sign = (x >> 16) & 0x8000u;
    const std::uint32_t absBits = x & 0x7FFFFFFFu;

    if (absBits >= 0x7F800000u) // infinity or NaN
        return static_cast<std::uint16_t>(sign | (absBits > 0x7F800000u ? 0x7E00u : 0x7C00u));
    if (absBits >= 0x477FF000u) // rounds to beyond the largest half (65504)
        return static_cast<std::uint16_t>(sign | 0x7C00u);
    if (absBits < 0x38800000u) // below the smallest normal half: subnormal or zero
    {
        if (absBits < 0x33000000u) // below half the smallest subnormal
            return static_cast<std::uint16_t>(sign);
        const int exponent = static_cast<int>(absBits >> 23);
        const std::uint32_t mantissa = (absBits & 0x007FFFFFu) | 0x00800000u;
        const int shift = 126 - exponent; // 14..24
        std::uint32_t half = mantissa >> shift;
        const std::uint32_t rest = mantissa & ((1u << shift) - 1u);
        const std::uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1u)))
            ++half;
        return static_cast<std::uint16_t>(sign | half);
    }
    std::uint32_t half = ((absBits >> 13) - (112u << 10));
    const std::uint32_t rest = absBits & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u)))
        ++half; // may carry into the exponent, which is the right result
    return static_cast<std::uint16_t>(sign | half);
}

/// The exact widening; a NaN keeps its ten fraction bits (no quiet bit forced).
inline float halfToFloat(std::uint16_t value) noexcept
{
    const std::uint32_t sign = static_cast<std::uint32_t>(value & 0x8000u) << 16;
    const std::uint32_t exponent = (value >> 10) & 0x1Fu;
    std::uint32_t mantissa = value & 0x03FFu;
    std::uint32_t bits;
    if (exponent == 0x1Fu)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else if (exponent != 0)
        bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        int e = -1;
        do
        {
            mantissa <<= 1;
            ++e;
        } while ((mantissa & 0x0400u) == 0);
        bits = sign | ((112u - static_cast<std::uint32_t>(e)) << 23) | ((mantissa & 0x03FFu) << 13);
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

/// dst[k] = floatToHalf(src[k]) for k < n.
void floatsToHalves(const float* src, std::uint16_t* dst, std::size_t n) noexcept;

} // namespace keldane_neural::math
