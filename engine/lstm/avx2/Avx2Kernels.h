#pragma once
// The AVX2+FMA tier's kernels, as portable code sees them: declarations only.
// Their bodies (Avx2KernelsImpl.h) are compiled in Avx2Kernels.cpp, each
// function carrying its own target attribute, so no shared code is ever built
// with this tier's instruction set.
//
//   kernels::avx2::lstmCellForward<1, 24, false, float>(W, bias, x, h, c, gates);
//   float y = kernels::avx2::headSum<24>(head, headBias, h);
//   kernels::avx2::twoLayerRun<1, 24, float>(first, second, frames, n, tops);
//
// Every kernel fuses what the tier fuses: each gate sum is one chain of fused
// multiply-adds from the bias through the rows in order (the layer input, then
// the previous h), the cell update is c = fma(f, c, i * g), the head is one
// fused chain from its bias, the DC blocker is y = fma(R, y1, x - x1), and the
// solvers' squared norms and line-search trials are fused sums as well.
// Results are fixed by that order alone, whatever the blocking.

#include "engine/lstm/LayerView.h"

#include <cstdint>

/// Marks a function compiled for this tier (declarations and definitions alike).
#define ZR_AVX2_FUNCTION __attribute__((target("avx2,fma,f16c")))

namespace keldane_neural::lstm::kernels::avx2 {

/// One cell step of a layer of `Hidden` units (a multiple of 8).
/// W: (In + Hidden) input-major rows of 4 * Hidden weights (float, or binary16
/// bit patterns widened exactly), gate blocks i, f, g, o. x (In floats) and the
/// old h are read before anything is written, so x may be any array; h, c and
/// gates must not overlap each other, W or bias. On return gates holds the
/// pre-activations. Precise: expf/tanhf activations (hidden 8 through the
/// shared unfused math::preciseCellUpdate<8>); otherwise the fast clamped
/// polynomial tanh and sigma(z) = fma(tanh(z / 2), 0.5, 0.5).
template <int In, int Hidden, bool Precise, typename WeightType>
ZR_AVX2_FUNCTION void lstmCellForward(const WeightType* W, const float* bias, const float* x, float* h, float* c,
                     float* gates) noexcept;

/// n frames (n * In floats) through two stacked layers of `Hidden` units (a
/// multiple of 8) on the fast activations, with the bits of n pairs of
/// lstmCellForward<In, Hidden, false> and <Hidden, Hidden, false> calls: the
/// two layers' steps are interleaved so that each fills the other's latency.
/// Writes each frame's second-layer h to tops (n * Hidden floats); leaves both
/// layers' h and c after the last frame, and their gates holding its
/// pre-activations. frames and tops must not overlap the layers' arrays.
template <int In, int Hidden, typename WeightType>
ZR_AVX2_FUNCTION void twoLayerRun(const LayerView<WeightType>& first, const LayerView<WeightType>& second,
                                  const float* frames, int n, float* tops) noexcept;

/// fma(head[H-1], h[H-1], ... fma(head[0], h[0], headBias)).
template <int Hidden>
ZR_AVX2_FUNCTION float headSum(const float* head, float headBias, const float* h) noexcept;

/// out[j] = headSum<Hidden>(head, headBias, tops + j * Hidden) for j < n,
/// eight frames at a time.
template <int Hidden>
ZR_AVX2_FUNCTION void headSums(const float* head, float headBias, const float* tops, int n, float* out) noexcept;

/// In place: y = fma(R, y1, x - x1) per sample; x1, y1 carried in and out.
ZR_AVX2_FUNCTION void dcBlock(float* out, int n, float coeff, float& x1, float& y1) noexcept;

/// r = g - z elementwise; returns s = fma(r[k], r[k], s) from +0, k ascending.
template <int N>
ZR_AVX2_FUNCTION float residualSquaredNorm(const float* g, const float* z, float* r) noexcept;

/// t[k] = fma(-alpha, d[k], h[k]): h - alpha * d with one rounding.
template <int N>
ZR_AVX2_FUNCTION void lineSearchTrial(const float* h, const float* d, float alpha, float* t) noexcept;

/// The fast activations of eight lanes, for tests: tanh, then the sigmoid.
ZR_AVX2_FUNCTION void fastTanh8(const float* in, float* out) noexcept;
ZR_AVX2_FUNCTION void fastSigmoid8(const float* in, float* out) noexcept;

} // namespace keldane_neural::lstm::kernels::avx2
