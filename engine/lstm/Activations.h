#pragma once
// Activations of the LSTM cell: the fast approximations (a clamped odd
// polynomial for tanh, the logistic function derived from it) and the precise
// update through the maths library.
//
//   float t = keldane_neural::math::fastTanh(0.5f);      // 0.46211714f
//   float s = keldane_neural::math::fastSigmoid(2.0f);   // 0.88079703f
//
// Every operation is one single-precision operation, rounded by itself and in
// the order written here, so the fast path gives the same bits on every
// processor. The four-lane forms run exactly the scalar sequence in each lane.

#include "engine/lstm/CompiledShapeList.h"

#include <cmath>
#include <smmintrin.h>

namespace keldane_neural::math {

namespace fastconst {
inline constexpr float clamp = 12.0f;          // 0x41400000
inline constexpr float c1 = 0.16666716f;       // 0x3E2AAACC
inline constexpr float c2 = 0.0083322385f;     // 0x3C0883F1
inline constexpr float c3 = 0.00019902733f;    // 0x3950B1FE
inline constexpr float c4 = 2.6366135e-06f;    // 0x3630F0AD
inline constexpr float c5 = 3.3376555e-08f;    // 0x330F59E9
} // namespace fastconst

/// tanh(z) ~ p(z) / sqrt(p(z)^2 + 1) with p an odd polynomial for sinh on [-12, 12].
/// The argument is clamped to [-12, 12]; a NaN passes through unchanged.
inline float fastTanh(float z) noexcept
{
    using namespace fastconst;
    if (z < -clamp)
        z = -clamp;
    else if (z > clamp)
        z = clamp;
    const float t = z * z;
    float q = t * c5;
    q = q + c4;
    q = q * t;
    q = q + c3;
    q = q * t;
    q = q + c2;
    q = q * t;
    q = q + c1;
    q = q * t;
    q = q + 1.0f;
    const float s = q * z;
    return s / std::sqrt(s * s + 1.0f);
}

/// The logistic function as (fastTanh(v / 2) + 1) / 2.
inline float fastSigmoid(float v) noexcept
{
    return (fastTanh(v * 0.5f) + 1.0f) * 0.5f;
}

/// fastTanh in four lanes. The clamp is min/max with the operands ordered so
/// that a NaN lane keeps its NaN (minps/maxps return the second operand when
/// either one is NaN).
inline __m128 fastTanh4(__m128 z) noexcept
{
    using namespace fastconst;
    z = _mm_min_ps(_mm_set1_ps(clamp), z);
    z = _mm_max_ps(_mm_set1_ps(-clamp), z);
    const __m128 t = _mm_mul_ps(z, z);
    __m128 q = _mm_mul_ps(t, _mm_set1_ps(c5));
    q = _mm_add_ps(q, _mm_set1_ps(c4));
    q = _mm_mul_ps(q, t);
    q = _mm_add_ps(q, _mm_set1_ps(c3));
    q = _mm_mul_ps(q, t);
    q = _mm_add_ps(q, _mm_set1_ps(c2));
    q = _mm_mul_ps(q, t);
    q = _mm_add_ps(q, _mm_set1_ps(c1));
    q = _mm_mul_ps(q, t);
    q = _mm_add_ps(q, _mm_set1_ps(1.0f));
    const __m128 s = _mm_mul_ps(q, z);
    const __m128 r = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(s, s), _mm_set1_ps(1.0f)));
    return _mm_div_ps(s, r);
}

inline __m128 fastSigmoid4(__m128 v) noexcept
{
    const __m128 half = _mm_set1_ps(0.5f);
    return _mm_mul_ps(_mm_add_ps(fastTanh4(_mm_mul_ps(v, half)), _mm_set1_ps(1.0f)), half);
}

/// 1 / (expf(-v) + 1), each step rounded by itself.
inline float preciseSigmoid(float v) noexcept
{
    const float e = std::exp(-v);
    return 1.0f / (e + 1.0f);
}

/// The precise activation and state update of one unit.
inline void preciseUnitUpdate(float a, float b, float g, float o, float& h, float& c) noexcept
{
    const float i = preciseSigmoid(a);
    const float f = preciseSigmoid(b);
    const float t = std::tanh(g);
    const float s = preciseSigmoid(o);
    const float cn = f * c + t * i;
    c = cn;
    h = std::tanh(cn) * s;
}

/// The fast activation and state update of one unit (the scalar tail of the
/// four-lane form).
inline void fastUnitUpdate(float a, float b, float g, float o, float& h, float& c) noexcept
{
    const float i = fastSigmoid(a);
    const float f = fastSigmoid(b);
    const float t = fastTanh(g);
    const float s = fastSigmoid(o);
    const float cn = f * c + t * i;
    c = cn;
    h = fastTanh(cn) * s;
}

/// Precise activations and state update of H units from the 4H gate
/// pre-activations (blocks i, f, g, o), unit by unit in ascending order.
/// `gates` is only read.
template <int H>
void preciseCellUpdate(const float* gates, float* h, float* c) noexcept
{
    for (int u = 0; u < H; ++u)
        preciseUnitUpdate(gates[u], gates[H + u], gates[2 * H + u], gates[3 * H + u], h[u], c[u]);
}

// Built once, at the portable instruction level (BaselineKernels.cpp), for
// every compiled hidden size: every tier's precise steps share these copies.
#define KN_LSTM_DECLARE_PRECISE_UPDATE(H) extern template void preciseCellUpdate<H>(const float*, float*, float*) noexcept;
KN_LSTM_COMPILED_HIDDEN_SIZES(KN_LSTM_DECLARE_PRECISE_UPDATE)
#undef KN_LSTM_DECLARE_PRECISE_UPDATE

} // namespace keldane_neural::math
