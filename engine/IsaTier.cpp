/*
 * Reads the processor's features through the compiler's CPU-model builtins and maps them to a
 * tier. tierForFeatures returns the highest tier whose requirements all hold, and tierSupportedBy
 * checks those same requirements for one named tier, so a detected tier always passes its own
 * support check. detectIsaTier computes the tier once and caches it, while isaTierSupported
 * rereads the features on each call.
 */
#include "engine/IsaTier.h"

namespace keldane_neural {

CpuFeatures readCpuFeatures() noexcept
{
    // The runtime's CPU model: "avx" already includes the operating system's
    // 256-bit register support (XGETBV), and "avx2" is only reported with AVX.
    __builtin_cpu_init();
    CpuFeatures f;
    f.sse42 = __builtin_cpu_supports("sse4.2") != 0;
    f.avx = __builtin_cpu_supports("avx") != 0;
    // avx2 counts only together with avx, so an AVX2 flag reported without AVX never raises the
    // tier.
    f.avx2 = f.avx && __builtin_cpu_supports("avx2") != 0;
    f.fma = __builtin_cpu_supports("fma") != 0;
    f.avx512f = __builtin_cpu_supports("avx512f") != 0;
    f.avx512dq = __builtin_cpu_supports("avx512dq") != 0;
    return f;
}

IsaTier tierForFeatures(const CpuFeatures& f) noexcept
{
    const bool avx2 = f.avx && f.avx2;
    if (f.avx512f && f.avx512dq && avx2 && f.fma)
        return IsaTier::Avx512;
    if (avx2 && f.fma)
        return IsaTier::Avx2;
    if (f.avx)
        return IsaTier::Avx;
    if (f.sse42)
        return IsaTier::Sse42;
    return IsaTier::Baseline;
}

bool tierSupportedBy(const CpuFeatures& f, IsaTier tier) noexcept
{
    const bool avx2 = f.avx && f.avx2;
    switch (tier)
    {
        case IsaTier::Baseline: return true;
        case IsaTier::Reserved: return false;
        case IsaTier::Sse42: return f.sse42;
        case IsaTier::Avx: return f.avx;
        case IsaTier::Avx2: return avx2 && f.fma;
        case IsaTier::Avx512: return f.avx512f && f.avx512dq && avx2 && f.fma;
    }
    return false;
}

namespace detail {
IsaTier detectIsaTierUncached() noexcept
{
    return tierForFeatures(readCpuFeatures());
}
} // namespace detail

IsaTier detectIsaTier() noexcept
{
    // The function-local static is initialised on the first call only, so later calls return the
    // cached tier without reading the CPU again.
    static const IsaTier cached = detail::detectIsaTierUncached();
    return cached;
}

bool isaTierSupported(IsaTier tier) noexcept
{
    if (tier == IsaTier::Baseline)
        return true;
    return tierSupportedBy(readCpuFeatures(), tier);
}

} // namespace keldane_neural
