// The AVX-512 kernels, compiled with -mavx512f -mfma -mf16c (this file only).
// Nothing shared is instantiated here: the file includes no project template
// and no standard-library template, and calls the C maths functions and the
// portable precise update through plain declarations.
//
// Staging of the gate stage: all 4H/16 accumulators (2 to 12 registers) stay
// in registers while the rows go by, each row's input value broadcast once
// and each weight vector read straight into its fused multiply-add. Every
// column still gets exactly one chain: bias, input rows, hidden rows.

#include "engine/lstm/avx512/Avx512Kernels.h"

// GCC 12 warns about the deliberately undefined source of its own
// _mm512_undefined_ps() inside the intrinsics headers.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#include <math.h>
#include <utility>

namespace keldane_neural::math {
template <int H>
void preciseCellUpdate(const float* gates, float* h, float* c) noexcept; // built at the portable level
} // namespace keldane_neural::math

namespace keldane_neural::lstm::kernels::avx512 {

namespace {

template <typename F, std::size_t... I>
inline __attribute__((always_inline)) void unrolled(F&& f, std::index_sequence<I...>)
{
    (f(std::integral_constant<int, static_cast<int>(I)> {}), ...);
}

/// Calls f(integral_constant<int, i>) for i = 0 .. N - 1, fully unrolled.
template <int N, typename F>
inline __attribute__((always_inline)) void forEach(F&& f)
{
    unrolled(f, std::make_index_sequence<N> {});
}

// ---- fast activations ----------------------------------------------------

inline __m512 splat(float v) noexcept { return _mm512_set1_ps(v); }

/// s / sqrt(fma(s, s, 1)) with s = u * P(u^2), for an already clamped u.
inline __m512 tanhOfClamped(__m512 u) noexcept
{
    const __m512 q = _mm512_mul_ps(u, u);
    __m512 p = _mm512_fmadd_ps(splat(3.3376555e-08f), q, splat(2.6366135e-06f));
    p = _mm512_fmadd_ps(p, q, splat(0.00019902733f));
    p = _mm512_fmadd_ps(p, q, splat(0.0083322385f));
    p = _mm512_fmadd_ps(p, q, splat(0.16666716f));
    p = _mm512_fmadd_ps(p, q, splat(1.0f));
    const __m512 s = _mm512_mul_ps(u, p);
    return _mm512_div_ps(s, _mm512_sqrt_ps(_mm512_fmadd_ps(s, s, splat(1.0f))));
}

/// The 16-lane tanh: maximum with -12 first (vmaxps returns its second
/// operand when either is NaN, so a NaN becomes -12), then minimum with 12.
inline __m512 groupTanh(__m512 v) noexcept
{
    const __m512 u = _mm512_min_ps(_mm512_max_ps(v, splat(-12.0f)), splat(12.0f));
    return tanhOfClamped(u);
}

inline __m512 groupSigmoid(__m512 v) noexcept
{
    return _mm512_fmadd_ps(groupTanh(_mm512_mul_ps(v, splat(0.5f))), splat(0.5f), splat(0.5f));
}

/// The one-unit tanh, lane by lane: the clamp keeps a NaN (the operands are
/// swapped, so vmaxps and vminps return the NaN lane itself).
inline __m512 unitTanh(__m512 v) noexcept
{
    const __m512 u = _mm512_min_ps(splat(12.0f), _mm512_max_ps(splat(-12.0f), v));
    return tanhOfClamped(u);
}

/// The one-unit sigmoid (T(0.5 v) + 1) * 0.5; equal to the fused form for
/// every T in [-1, 1].
inline __m512 unitSigmoidOfTanh(__m512 t) noexcept
{
    return _mm512_mul_ps(_mm512_add_ps(t, splat(1.0f)), splat(0.5f));
}

// ---- weights -------------------------------------------------------------

inline __m512 loadWeights(const float* p) noexcept { return _mm512_loadu_ps(p); }

/// 16 binary16 weights widened exactly (vcvtph2ps, 512-bit result).
inline __m512 loadWeights(const unsigned short* p) noexcept
{
    return _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

// ---- gate stage ----------------------------------------------------------

template <int Hidden>
struct Gates
{
    static constexpr int kVectors = Hidden / 4; // 4H columns, 16 per vector
    __m512 acc[kVectors];

    /// The 16 columns starting at `Column` (a multiple of 8 whose 16 columns
    /// lie inside the 4H).
    template <int Column>
    __m512 at() const noexcept
    {
        constexpr int k = Column / 16;
        if constexpr (Column % 16 == 0)
            return acc[k];
        else
            return _mm512_castsi512_ps(
                _mm512_alignr_epi32(_mm512_castps_si512(acc[k + 1]), _mm512_castps_si512(acc[k]), 8));
    }
};

/// gates = bias + W [x; h], one fused chain per column in row order; stores
/// the pre-activations and keeps them in registers for the activations.
template <int In, int Hidden, typename WeightType>
inline __attribute__((always_inline)) void gateStage(const WeightType* W, const float* bias, const float* x,
                                                     const float* h, float* gates, Gates<Hidden>& g) noexcept
{
    constexpr int G = 4 * Hidden;
    constexpr int V = Gates<Hidden>::kVectors;
    forEach<V>([&](auto a) { g.acc[a] = _mm512_loadu_ps(bias + 16 * a); });
    const auto addRow = [&](const WeightType* row, float value) __attribute__((always_inline)) {
        const __m512 v = _mm512_set1_ps(value);
        forEach<V>([&](auto a) { g.acc[a] = _mm512_fmadd_ps(v, loadWeights(row + 16 * a), g.acc[a]); });
    };
    if constexpr (In <= 2)
        forEach<In>([&](auto r) { addRow(W + r * G, x[r]); });
    else
#pragma GCC unroll 4
        for (int r = 0; r < In; ++r)
            addRow(W + r * G, x[r]);
#pragma GCC unroll 4
    for (int m = 0; m < Hidden; ++m)
        addRow(W + (In + m) * G, h[m]);
    forEach<V>([&](auto a) { _mm512_storeu_ps(gates + 16 * a, g.acc[a]); });
}

// ---- activation stages ---------------------------------------------------

/// Units 16m .. 16m + 15 in one 16-lane group.
template <int Hidden, int M>
inline __attribute__((always_inline)) void fastGroup(const Gates<Hidden>& g, float* h, float* c) noexcept
{
    constexpr int u = 16 * M;
    const __m512 si = groupSigmoid(g.template at<u>());
    const __m512 sf = groupSigmoid(g.template at<Hidden + u>());
    const __m512 tg = groupTanh(g.template at<2 * Hidden + u>());
    const __m512 so = groupSigmoid(g.template at<3 * Hidden + u>());
    const __m512 cn = _mm512_fmadd_ps(sf, _mm512_loadu_ps(c + u), _mm512_mul_ps(si, tg));
    _mm512_storeu_ps(c + u, cn);
    _mm512_storeu_ps(h + u, _mm512_mul_ps(so, groupTanh(cn)));
}

/// The last 8 units (H = 16n + 8) in the one-unit form. The gates are packed
/// two to a vector: [i | f] and [g | o], so the five activations per unit
/// take three tanh evaluations.
template <int Hidden>
inline __attribute__((always_inline)) void fastTail(const Gates<Hidden>& g, float* h, float* c) noexcept
{
    constexpr int n = Hidden / 16;
    constexpr int u = Hidden - 8;
    constexpr __mmask16 high = 0xFF00;
    constexpr __mmask16 low = 0x00FF;
    // Columns: i at 16n (lanes 0-7 of acc[n]), f at 32n + 8 (lanes 8-15 of
    // acc[2n]), g at 48n + 16 (lanes 0-7 of acc[3n + 1]), o at 64n + 24
    // (lanes 8-15 of acc[4n + 1]).
    const __m512 ifv = _mm512_mask_blend_ps(high, g.acc[n], g.acc[2 * n]);
    const __m512 gov = _mm512_mask_blend_ps(high, g.acc[3 * n + 1], g.acc[4 * n + 1]);
    const __m512 half = splat(0.5f);
    const __m512 sif = unitSigmoidOfTanh(unitTanh(_mm512_mul_ps(ifv, half)));
    const __m512 tgo = unitTanh(_mm512_mask_mul_ps(gov, high, gov, half)); // g as is, o halved
    const __m512 tgso = _mm512_mask_mov_ps(tgo, high, unitSigmoidOfTanh(tgo));
    // Upper halves down to lanes 0-7: sf and so.
    const __m512 sf = _mm512_shuffle_f32x4(sif, sif, 0x4E);
    const __m512 so = _mm512_shuffle_f32x4(tgso, tgso, 0x4E);
    const __m512 cn = _mm512_fmadd_ps(sf, _mm512_maskz_loadu_ps(low, c + u), _mm512_mul_ps(sif, tgso));
    _mm512_mask_storeu_ps(c + u, low, cn);
    _mm512_mask_storeu_ps(h + u, low, _mm512_mul_ps(so, unitTanh(cn)));
}

inline float preciseSigmoid(float v) noexcept
{
    return 1.0f / (1.0f + ::expf(-v));
}

/// Unit by unit through the maths library; the cell update fused.
template <int Hidden>
inline void preciseUpdate(const float* gates, float* h, float* c) noexcept
{
    for (int j = 0; j < Hidden; ++j)
    {
        const float si = preciseSigmoid(gates[j]);
        const float sf = preciseSigmoid(gates[Hidden + j]);
        const float tg = ::tanhf(gates[2 * Hidden + j]);
        const float so = preciseSigmoid(gates[3 * Hidden + j]);
        const float cn = __builtin_fmaf(sf, c[j], tg * si);
        c[j] = cn;
        h[j] = ::tanhf(cn) * so;
    }
}

} // namespace

template <int In, int Hidden, bool Precise, typename WeightType>
void lstmCellForward(const WeightType* W, const float* bias, const float* x, float* h, float* c,
                     float* gates) noexcept
{
    static_assert(Hidden % 8 == 0, "the AVX-512 kernels take whole blocks of 32 gate columns");
    Gates<Hidden> g;
    gateStage<In, Hidden>(W, bias, x, h, gates, g);
    if constexpr (Precise)
    {
        if constexpr (Hidden == 8)
            math::preciseCellUpdate<8>(gates, h, c);
        else
            preciseUpdate<Hidden>(gates, h, c);
    }
    else
    {
        forEach<Hidden / 16>([&](auto m) { fastGroup<Hidden, m>(g, h, c); });
        if constexpr (Hidden % 16 != 0)
            fastTail<Hidden>(g, h, c);
    }
}

template <int Hidden>
float headSum(const float* head, float headBias, const float* h) noexcept
{
    float y = headBias;
    for (int k = 0; k < Hidden; ++k)
        y = __builtin_fmaf(head[k], h[k], y);
    return y;
}

void dcBlock(float* out, int n, float coeff, float& x1, float& y1) noexcept
{
    float px = x1;
    float py = y1;
    for (int i = 0; i < n; ++i)
    {
        const float v = out[i];
        py = __builtin_fmaf(coeff, py, v - px);
        px = v;
        out[i] = py;
    }
    x1 = px;
    y1 = py;
}

float squaredResidual(const float* g, const float* z, float* f, int n) noexcept
{
    float s = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        f[i] = g[i] - z[i];
        s = __builtin_fmaf(f[i], f[i], s);
    }
    return s;
}

void trialPoint(const float* h, const float* d, float alpha, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = __builtin_fmaf(-d[i], alpha, h[i]);
}

#define KN_AVX512_KERNEL(In, H, P, T)                                                                                   \
    template void lstmCellForward<In, H, P, T>(const T*, const float*, const float*, float*, float*, float*) noexcept;
#define KN_AVX512_KERNELS_OF_HIDDEN(H)                                                                                  \
    KN_AVX512_KERNEL(1, H, true, float)                                                                                 \
    KN_AVX512_KERNEL(1, H, false, float)                                                                                \
    KN_AVX512_KERNEL(2, H, true, float)                                                                                 \
    KN_AVX512_KERNEL(2, H, false, float)                                                                                \
    KN_AVX512_KERNEL(H, H, true, float)                                                                                 \
    KN_AVX512_KERNEL(H, H, false, float)                                                                                \
    template float headSum<H>(const float*, float, const float*) noexcept;
KN_AVX512_KERNELS_OF_HIDDEN(8)
KN_AVX512_KERNELS_OF_HIDDEN(16)
KN_AVX512_KERNELS_OF_HIDDEN(24)
KN_AVX512_KERNELS_OF_HIDDEN(32)
KN_AVX512_KERNELS_OF_HIDDEN(40)
KN_AVX512_KERNELS_OF_HIDDEN(48)
// Hidden sizes whose cells run the portable kernels still sum their head here.
template float headSum<10>(const float*, float, const float*) noexcept;
template float headSum<12>(const float*, float, const float*) noexcept;
template float headSum<20>(const float*, float, const float*) noexcept;
// The binary16 layers of the flagged shapes.
KN_AVX512_KERNEL(1, 8, true, unsigned short)
KN_AVX512_KERNEL(1, 8, false, unsigned short)
KN_AVX512_KERNEL(8, 8, true, unsigned short)
KN_AVX512_KERNEL(8, 8, false, unsigned short)
KN_AVX512_KERNEL(1, 16, true, unsigned short)
KN_AVX512_KERNEL(1, 16, false, unsigned short)
KN_AVX512_KERNEL(1, 24, true, unsigned short)
KN_AVX512_KERNEL(1, 24, false, unsigned short)
KN_AVX512_KERNEL(2, 48, true, unsigned short)
KN_AVX512_KERNEL(2, 48, false, unsigned short)
#undef KN_AVX512_KERNELS_OF_HIDDEN
#undef KN_AVX512_KERNEL

} // namespace keldane_neural::lstm::kernels::avx512
