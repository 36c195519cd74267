#pragma once
// A plain scalar statement of the fused arithmetic that the AVX2 and AVX-512
// tiers share, written with std::fma (this file is compiled with
// -ffp-contract=off, so nothing else is fused), and a model tier built on it:
//
//   LstmModel<1, 24, 2, lstmtest::kFusedReferenceTier> reference;
//
// gates[j] = fma(v[last], W[last][j], ... fma(v[0], W[0][j], bias[j])) with
// v = [x; old h]; c = fma(S(f), c, S(i) * T(g)); h = S(o) * T(c); the head is
// one fused chain from its bias, the DC blocker y = fma(R, y1, x - x1), the
// solvers' squared norms fused chains from +0.0 and their line-search points
// fma(-d, alpha, h).
// Fast activations: T(u) = s / sqrt(fma(s, s, 1)), s = u * P(u^2) on u
// clamped to [-12, 12]; S(v) = fma(T(v / 2), 0.5, 0.5). A unit of a 16-lane
// group turns a NaN into -12 at the clamp; a leftover unit (H mod 16 = 8)
// keeps it. Precise: 1 / (1 + expf(-v)) and tanhf; for H = 8 the portable
// unfused update. Hidden sizes that are not a multiple of 8 run the portable
// kernels, as on the vector tiers.

#include "engine/lstm/Activations.h"
#include "engine/lstm/HalfFloat.h"
#include "engine/lstm/LstmModel.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace lstmtest {

namespace fusedref {

inline float tanhOfClamped(float u)
{
    const float q = u * u;
    float p = std::fma(3.3376555e-08f, q, 2.6366135e-06f);
    p = std::fma(p, q, 0.00019902733f);
    p = std::fma(p, q, 0.0083322385f);
    p = std::fma(p, q, 0.16666716f);
    p = std::fma(p, q, 1.0f);
    const float s = u * p;
    return s / std::sqrt(std::fma(s, s, 1.0f));
}

/// The 16-lane tanh: NaN becomes -12 before the polynomial.
inline float groupTanh(float v)
{
    if (std::isnan(v))
        v = -12.0f;
    return tanhOfClamped(v < -12.0f ? -12.0f : (v > 12.0f ? 12.0f : v));
}

inline float groupSigmoid(float v) { return std::fma(groupTanh(0.5f * v), 0.5f, 0.5f); }

/// The one-unit tanh: a NaN passes the clamp.
inline float unitTanh(float v)
{
    float t = (12.0f < v ? 12.0f : v);
    t = (v < -12.0f ? -12.0f : t);
    return tanhOfClamped(t);
}

inline float unitSigmoid(float v) { return (unitTanh(0.5f * v) + 1.0f) * 0.5f; }

inline float weight(float w) { return w; }
inline float weight(std::uint16_t w) { return keldane_neural::math::halfToFloat(w); }

inline float preciseSigmoid(float v) { return 1.0f / (1.0f + std::exp(-v)); }

template <int In, int H, bool Precise, typename WeightType>
void cellForward(const WeightType* W, const float* bias, const float* x, float* h, float* c, float* gates) noexcept
{
    constexpr int G = 4 * H;
    float v[In + H];
    for (int r = 0; r < In; ++r)
        v[r] = x[r];
    for (int m = 0; m < H; ++m)
        v[In + m] = h[m];
    for (int j = 0; j < G; ++j)
    {
        float a = bias[j];
        for (int r = 0; r < In + H; ++r)
            a = std::fma(v[r], weight(W[r * G + j]), a);
        gates[j] = a;
    }
    if constexpr (Precise && H == 8)
        keldane_neural::math::preciseCellUpdate<8>(gates, h, c);
    else
        for (int j = 0; j < H; ++j)
        {
            const float i = gates[j], f = gates[H + j], g = gates[2 * H + j], o = gates[3 * H + j];
            float si, sf, tg, so;
            if constexpr (Precise)
            {
                si = preciseSigmoid(i);
                sf = preciseSigmoid(f);
                tg = std::tanh(g);
                so = preciseSigmoid(o);
            }
            else if (j < H - H % 16)
            {
                si = groupSigmoid(i);
                sf = groupSigmoid(f);
                tg = groupTanh(g);
                so = groupSigmoid(o);
            }
            else
            {
                si = unitSigmoid(i);
                sf = unitSigmoid(f);
                tg = unitTanh(g);
                so = unitSigmoid(o);
            }
            c[j] = std::fma(sf, c[j], si * tg);
            const float tc = Precise ? std::tanh(c[j]) : (j < H - H % 16 ? groupTanh(c[j]) : unitTanh(c[j]));
            h[j] = Precise ? tc * so : so * tc;
        }
}

} // namespace fusedref

/// A tier no processor reports: the model template on the scalar reference.
inline constexpr keldane_neural::IsaTier kFusedReferenceTier = static_cast<keldane_neural::IsaTier>(100);

} // namespace lstmtest

namespace keldane_neural::lstm {

template <>
struct TierPolicy<lstmtest::kFusedReferenceTier>
{
    static constexpr bool ownKernelsFor(int hidden) { return hidden % 8 == 0; }

    template <int In, int Hidden, bool Precise, typename WeightType>
    static void cellForward(const WeightType* W, const float* bias, const float* x, float* h, float* c,
                            float* gates) noexcept
    {
        lstmtest::fusedref::cellForward<In, Hidden, Precise>(W, bias, x, h, c, gates);
    }

    template <int Hidden>
    static float headSum(const float* head, float headBias, const float* h) noexcept
    {
        float y = headBias;
        for (int k = 0; k < Hidden; ++k)
            y = std::fma(head[k], h[k], y);
        return y;
    }

    static void dcBlock(float* out, int n, float coeff, float& x1, float& y1) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float v = out[i];
            y1 = std::fma(coeff, y1, v - x1);
            x1 = v;
            out[i] = y1;
        }
    }

    template <int N>
    static float residualSquaredNorm(const float* g, const float* z, float* r) noexcept
    {
        float s = 0.0f;
        for (int k = 0; k < N; ++k)
        {
            r[k] = g[k] - z[k];
            s = std::fma(r[k], r[k], s);
        }
        return s;
    }

    template <int N>
    static void lineSearchTrial(const float* h, const float* d, float alpha, float* t) noexcept
    {
        for (int k = 0; k < N; ++k)
            t[k] = std::fma(-d[k], alpha, h[k]);
    }
};

} // namespace keldane_neural::lstm
