#pragma once
// The AVX tier's policy for the model template: its own cell kernels for the
// hidden sizes that are a multiple of 8 (AvxKernels.h), the portable kernels
// for the others and for binary16 weights; the head sum and the DC blocker
// are the portable ones (a sum in a fixed order, unfused, does not vectorise).
//
//   LstmModel<1, 16, 2, IsaTier::Avx> model;   // runs kernels::avx::lstmCellForward<1, 16, ...>

#include "engine/lstm/TierPolicy.h"
#include "engine/lstm/avx/AvxKernels.h"

#include <cstdint>
#include <type_traits>

namespace keldane_neural::lstm {

template <>
struct TierPolicy<IsaTier::Avx>
{
    using Portable = TierPolicy<IsaTier::Baseline>;

    static constexpr bool ownKernelsFor(int hidden) { return kernels::avx::hasKernelsFor(hidden); }

    template <int In, int Hidden, bool Precise, typename WeightType>
    static void cellForward(const WeightType* W, const float* bias, const float* x, float* h, float* c,
                            float* gates) noexcept
    {
        if constexpr (std::is_same_v<WeightType, float>)
            kernels::avx::lstmCellForward<In, Hidden, Precise>(W, bias, x, h, c, gates);
        else // binary16 weights: the portable kernels, decoded in software
            Portable::cellForward<In, Hidden, Precise, WeightType>(W, bias, x, h, c, gates);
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
