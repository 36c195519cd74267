#pragma once
// CPU instruction-set tiers and their detection.
//
//   const keldane_neural::IsaTier tier = keldane_neural::detectIsaTier();   // cached
//   if (keldane_neural::isaTierSupported(keldane_neural::IsaTier::Avx2)) ...  // asks afresh
//
// The tier picks which build of a compiled network runs: AVX models on tier 3,
// AVX2 (with FMA) models on tier 4, AVX-512 models on tier 5, and the portable
// models on every other value. Tiers 4 and 5 demand FMA because their code uses it.

namespace keldane_neural {

enum class IsaTier : int
{
    Baseline = 0, ///< portable code: x86-64 with SSE4.1
    Reserved = 1, ///< never detected, never supported
    Sse42 = 2,    ///< SSE4.2 and nothing higher; runs the portable models
    Avx = 3,      ///< AVX (with the operating system saving the 256-bit registers)
    Avx2 = 4,     ///< AVX2 and FMA3
    Avx512 = 5,   ///< AVX-512F and AVX-512DQ, with AVX2 and FMA3
};

/// The processor features that decide the tier.
struct CpuFeatures
{
    bool sse42 = false;
    bool avx = false; ///< processor flag and operating-system register support
    bool avx2 = false; ///< only counted when avx holds
    bool fma = false;
    bool avx512f = false;
    bool avx512dq = false;
};

/// The features of the running processor, read afresh.
CpuFeatures readCpuFeatures() noexcept;

/// The tier a processor with these features runs.
IsaTier tierForFeatures(const CpuFeatures& features) noexcept;

/// Whether a processor with these features can run code of `tier`.
bool tierSupportedBy(const CpuFeatures& features, IsaTier tier) noexcept;

/// The running processor's tier: computed on the first call, then cached for the process.
IsaTier detectIsaTier() noexcept;

/// Whether the running processor can run code of `tier`; not cached.
bool isaTierSupported(IsaTier tier) noexcept;

namespace detail {
/// The detection itself, without the cache.
IsaTier detectIsaTierUncached() noexcept;
} // namespace detail

} // namespace keldane_neural
