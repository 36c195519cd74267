#pragma once
// The AVX tier's cell kernels: one time step of one layer of hidden size 8,
// 16, 24, 32, 40 or 48, eight gate values per 256-bit vector.
//
//   kernels::avx::lstmCellForward<1, 24, false>(W, bias, x, h, c, gates);
//
// Same contract and weight layout as the portable kernels (BaselineKernels.h):
// W is (In + Hidden) input-major rows of 4 * Hidden weights in the gate
// blocks i, f, g, o; h and c are advanced in place; gates is left holding the
// 4 * Hidden pre-activations. x may overlap h (both are copied first).
//
// The gate sums are those of the portable kernels bit for bit: each one is the
// bias, then every row's product added in row order, every product and every
// sum rounded by itself (no fused multiply-add). The precise step then runs the
// shared precise update (Activations.h), so a precise step equals the portable
// one. The fast step uses this tier's own activations: a [7/6] Pade tanh with
// its argument clamped to +-4.97 (a NaN argument counts as -4.97), and the
// logistic function 0.5 * tanh(0.5 * v) + 0.5.
//
// This header holds no vector code: the kernels are compiled for AVX in
// AvxKernels.cpp alone, and every caller reaches them through the
// declarations below.

#include "engine/lstm/CompiledShapeList.h"

namespace keldane_neural::lstm::kernels::avx {

template <int In, int Hidden, bool Precise>
void lstmCellForward(const float* W, const float* bias, const float* x, float* h, float* c, float* gates) noexcept;

/// The fast activations on 8 lanes (out may be in): tanh and the logistic function.
void fastTanh8(const float* in, float* out) noexcept;
void fastSigmoid8(const float* in, float* out) noexcept;

/// The hidden sizes with AVX kernels; every other size runs the portable ones.
constexpr bool hasKernelsFor(int hidden)
{
    return hidden % 8 == 0;
}

#define KN_LSTM_AVX_DECLARE_KERNEL(In, H, P)                                                                            \
    extern template void lstmCellForward<In, H, P>(const float*, const float*, const float*, float*, float*,           \
                                                   float*) noexcept;
#define KN_LSTM_AVX_DECLARE_KERNELS_OF_LAYER(In, H) KN_LSTM_AVX_DECLARE_KERNEL(In, H, true) KN_LSTM_AVX_DECLARE_KERNEL(In, H, false)
#define KN_LSTM_AVX_LAYERS(X)                                                                                           \
    KN_LSTM_LAYERS_OF_HIDDEN(X, 8)                                                                                      \
    KN_LSTM_LAYERS_OF_HIDDEN(X, 16)                                                                                     \
    KN_LSTM_LAYERS_OF_HIDDEN(X, 24)                                                                                     \
    KN_LSTM_LAYERS_OF_HIDDEN(X, 32)                                                                                     \
    KN_LSTM_LAYERS_OF_HIDDEN(X, 40)                                                                                     \
    KN_LSTM_LAYERS_OF_HIDDEN(X, 48)
KN_LSTM_AVX_LAYERS(KN_LSTM_AVX_DECLARE_KERNELS_OF_LAYER)
#undef KN_LSTM_AVX_DECLARE_KERNELS_OF_LAYER
#undef KN_LSTM_AVX_DECLARE_KERNEL

} // namespace keldane_neural::lstm::kernels::avx
