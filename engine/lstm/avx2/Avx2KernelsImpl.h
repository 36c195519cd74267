#pragma once
// Bodies of the AVX2+FMA kernels (declared in Avx2Kernels.h). Included only by
// the tier's own kernel file: every function here carries the tier's target
// attribute, and anything it calls without one (the maths library, the shared
// math::preciseCellUpdate<8>) stays portable code.
//
// Gate sums. The 4H pre-activations are independent chains, each fixed as
//   z_j = fma(v[R-1], W[R-1][j], ... fma(v[0], W[0][j], bias[j]) ...)
// with v = [x; h]. The kernel accumulates them a pass of up to three groups of
// 8 units at a time: the i, f, g and o columns of one group sit in four
// vectors whose lanes belong to the same 8 units, so up to 12 accumulators
// stay in registers for the whole row loop, each weight is read once straight
// into its fused multiply-add, and the group's activations and cell update
// follow from the registers without a shuffle. The blocking changes no bit.

#include "engine/lstm/Activations.h"
#include "engine/lstm/avx2/Avx2Kernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#define ZR_AVX2_INLINE __attribute__((target("avx2,fma,f16c"), always_inline)) inline

namespace keldane_neural::lstm::kernels::avx2 {

namespace detail {

ZR_AVX2_INLINE __m256 loadWeights8(const float* p) noexcept
{
    return _mm256_loadu_ps(p);
}

/// Eight binary16 weights widened exactly (F16C).
ZR_AVX2_INLINE __m256 loadWeights8(const std::uint16_t* p) noexcept
{
    return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

/// a * b + c with one rounding.
ZR_AVX2_INLINE float fusedMultiplyAdd(float a, float b, float c) noexcept
{
    return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(a), _mm_set_ss(b), _mm_set_ss(c)));
}

/// Fast tanh of 8 lanes: y = min(max(z, -12), 12) (a NaN lane becomes -12,
/// since max returns its second operand when either is NaN); q = y * y;
/// p = Horner in q over C5..C1 and 1, all fused; s = y * p;
/// tanh = s / sqrt(fma(s, s, 1)), true square root and division.
ZR_AVX2_INLINE __m256 tanh8(__m256 z) noexcept
{
    using namespace math::fastconst;
    const __m256 y = _mm256_min_ps(_mm256_max_ps(z, _mm256_set1_ps(-clamp)), _mm256_set1_ps(clamp));
    const __m256 q = _mm256_mul_ps(y, y);
    __m256 p = _mm256_set1_ps(c5);
    p = _mm256_fmadd_ps(p, q, _mm256_set1_ps(c4));
    p = _mm256_fmadd_ps(p, q, _mm256_set1_ps(c3));
    p = _mm256_fmadd_ps(p, q, _mm256_set1_ps(c2));
    p = _mm256_fmadd_ps(p, q, _mm256_set1_ps(c1));
    p = _mm256_fmadd_ps(p, q, _mm256_set1_ps(1.0f));
    const __m256 s = _mm256_mul_ps(y, p);
    return _mm256_div_ps(s, _mm256_sqrt_ps(_mm256_fmadd_ps(s, s, _mm256_set1_ps(1.0f))));
}

/// Fast sigmoid of 8 lanes: fma(tanh(0.5 * z), 0.5, 0.5).
ZR_AVX2_INLINE __m256 sigmoid8(__m256 z) noexcept
{
    const __m256 half = _mm256_set1_ps(0.5f);
    return _mm256_fmadd_ps(tanh8(_mm256_mul_ps(z, half)), half, half);
}

/// The fast cell update of one group of 8 units from its pre-activations:
/// c = fma(sigma(f), c, sigma(i) * tanh(g)) stored at c; returns the new h,
/// sigma(o) * tanh(c).
ZR_AVX2_INLINE __m256 updateGroup(__m256 i, __m256 f, __m256 g, __m256 o, float* c) noexcept
{
    const __m256 si = sigmoid8(i);
    const __m256 sf = sigmoid8(f);
    const __m256 tg = tanh8(g);
    const __m256 so = sigmoid8(o);
    const __m256 cn = _mm256_fmadd_ps(sf, _mm256_loadu_ps(c), _mm256_mul_ps(si, tg));
    _mm256_storeu_ps(c, cn);
    return _mm256_mul_ps(so, tanh8(cn));
}

/// Groups of 8 units accumulated together: at most 3 (12 accumulators).
constexpr int groupsPerPass(int groups)
{
    return groups <= 3 ? groups : (groups == 4 ? 2 : 3);
}

/// Adds rows Begin..End-1 of v to the gate sums of the unit groups
/// First..First+Count-1 in acc[g][q] (q = i, f, g, o), row by row in order.
template <int In, int Hidden, int First, int Count, int Begin, int End, typename WeightType>
ZR_AVX2_INLINE void addRows(const WeightType* W, const float* v, __m256 (&acc)[Count][4]) noexcept
{
    constexpr int G = 4 * Hidden;
#pragma GCC unroll 2
    for (int r = Begin; r < End; ++r)
    {
        const __m256 value = _mm256_broadcast_ss(v + r);
        const WeightType* row = W + r * G + First * 8;
#pragma GCC unroll 4
        for (int g = 0; g < Count; ++g)
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q)
                acc[g][q] = _mm256_fmadd_ps(value, loadWeights8(row + q * Hidden + g * 8), acc[g][q]);
    }
}

/// Starts the gate sums of the unit groups First..First+Count-1 from the bias.
template <int Hidden, int First, int Count>
ZR_AVX2_INLINE void loadBias(const float* bias, __m256 (&acc)[Count][4]) noexcept
{
#pragma GCC unroll 4
    for (int g = 0; g < Count; ++g)
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q)
            acc[g][q] = _mm256_loadu_ps(bias + q * Hidden + (First + g) * 8);
}

template <int Hidden, int First, int Count>
ZR_AVX2_INLINE void storeGates(const __m256 (&acc)[Count][4], float* gates) noexcept
{
#pragma GCC unroll 4
    for (int g = 0; g < Count; ++g)
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q)
            _mm256_storeu_ps(gates + q * Hidden + (First + g) * 8, acc[g][q]);
}

/// Gate sums of the unit groups First..First+Count-1 into acc[g][q], bias
/// first, then every row of v in order.
template <int In, int Hidden, int First, int Count, typename WeightType>
ZR_AVX2_INLINE void accumulate(const WeightType* W, const float* bias, const float* v, __m256 (&acc)[Count][4]) noexcept
{
    loadBias<Hidden, First, Count>(bias, acc);
    addRows<In, Hidden, First, Count, 0, In + Hidden>(W, v, acc);
}

/// One pass: accumulate, store the pre-activations and, on the fast path,
/// activate and update the pass's units straight from the registers.
template <int In, int Hidden, bool Precise, int First, int Count, typename WeightType>
ZR_AVX2_INLINE void cellPass(const WeightType* W, const float* bias, const float* v, float* h, float* c,
                             float* gates) noexcept
{
    __m256 acc[Count][4];
    accumulate<In, Hidden, First, Count>(W, bias, v, acc);
    storeGates<Hidden, First, Count>(acc, gates);
    if constexpr (!Precise)
    {
#pragma GCC unroll 4
        for (int g = 0; g < Count; ++g)
        {
            const int u = (First + g) * 8;
            _mm256_storeu_ps(h + u, updateGroup(acc[g][0], acc[g][1], acc[g][2], acc[g][3], c + u));
        }
    }
}

template <int In, int Hidden, bool Precise, int First, typename WeightType>
ZR_AVX2_INLINE void cellPasses(const WeightType* W, const float* bias, const float* v, float* h, float* c,
                               float* gates) noexcept
{
    constexpr int groups = Hidden / 8;
    if constexpr (First < groups)
    {
        constexpr int left = groups - First;
        constexpr int count = left < groupsPerPass(groups) ? left : groupsPerPass(groups);
        cellPass<In, Hidden, Precise, First, count>(W, bias, v, h, c, gates);
        cellPasses<In, Hidden, Precise, First + count>(W, bias, v, h, c, gates);
    }
}

// ---- two layers side by side (twoLayerRun) ---------------------------------

/// The fast cell updates of one layer whose gate sums are already stored,
/// waiting to be slotted into the other layer's row loop. Each group's new h
/// goes to h and to hCopy. Nothing is done while inactive.
struct PendingUpdate
{
    bool active;
    const float* gates;
    float* c;
    float* h;
    float* hCopy;
};

/// The pending update of the units u..u+7: the same operations as cellPass's.
template <int Hidden>
ZR_AVX2_INLINE void updateStoredGroup(const PendingUpdate& p, int u) noexcept
{
    const __m256 hn = updateGroup(_mm256_loadu_ps(p.gates + u), _mm256_loadu_ps(p.gates + Hidden + u),
                                  _mm256_loadu_ps(p.gates + 2 * Hidden + u), _mm256_loadu_ps(p.gates + 3 * Hidden + u),
                                  p.c + u);
    _mm256_storeu_ps(p.h + u, hn);
    _mm256_storeu_ps(p.hCopy + u, hn);
}

template <int Hidden>
ZR_AVX2_INLINE void updateStored(const PendingUpdate& p) noexcept
{
    for (int u = 0; u < Hidden; u += 8)
        updateStoredGroup<Hidden>(p, u);
}

/// Rows K*R/Count .. (K+1)*R/Count-1 of one pass, each slice after the other
/// layer's update of group First+K: the update's square roots and divisions
/// then execute while this layer's multiply-adds stream, instead of after them.
template <int In, int Hidden, int First, int Count, int K, typename WeightType>
ZR_AVX2_INLINE void addRowSlices(const WeightType* W, const float* v, __m256 (&acc)[Count][4],
                                 const PendingUpdate& other) noexcept
{
    if constexpr (K < Count)
    {
        constexpr int R = In + Hidden;
        if (other.active)
            updateStoredGroup<Hidden>(other, (First + K) * 8);
        addRows<In, Hidden, First, Count, K * R / Count, (K + 1) * R / Count>(W, v, acc);
        addRowSlices<In, Hidden, First, Count, K + 1>(W, v, acc, other);
    }
}

/// Every pass of one layer's gate sums, stored to gates, with the other
/// layer's pending update spread over them group by group.
template <int In, int Hidden, int First, typename WeightType>
ZR_AVX2_INLINE void sumGatesBeside(const WeightType* W, const float* bias, const float* v, float* gates,
                                   const PendingUpdate& other) noexcept
{
    constexpr int groups = Hidden / 8;
    if constexpr (First < groups)
    {
        constexpr int left = groups - First;
        constexpr int count = left < groupsPerPass(groups) ? left : groupsPerPass(groups);
        __m256 acc[count][4];
        loadBias<Hidden, First, count>(bias, acc);
        addRowSlices<In, Hidden, First, count, 0>(W, v, acc, other);
        storeGates<Hidden, First, count>(acc, gates);
        sumGatesBeside<In, Hidden, First + count>(W, bias, v, gates, other);
    }
}

/// The precise activations and fused cell update, unit by unit: the library
/// is called in the order expf (i), expf (f), tanhf (g), expf (o), tanhf (c).
template <int Hidden>
ZR_AVX2_INLINE void preciseFusedUpdate(const float* gates, float* h, float* c) noexcept
{
    for (int k = 0; k < Hidden; ++k)
    {
        const float si = 1.0f / (std::exp(-gates[k]) + 1.0f);
        const float sf = 1.0f / (std::exp(-gates[Hidden + k]) + 1.0f);
        const float tg = std::tanh(gates[2 * Hidden + k]);
        const float so = 1.0f / (std::exp(-gates[3 * Hidden + k]) + 1.0f);
        const float cn = fusedMultiplyAdd(sf, c[k], si * tg);
        c[k] = cn;
        h[k] = so * std::tanh(cn);
    }
}

} // namespace detail

template <int In, int Hidden, bool Precise, typename WeightType>
ZR_AVX2_FUNCTION void lstmCellForward(const WeightType* W, const float* bias, const float* x, float* h, float* c,
                                      float* gates) noexcept
{
    static_assert(Hidden % 8 == 0, "the AVX2 kernels serve hidden sizes that are multiples of 8");
    alignas(32) float v[In + Hidden];
    std::memcpy(v, x, sizeof(float) * In);
    std::memcpy(v + In, h, sizeof(float) * Hidden);
    detail::cellPasses<In, Hidden, Precise, 0>(W, bias, v, h, c, gates);
    if constexpr (Precise)
    {
        if constexpr (Hidden == 8)
            math::preciseCellUpdate<8>(gates, h, c); // shared, unfused: every tier's precise hidden-8 step
        else
            detail::preciseFusedUpdate<Hidden>(gates, h, c);
    }
}

/// Two stacked layers over `count` frames, pipelined. Step t of the first
/// layer needs only its own state and frame t; step t of the second needs h1(t)
/// and its own state. So while the second layer sums its gates for frame t,
/// the first layer's cell update for frame t+1 (its sums already done) is
/// slotted into that row loop, and the second layer's update for frame t runs
/// inside the first layer's sums for frame t+2: two independent dependency
/// chains fill each other's latency. Every gate sum, activation and cell
/// update is the same operation on the same operands as in lstmCellForward;
/// only the order in which independent work is issued changes, so no bit does.
template <int In, int Hidden, typename WeightType>
ZR_AVX2_FUNCTION void twoLayerRun(const LayerView<WeightType>& first, const LayerView<WeightType>& second,
                                  const float* frames, int count, float* tops) noexcept
{
    static_assert(Hidden % 8 == 0, "the AVX2 kernels serve hidden sizes that are multiples of 8");
    using detail::PendingUpdate;
    if (count <= 0)
        return;
    alignas(32) float v1[In + Hidden];     // first layer's rows: frame t+1, h1(t)
    alignas(32) float v2[2][2 * Hidden];   // second layer's rows: h1(t), h2(t-1); by the parity of t
    std::memcpy(v1, frames, sizeof(float) * In);
    std::memcpy(v1 + In, first.h, sizeof(float) * Hidden);
    std::memcpy(v2[0] + Hidden, second.h, sizeof(float) * Hidden);

    // Frame 0 of the first layer on its own.
    const PendingUpdate none {false, nullptr, nullptr, nullptr, nullptr};
    detail::sumGatesBeside<In, Hidden, 0>(first.W, first.bias, v1, first.gates, none);
    detail::updateStored<Hidden>({true, first.gates, first.c, v1 + In, v2[0]});

    for (int t = 0; t < count; ++t)
    {
        float* const rowsNow = v2[t & 1];
        float* const rowsNext = v2[(t + 1) & 1];
        const bool more = t + 1 < count;
        // Second layer's update of frame t-1 inside the first layer's sums of frame t+1.
        const PendingUpdate secondUpdate {t > 0, second.gates, second.c, rowsNow + Hidden,
                                          t > 0 ? tops + (t - 1) * Hidden : nullptr};
        if (more)
        {
            std::memcpy(v1, frames + (t + 1) * In, sizeof(float) * In);
            detail::sumGatesBeside<In, Hidden, 0>(first.W, first.bias, v1, first.gates, secondUpdate);
        }
        else if (t > 0)
            detail::updateStored<Hidden>(secondUpdate);
        // First layer's update of frame t+1 inside the second layer's sums of frame t.
        const PendingUpdate firstUpdate {more, first.gates, first.c, v1 + In, rowsNext};
        detail::sumGatesBeside<Hidden, Hidden, 0>(second.W, second.bias, rowsNow, second.gates, firstUpdate);
    }

    // The second layer's update of the last frame on its own.
    float* const h2 = v2[count & 1] + Hidden;
    detail::updateStored<Hidden>({true, second.gates, second.c, h2, tops + (count - 1) * Hidden});
    std::memcpy(first.h, v1 + In, sizeof(float) * Hidden);
    std::memcpy(second.h, h2, sizeof(float) * Hidden);
}

template <int Hidden>
ZR_AVX2_FUNCTION float headSum(const float* head, float headBias, const float* h) noexcept
{
    float y = detail::fusedMultiplyAdd(head[0], h[0], headBias);
    for (int k = 1; k < Hidden; ++k)
        y = detail::fusedMultiplyAdd(head[k], h[k], y);
    return y;
}

template <int Hidden>
ZR_AVX2_FUNCTION void headSums(const float* head, float headBias, const float* tops, int n, float* out) noexcept
{
    // Eight frames per vector, one lane each: lane j runs frame j's chain, the
    // same fused multiply-adds in the same order as headSum.
    const __m256i frame = _mm256_setr_epi32(0, Hidden, 2 * Hidden, 3 * Hidden, 4 * Hidden, 5 * Hidden, 6 * Hidden,
                                            7 * Hidden);
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const float* h = tops + j * Hidden;
        __m256 y = _mm256_set1_ps(headBias);
        for (int k = 0; k < Hidden; ++k)
            y = _mm256_fmadd_ps(_mm256_set1_ps(head[k]), _mm256_i32gather_ps(h + k, frame, 4), y);
        _mm256_storeu_ps(out + j, y);
    }
    for (; j < n; ++j)
        out[j] = headSum<Hidden>(head, headBias, tops + j * Hidden);
}

template <int N>
ZR_AVX2_FUNCTION float residualSquaredNorm(const float* g, const float* z, float* r) noexcept
{
    float s = 0.0f;
    for (int k = 0; k < N; ++k)
    {
        r[k] = g[k] - z[k];
        s = detail::fusedMultiplyAdd(r[k], r[k], s);
    }
    return s;
}

template <int N>
ZR_AVX2_FUNCTION void lineSearchTrial(const float* h, const float* d, float alpha, float* t) noexcept
{
    for (int k = 0; k < N; ++k)
        t[k] = detail::fusedMultiplyAdd(-alpha, d[k], h[k]);
}

} // namespace keldane_neural::lstm::kernels::avx2
