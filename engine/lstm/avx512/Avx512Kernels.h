#pragma once
// The AVX-512 tier's raw-pointer kernels: the LSTM cell step in 16-float
// vectors with fused multiply-adds, and the model's fused scalar chains (head,
// DC blocker, squared norms, line-search points). Only declarations live
// here: the definitions are compiled once, with the tier's instruction set, in
// Avx512Kernels.cpp, so callers built for the portable instruction level can
// include this header safely (they must only call the kernels on a processor
// of tier 5).
//
//   kernels::avx512::lstmCellForward<1, 24, false, float>(W, bias, x, h, c, gates);
//
// Cell step (W input-major, (In + H) rows of 4H weights in the gate blocks
// i, f, g, o; `unsigned short` weights are binary16 and are widened exactly):
//   gates[j] = fma(v[In+H-1], W[In+H-1][j], ... fma(v[0], W[0][j], bias[j]))
//   with v = [x; old h], all of v read before h is written; then per unit
//   c = fma(S(f), c, S(i) * T(g)) and h = S(o) * T(c).
// Fast activations (Precise false): T(u) = s / sqrt(fma(s, s, 1)) with
// s = u * P(u * u), u clamped to [-12, 12], P a fused Horner chain of degree
// 5; S(v) = fma(T(0.5 v), 0.5, 0.5). Units run 16 to a vector, where a NaN
// reaching the clamp becomes -12; the 8 units left over when H is not a
// multiple of 16 (all 8 when H = 8) follow the one-unit form, in which a NaN
// passes the clamp and the results are NaN. Every other value gets the same
// bits in both forms.
// Precise activations (Precise true): S(v) = 1 / (1 + expf(-v)) and tanhf,
// unit by unit; for H = 8 the update is math::preciseCellUpdate<8> (unfused).

#include <cstdint>

namespace keldane_neural::lstm::kernels::avx512 {

/// One LSTM cell step of H units; see the header comment. Instances exist
/// for the hidden sizes 8, 16, 24, 32, 40 and 48 with In = 1, 2 and H
/// (float weights), and for the binary16 layers (1, 8), (8, 8), (1, 16),
/// (1, 24) and (2, 48).
template <int In, int Hidden, bool Precise, typename WeightType>
void lstmCellForward(const WeightType* W, const float* bias, const float* x, float* h, float* c,
                     float* gates) noexcept;

/// headBias, then fma(head[k], h[k], y) for k = 0 .. Hidden - 1 in order.
template <int Hidden>
float headSum(const float* head, float headBias, const float* h) noexcept;

/// In place: y = fma(coeff, y1, x - x1) per sample, in order.
void dcBlock(float* out, int n, float coeff, float& x1, float& y1) noexcept;

/// f[i] = g[i] - z[i] and the sum of f[i]^2 as one fused chain from +0.0.
float squaredResidual(const float* g, const float* z, float* f, int n) noexcept;

/// out[i] = fnma(d[i], alpha, h[i]): h - d * alpha with one rounding.
void trialPoint(const float* h, const float* d, float alpha, float* out, int n) noexcept;

} // namespace keldane_neural::lstm::kernels::avx512
