#pragma once
// What a CPU tier contributes to the compiled model template: its cell
// kernels, its head sum and its DC blocker. LstmModel<..., Tier, ...> takes
// everything tier-specific from TierPolicy<Tier>, so a new tier adds its
// kernels and one specialisation of this template (in its own directory,
// compiled with its own instruction set), never a second model.
//
// A policy provides:
//   template <int In, int Hidden, bool Precise, typename WeightType>
//   static void cellForward(const WeightType* W, const float* bias, const float* x,
//                           float* h, float* c, float* gates) noexcept;
//   template <int Hidden>
//   static float headSum(const float* head, float headBias, const float* h) noexcept;
//   static void dcBlock(float* out, int n, float coeff, float& x1, float& y1) noexcept;
// and, where the tier fuses them (else the portable ones serve, SolverSumsFor):
//   template <int N>   // r = g - z; returns the sum of r[k]^2 in ascending k
//   static float residualSquaredNorm(const float* g, const float* z, float* r) noexcept;
//   template <int N>   // t = h - alpha * d, the solvers' line-search trial
//   static void lineSearchTrial(const float* h, const float* d, float alpha, float* t) noexcept;
//   static constexpr bool ownKernelsFor(int hidden);   // false: the portable kernels run
// and optionally, a head over runs of frames (HasHeadSums), with headSum's bits:
//   template <int Hidden>   // out[j] = headSum(head, headBias, tops + j * Hidden), j < n
//   static void headSums(const float* head, float headBias, const float* tops, int n, float* out) noexcept;
// and, where the tier pipelines two stacked layers (HasTwoLayerRun):
//   template <int In, int Hidden, typename WeightType>   // n frames, fast activations,
//   static void twoLayerRun(const LayerView<WeightType>& first,  // the bits of n
//                           const LayerView<WeightType>& second, // cellForward pairs;
//                           const float* frames, int n, float* tops) noexcept; // tops: top h per frame
//
// A tier's policy and kernels live in engine/lstm/<tier>/. How its code stays
// isolated (nothing shared may ever be compiled with a tier's instruction set,
// or the linker can keep that copy for every caller and crash older CPUs):
//   - the tier's vector code is raw-pointer kernels in one file of its own
//     (avx/AvxKernels.cpp), which includes every shared header first and then
//     wraps only its own definitions and explicit instantiations in
//       #pragma GCC push_options
//       #pragma GCC target("avx")          // the tier's set, e.g. "avx2,fma,f16c"
//       ...
//       #pragma GCC pop_options
//     (clang spells the region "#pragma clang attribute push(...)": see
//     avx/AvxKernels.cpp);
//     GCC attaches the target to the functions declared in that region only:
//     a shared inline function or template that a kernel calls keeps the
//     portable target wherever it is instantiated;
//   - its kernels live in namespace kernels::<tier> and its policy is
//     TierPolicy<IsaTier::...>, so every function that may hold the tier's
//     instructions names the tier (objdump_scan.py allows each tier's
//     instructions in those symbols only);
//   - everything else of the tier (its policy, its model instances, its
//     builder table) is compiled at the portable level, without tier flags,
//     and calls the kernels through plain declarations;
//   - the shared pieces the models need (the layers, the precise update, the
//     portable and binary16 kernels, solveDense, the binary16 conversion) are
//     declared extern template and built once in the portable files.
//
// The portable policy below keeps every product and sum rounded by itself
// (no fused multiply-add), so its results are the same on every processor.

#include "engine/IsaTier.h"
#include "engine/lstm/BaselineKernels.h"
#include "engine/lstm/LayerView.h"

#include <type_traits>

namespace keldane_neural::lstm {

template <IsaTier Tier>
struct TierPolicy; // each tier defines its own specialisation

template <>
struct TierPolicy<IsaTier::Baseline>
{
    static constexpr bool ownKernelsFor(int) { return true; }

    template <int In, int Hidden, bool Precise, typename WeightType>
    static void cellForward(const WeightType* W, const float* bias, const float* x, float* h, float* c,
                            float* gates) noexcept
    {
        kernels::baseline::lstmCellForward<In, Hidden, Precise, WeightType>(W, bias, x, h, c, gates);
    }

    /// head[0] * h[0] + headBias, then + head[j] * h[j] for j = 1.. in order.
    template <int Hidden>
    static float headSum(const float* head, float headBias, const float* h) noexcept
    {
        float y = head[0] * h[0] + headBias;
        for (int j = 1; j < Hidden; ++j)
            y = head[j] * h[j] + y;
        return y;
    }

    /// r = g - z; s = s + r[k] * r[k] from 0, k ascending.
    template <int N>
    static float residualSquaredNorm(const float* g, const float* z, float* r) noexcept
    {
        float s = 0.0f;
        for (int k = 0; k < N; ++k)
        {
            r[k] = g[k] - z[k];
            s = s + r[k] * r[k];
        }
        return s;
    }

    /// t[k] = h[k] - d[k] * alpha.
    template <int N>
    static void lineSearchTrial(const float* h, const float* d, float alpha, float* t) noexcept
    {
        for (int k = 0; k < N; ++k)
            t[k] = h[k] - d[k] * alpha;
    }

    /// y[k] = (x[k] - x[k-1]) + R * y[k-1], in place.
    static void dcBlock(float* out, int n, float coeff, float& x1, float& y1) noexcept
    {
        float px = x1;
        float py = y1;
        for (int i = 0; i < n; ++i)
        {
            const float v = out[i];
            const float r = (v - px) + coeff * py;
            px = v;
            py = r;
            out[i] = r;
        }
        x1 = px;
        y1 = py;
    }
};

/// Whether a tier's policy has its own solver sums (the fused tiers); the
/// others use the portable ones, every product rounded by itself.
template <IsaTier Tier>
concept HasOwnSolverSums = requires(const float* in, float* out) {
    TierPolicy<Tier>::template residualSquaredNorm<1>(in, in, out);
    TierPolicy<Tier>::template lineSearchTrial<1>(in, in, 1.0f, out);
};

/// The squared norms and line-search trials of the steady-state solvers.
template <IsaTier Tier>
using SolverSumsFor = std::conditional_t<HasOwnSolverSums<Tier>, TierPolicy<Tier>, TierPolicy<IsaTier::Baseline>>;

/// Whether a tier sums the head over a run of frames at once.
template <IsaTier Tier, int Hidden>
concept HasHeadSums = requires(const float* in, float* out) {
    TierPolicy<Tier>::template headSums<Hidden>(in, 0.0f, in, 1, out);
};

/// Whether a tier runs two stacked layers of this shape as one pipelined
/// kernel (only where it has its own kernels for the hidden size).
template <IsaTier Tier, int In, int Hidden, typename WeightType>
concept HasTwoLayerRun = TierPolicy<Tier>::ownKernelsFor(Hidden)
                         && requires(const LayerView<WeightType>& layer, const float* in, float* out) {
                                TierPolicy<Tier>::template twoLayerRun<In, Hidden, WeightType>(layer, layer, in, 1, out);
                            };

/// The kernels a model of this tier and hidden size runs: the tier's own when
/// it has them for that size, the portable ones otherwise (every tier runs the
/// portable kernels for hidden sizes that are not a multiple of 8).
template <IsaTier Tier, int Hidden>
using CellKernelsFor = std::conditional_t<TierPolicy<Tier>::ownKernelsFor(Hidden), TierPolicy<Tier>,
                                          TierPolicy<IsaTier::Baseline>>;

} // namespace keldane_neural::lstm
