// The AVX tier's cell kernels and fast activations. The only code of the tier
// compiled for AVX: everything shared is included first, at the portable
// instruction level, and only the definitions between the push and the pop
// below get the AVX target (the precise update they call stays the one
// portable copy). GCC and clang spell the region differently.

#include "engine/lstm/Activations.h"
#include "engine/lstm/avx/AvxKernels.h"

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx,no-fma,no-avx2,no-f16c")
#endif

namespace keldane_neural::lstm::kernels::avx {

namespace {

constexpr float kClamp = 4.97f; // 4.96999979

/// tanh(t) ~ a (a^6 + 378 a^4 + 17325 a^2 + 135135) / (28 a^6 + 3150 a^4 + 62370 a^2 + 135135)
/// with a = t clamped to [-4.97, 4.97]; maxps answers its second operand
/// when the first is NaN, so a NaN lane becomes -4.97.
inline __m256 fastTanh(__m256 t) noexcept
{
    __m256 a = _mm256_max_ps(t, _mm256_set1_ps(-kClamp));
    a = _mm256_min_ps(a, _mm256_set1_ps(kClamp));
    const __m256 s = _mm256_mul_ps(a, a);
    __m256 p = _mm256_add_ps(s, _mm256_set1_ps(378.0f));
    p = _mm256_mul_ps(s, p);
    p = _mm256_add_ps(p, _mm256_set1_ps(17325.0f));
    p = _mm256_mul_ps(s, p);
    p = _mm256_add_ps(p, _mm256_set1_ps(135135.0f));
    const __m256 n = _mm256_mul_ps(a, p);
    __m256 q = _mm256_mul_ps(s, _mm256_set1_ps(28.0f));
    q = _mm256_add_ps(q, _mm256_set1_ps(3150.0f));
    q = _mm256_mul_ps(s, q);
    q = _mm256_add_ps(q, _mm256_set1_ps(62370.0f));
    q = _mm256_mul_ps(s, q);
    q = _mm256_add_ps(q, _mm256_set1_ps(135135.0f));
    return _mm256_div_ps(n, q);
}

/// 0.5 * fastTanh(0.5 * v) + 0.5, the product rounded before the sum.
inline __m256 fastSigmoid(__m256 v) noexcept
{
    const __m256 half = _mm256_set1_ps(0.5f);
    return _mm256_add_ps(_mm256_mul_ps(half, fastTanh(_mm256_mul_ps(half, v))), half);
}

/// gates = bias + sum over the rows of xh[r] * W[r], in row order, 32 gate
/// values (four accumulators) at a time, the rows two per step.
template <int In, int Hidden>
inline void accumulateGates(const float* W, const float* bias, const float* x, const float* h, float* gates) noexcept
{
    constexpr int G = 4 * Hidden;
    constexpr int R = In + Hidden;
    static_assert(G % 32 == 0);
    float xh[R];
    for (int r = 0; r < In; ++r)
        xh[r] = x[r];
    for (int j = 0; j < Hidden; ++j)
        xh[In + j] = h[j];
    for (int b = 0; b < G; b += 32)
    {
        __m256 a0 = _mm256_loadu_ps(bias + b);
        __m256 a1 = _mm256_loadu_ps(bias + b + 8);
        __m256 a2 = _mm256_loadu_ps(bias + b + 16);
        __m256 a3 = _mm256_loadu_ps(bias + b + 24);
        const auto addRow = [&](int r) noexcept {
            const float* w = W + static_cast<std::ptrdiff_t>(r) * G + b;
            const __m256 v = _mm256_broadcast_ss(xh + r);
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(w), v));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_loadu_ps(w + 8), v));
            a2 = _mm256_add_ps(a2, _mm256_mul_ps(_mm256_loadu_ps(w + 16), v));
            a3 = _mm256_add_ps(a3, _mm256_mul_ps(_mm256_loadu_ps(w + 24), v));
        };
        int r = 0;
        for (; r + 2 <= R; r += 2)
        {
            addRow(r);
            addRow(r + 1);
        }
        if constexpr (R % 2 != 0)
            addRow(R - 1);
        _mm256_storeu_ps(gates + b, a0);
        _mm256_storeu_ps(gates + b + 8, a1);
        _mm256_storeu_ps(gates + b + 16, a2);
        _mm256_storeu_ps(gates + b + 24, a3);
    }
}

/// The fast activations and state update, eight units at a time.
template <int Hidden>
inline void fastCellUpdate(const float* gates, float* h, float* c) noexcept
{
    constexpr int H = Hidden;
    for (int u = 0; u < H; u += 8)
    {
        const __m256 i = fastSigmoid(_mm256_loadu_ps(gates + u));
        const __m256 f = fastSigmoid(_mm256_loadu_ps(gates + H + u));
        const __m256 g = fastTanh(_mm256_loadu_ps(gates + 2 * H + u));
        const __m256 o = fastSigmoid(_mm256_loadu_ps(gates + 3 * H + u));
        const __m256 cn = _mm256_add_ps(_mm256_mul_ps(f, _mm256_loadu_ps(c + u)), _mm256_mul_ps(i, g));
        _mm256_storeu_ps(c + u, cn);
        _mm256_storeu_ps(h + u, _mm256_mul_ps(o, fastTanh(cn)));
    }
}

} // namespace

template <int In, int Hidden, bool Precise>
void lstmCellForward(const float* W, const float* bias, const float* x, float* h, float* c, float* gates) noexcept
{
    static_assert(hasKernelsFor(Hidden));
    accumulateGates<In, Hidden>(W, bias, x, h, gates);
    if constexpr (Precise)
        math::preciseCellUpdate<Hidden>(gates, h, c);
    else
        fastCellUpdate<Hidden>(gates, h, c);
}

void fastTanh8(const float* in, float* out) noexcept
{
    _mm256_storeu_ps(out, fastTanh(_mm256_loadu_ps(in)));
}

void fastSigmoid8(const float* in, float* out) noexcept
{
    _mm256_storeu_ps(out, fastSigmoid(_mm256_loadu_ps(in)));
}

#define KN_LSTM_AVX_DEFINE_KERNEL(In, H, P)                                                                             \
    template void lstmCellForward<In, H, P>(const float*, const float*, const float*, float*, float*, float*) noexcept;
#define KN_LSTM_AVX_DEFINE_KERNELS_OF_LAYER(In, H) KN_LSTM_AVX_DEFINE_KERNEL(In, H, true) KN_LSTM_AVX_DEFINE_KERNEL(In, H, false)
KN_LSTM_AVX_LAYERS(KN_LSTM_AVX_DEFINE_KERNELS_OF_LAYER)

} // namespace keldane_neural::lstm::kernels::avx

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
