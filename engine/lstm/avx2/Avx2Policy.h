#pragma once
// The AVX2+FMA tier's contribution to the compiled model template: its own
// cell kernels for hidden sizes that are multiples of 8 (the portable kernels
// run for 10, 12 and 20), the head summed over runs of frames, the pipelined pair of layers that the two-layer
// models of those sizes run on the fast activations, and the fused head, DC blocker, squared norms and
// line-search trials. The model members of this tier are portable code that
// calls these kernels out of line (Avx2Kernels.h).
//
//   LstmModel<1, 24, 2, IsaTier::Avx2> model;   // see Avx2Models.h

#include "engine/lstm/TierPolicy.h"
#include "engine/lstm/avx2/Avx2Kernels.h"

namespace keldane_neural::lstm {

template <>
struct TierPolicy<IsaTier::Avx2>
{
    static constexpr bool ownKernelsFor(int hidden) { return hidden % 8 == 0; }

    template <int In, int Hidden, bool Precise, typename WeightType>
    static void cellForward(const WeightType* W, const float* bias, const float* x, float* h, float* c,
                            float* gates) noexcept
    {
        kernels::avx2::lstmCellForward<In, Hidden, Precise, WeightType>(W, bias, x, h, c, gates);
    }

    template <int In, int Hidden, typename WeightType>
    static void twoLayerRun(const LayerView<WeightType>& first, const LayerView<WeightType>& second,
                            const float* frames, int n, float* tops) noexcept
    {
        kernels::avx2::twoLayerRun<In, Hidden, WeightType>(first, second, frames, n, tops);
    }

    template <int Hidden>
    static float headSum(const float* head, float headBias, const float* h) noexcept
    {
        return kernels::avx2::headSum<Hidden>(head, headBias, h);
    }

    template <int Hidden>
    static void headSums(const float* head, float headBias, const float* tops, int n, float* out) noexcept
    {
        kernels::avx2::headSums<Hidden>(head, headBias, tops, n, out);
    }

    static void dcBlock(float* out, int n, float coeff, float& x1, float& y1) noexcept
    {
        kernels::avx2::dcBlock(out, n, coeff, x1, y1);
    }

    template <int N>
    static float residualSquaredNorm(const float* g, const float* z, float* r) noexcept
    {
        return kernels::avx2::residualSquaredNorm<N>(g, z, r);
    }

    template <int N>
    static void lineSearchTrial(const float* h, const float* d, float alpha, float* t) noexcept
    {
        kernels::avx2::lineSearchTrial<N>(h, d, alpha, t);
    }
};

} // namespace keldane_neural::lstm
