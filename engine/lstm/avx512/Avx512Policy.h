#pragma once
// The AVX-512 tier's contribution to the model template: its cell kernels for
// the hidden sizes that are a multiple of 8 (the portable kernels run 10, 12
// and 20), a head that is one fused chain from the bias, a fused DC blocker,
// and the solvers' fused squared norms and line-search points. Everything it
// calls is a raw-pointer kernel of Avx512Kernels.cpp.
//
//   LstmModel<1, 24, 2, IsaTier::Avx512> model;   // see Avx512Models.h

#include "engine/lstm/TierPolicy.h"
#include "engine/lstm/avx512/Avx512Kernels.h"

namespace keldane_neural::lstm {

template <>
struct TierPolicy<IsaTier::Avx512>
{
    static constexpr bool ownKernelsFor(int hidden) { return hidden % 8 == 0; }

    template <int In, int Hidden, bool Precise, typename WeightType>
    static void cellForward(const WeightType* W, const float* bias, const float* x, float* h, float* c,
                            float* gates) noexcept
    {
        kernels::avx512::lstmCellForward<In, Hidden, Precise, WeightType>(W, bias, x, h, c, gates);
    }

    /// y = headBias, then y = fma(head[k], h[k], y) for k = 0, 1, ...
    template <int Hidden>
    static float headSum(const float* head, float headBias, const float* h) noexcept
    {
        return kernels::avx512::headSum<Hidden>(head, headBias, h);
    }

    /// y[k] = fma(R, y[k-1], x[k] - x[k-1]), in place.
    static void dcBlock(float* out, int n, float coeff, float& x1, float& y1) noexcept
    {
        kernels::avx512::dcBlock(out, n, coeff, x1, y1);
    }

    /// r = g - z and the sum of r[k]^2 as one fused chain from +0.0, k ascending.
    template <int N>
    static float residualSquaredNorm(const float* g, const float* z, float* r) noexcept
    {
        return kernels::avx512::squaredResidual(g, z, r, N);
    }

    /// t = h - alpha * d with one rounding per element: the line search's trial point.
    template <int N>
    static void lineSearchTrial(const float* h, const float* d, float alpha, float* t) noexcept
    {
        kernels::avx512::trialPoint(h, d, alpha, t, N);
    }
};

} // namespace keldane_neural::lstm
