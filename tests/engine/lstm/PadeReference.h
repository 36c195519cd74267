#pragma once
// A plain scalar statement of the AVX tier's fast arithmetic, lane by lane,
// and a model tier built on it:
//
//   LstmModel<1, 16, 2, lstmtest::kPadeReferenceTier> reference;
//
// The gate sums are the portable ones (the bias, then every row's product in
// row order, each product and sum rounded by itself); the fast update is
// c = S(f) c + S(i) T(g), h = S(o) T(c) with T the [7/6] Pade tanh on its
// argument clamped to +-4.97 (a NaN counts as -4.97) and S(v) = 0.5 T(v / 2)
// + 0.5. Precise steps, hidden sizes that are not a multiple of 8, the head,
// the DC blocker and the solvers' sums are the portable ones, as on the tier.

#include "engine/lstm/LstmModel.h"

#include <type_traits>

namespace lstmtest {

namespace pade {

/// The Pade tanh, one lane, in the kernels' order of operations.
inline float tanh(float t)
{
    float a = t > -4.97f ? t : -4.97f; // NaN takes the lower bound
    a = a < 4.97f ? a : 4.97f;
    const float s = a * a;
    float p = s + 378.0f;
    p = s * p;
    p = p + 17325.0f;
    p = s * p;
    p = p + 135135.0f;
    const float n = a * p;
    float q = s * 28.0f;
    q = q + 3150.0f;
    q = s * q;
    q = q + 62370.0f;
    q = s * q;
    q = q + 135135.0f;
    return n / q;
}

inline float sigmoid(float v)
{
    return 0.5f * tanh(0.5f * v) + 0.5f;
}

/// One fast step of one layer: gate sums, then the update unit by unit.
template <int In, int H>
void cellForward(const float* W, const float* bias, const float* x, float* h, float* c, float* gates) noexcept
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
            a = a + v[r] * W[r * G + j];
        gates[j] = a;
    }
    for (int u = 0; u < H; ++u)
    {
        const float i = sigmoid(gates[u]), f = sigmoid(gates[H + u]);
        const float g = tanh(gates[2 * H + u]), o = sigmoid(gates[3 * H + u]);
        c[u] = f * c[u] + i * g;
        h[u] = o * tanh(c[u]);
    }
}

} // namespace pade

/// A tier no processor reports: the model template on the Pade reference.
inline constexpr keldane_neural::IsaTier kPadeReferenceTier = static_cast<keldane_neural::IsaTier>(101);

} // namespace lstmtest

namespace keldane_neural::lstm {

template <>
struct TierPolicy<lstmtest::kPadeReferenceTier>
{
    using Portable = TierPolicy<IsaTier::Baseline>;

    static constexpr bool ownKernelsFor(int hidden) { return hidden % 8 == 0; }

    template <int In, int Hidden, bool Precise, typename WeightType>
    static void cellForward(const WeightType* W, const float* bias, const float* x, float* h, float* c,
                            float* gates) noexcept
    {
        static_assert(std::is_same_v<WeightType, float>, "the reference reads float weights");
        if constexpr (Precise)
            Portable::cellForward<In, Hidden, true, WeightType>(W, bias, x, h, c, gates);
        else
            lstmtest::pade::cellForward<In, Hidden>(W, bias, x, h, c, gates);
    }

    template <int Hidden>
    static float headSum(const float* head, float headBias, const float* h) noexcept
    {
        return Portable::headSum<Hidden>(head, headBias, h);
    }

    static void dcBlock(float* out, int n, float coeff, float& x1, float& y1) noexcept
    {
        Portable::dcBlock(out, n, coeff, x1, y1);
    }
};

} // namespace keldane_neural::lstm
