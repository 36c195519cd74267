#pragma once
// Portable LSTM cell kernels (SSE4.1): one time step of one layer.
//
//   kernels::baseline::lstmCellForward<1, 24, false, float>(W, bias, x, h, c, gates);
//
// Weights are input-major: row r (0 <= r < In + H) holds the 4H weights that
// multiply input element r (rows 0..In-1 the input vector x, rows In.. the
// previous hidden state h), in the gate blocks i, f, g, o of H values each.
//
// Each gate value is one running sum in a fixed order: the bias, then the
// input rows in order, then the hidden rows in order, every product and every
// sum rounded by itself. The gate values are independent of each other, so the
// kernel keeps a block of them in four-lane registers and sweeps all rows over
// that block before moving to the next one; every lane still runs exactly the
// scalar sequence, so the bits are those of the plain loop.

#include "engine/lstm/Activations.h"
#include "engine/lstm/HalfFloat.h"

#include <cstdint>
#include <cstring>
#include <smmintrin.h>
#include <utility>

namespace keldane_neural::lstm::kernels::baseline {

namespace detail {

/// Number of four-lane accumulators kept in registers at once: the largest
/// divisor of H (the row length in vectors) that leaves room for the operands.
constexpr int accumulatorBlock(int hidden)
{
    for (int b = 12; b > 1; --b)
        if (hidden % b == 0)
            return b;
    return 1;
}

inline __m128 loadWeights4(const float* p) noexcept { return _mm_loadu_ps(p); }

inline __m128 loadWeights4(const std::uint16_t* p) noexcept
{
    return _mm_setr_ps(math::halfToFloat(p[0]), math::halfToFloat(p[1]), math::halfToFloat(p[2]), math::halfToFloat(p[3]));
}

/// One block of Block x 4 gate values: starts from the bias, adds the input
/// rows, then the hidden rows, each row's product rounded before the sum.
template <int In, int Hidden, typename WeightType, std::size_t... J>
inline void accumulateBlock(const WeightType* W, const float* bias, const float* x, const float* h, float* gates,
                            std::index_sequence<J...>) noexcept
{
    constexpr int G = 4 * Hidden;
    __m128 acc[sizeof...(J)] = {_mm_loadu_ps(bias + 4 * J)...};
    const auto addRow = [&acc](const WeightType* row, float value) noexcept {
        const __m128 v = _mm_set1_ps(value);
        ((acc[J] = _mm_add_ps(acc[J], _mm_mul_ps(loadWeights4(row + 4 * J), v))), ...);
    };
    for (int r = 0; r < In; ++r)
        addRow(W + r * G, x[r]);
    for (int j = 0; j < Hidden; ++j)
        addRow(W + (In + j) * G, h[j]);
    ((_mm_storeu_ps(gates + 4 * J, acc[J])), ...);
}

/// gates = bias + W * [x; h], each gate value summed in row order, a block of
/// gate values at a time (the block's sums stay in registers for all rows).
template <int In, int Hidden, typename WeightType>
inline void accumulateGates(const WeightType* W, const float* bias, const float* x, const float* h, float* gates) noexcept
{
    constexpr int vectors = Hidden; // 4 * Hidden gate values, four per vector
    constexpr int block = accumulatorBlock(vectors);
    static_assert(vectors % block == 0);
    for (int b = 0; b < vectors; b += block)
        accumulateBlock<In, Hidden>(W + 4 * b, bias + 4 * b, x, h, gates + 4 * b, std::make_index_sequence<block>{});
}

/// Activates gates[Begin..End) into act: the logistic function, or tanh when
/// Tanh is set; four lanes at a time, a scalar tail with the same operations.
template <int Begin, int End, bool Tanh>
inline void activateRange(const float* gates, float* act) noexcept
{
    int k = Begin;
    for (; k + 4 <= End; k += 4)
    {
        const __m128 v = _mm_loadu_ps(gates + k);
        _mm_storeu_ps(act + k, Tanh ? math::fastTanh4(v) : math::fastSigmoid4(v));
    }
    for (; k < End; ++k)
        act[k] = Tanh ? math::fastTanh(gates[k]) : math::fastSigmoid(gates[k]);
}

/// Fast activations and state update. All 4H activations are independent, so
/// they run first as one stream of four-lane evaluations (the processor can
/// overlap them freely); then the state update, four units per vector.
template <int Hidden>
inline void fastCellUpdate(const float* gates, float* h, float* c) noexcept
{
    constexpr int H = Hidden;
    alignas(16) float act[4 * H];
    activateRange<0, 2 * H, false>(gates, act);     // input and forget gates
    activateRange<2 * H, 3 * H, true>(gates, act);  // cell candidate
    activateRange<3 * H, 4 * H, false>(gates, act); // output gate
    int u = 0;
    for (; u + 4 <= H; u += 4)
    {
        const __m128 i = _mm_loadu_ps(act + u);
        const __m128 f = _mm_loadu_ps(act + H + u);
        const __m128 t = _mm_loadu_ps(act + 2 * H + u);
        const __m128 s = _mm_loadu_ps(act + 3 * H + u);
        const __m128 cn = _mm_add_ps(_mm_mul_ps(f, _mm_loadu_ps(c + u)), _mm_mul_ps(t, i));
        _mm_storeu_ps(c + u, cn);
        _mm_storeu_ps(h + u, _mm_mul_ps(math::fastTanh4(cn), s));
    }
    if constexpr (H % 4 != 0)
        for (; u < H; ++u)
        {
            const float cn = act[H + u] * c[u] + act[2 * H + u] * act[u];
            c[u] = cn;
            h[u] = math::fastTanh(cn) * act[3 * H + u];
        }
}

} // namespace detail

/// One cell step. Reads W, bias and x; reads and overwrites h and c; overwrites
/// gates with the pre-activations. gates must not overlap any other argument.
template <int In, int Hidden, bool Precise, typename WeightType>
void lstmCellForward(const WeightType* W, const float* bias, const float* x, float* h, float* c, float* gates) noexcept
{
    detail::accumulateGates<In, Hidden>(W, bias, x, h, gates);
    if constexpr (Precise)
        math::preciseCellUpdate<Hidden>(gates, h, c);
    else
        detail::fastCellUpdate<Hidden>(gates, h, c);
}

} // namespace keldane_neural::lstm::kernels::baseline

#include "engine/lstm/CompiledShapeList.h"

namespace keldane_neural::lstm::kernels::baseline {

// One copy of every portable kernel that the compiled shapes run, built once
// at the portable instruction level (BaselineKernels.cpp) and shared by every
// tier that calls it.
#define KN_LSTM_DECLARE_KERNEL(In, H, P)                                                                                \
    extern template void lstmCellForward<In, H, P, float>(const float*, const float*, const float*, float*, float*,    \
                                                          float*) noexcept;
#define KN_LSTM_DECLARE_KERNELS_OF_HIDDEN(H)                                                                            \
    KN_LSTM_DECLARE_KERNEL(1, H, true)                                                                                  \
    KN_LSTM_DECLARE_KERNEL(1, H, false)                                                                                 \
    KN_LSTM_DECLARE_KERNEL(2, H, true)                                                                                  \
    KN_LSTM_DECLARE_KERNEL(2, H, false)                                                                                 \
    KN_LSTM_DECLARE_KERNEL(H, H, true)                                                                                  \
    KN_LSTM_DECLARE_KERNEL(H, H, false)
KN_LSTM_COMPILED_HIDDEN_SIZES(KN_LSTM_DECLARE_KERNELS_OF_HIDDEN)
#undef KN_LSTM_DECLARE_KERNELS_OF_HIDDEN
#undef KN_LSTM_DECLARE_KERNEL

// The binary16 kernels of the flagged shapes' half-weight layers: each weight
// is widened exactly in integer code (no F16C) as it is used, so a step gives
// the bits of the float kernel on the widened weights. Every tier's
// half-weight models run these.
#define KN_LSTM_DECLARE_HALF_KERNELS(In, H)                                                                             \
    extern template void lstmCellForward<In, H, true, std::uint16_t>(const std::uint16_t*, const float*, const float*, \
                                                                     float*, float*, float*) noexcept;                 \
    extern template void lstmCellForward<In, H, false, std::uint16_t>(const std::uint16_t*, const float*,              \
                                                                      const float*, float*, float*, float*) noexcept;
KN_LSTM_HALF_WEIGHT_LAYERS(KN_LSTM_DECLARE_HALF_KERNELS)
#undef KN_LSTM_DECLARE_HALF_KERNELS

} // namespace keldane_neural::lstm::kernels::baseline
