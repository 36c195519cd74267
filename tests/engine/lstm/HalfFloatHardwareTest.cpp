// The software binary16 encoder against the processor's own conversion
// (F16C vcvtps2ph, round to nearest even) on every float but NaN: a strided
// sample here, all 2^32 in the opt-in long test
//   engine_lstm_f16c_tests --gtest_also_run_disabled_tests --gtest_filter='*Every*'
// Its own program: the F16C oracle is the only code here beyond SSE4.1, and
// the engine programs' instruction scan must not meet it.

#include "engine/IsaTier.h"
#include "engine/lstm/HalfFloat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cpuid.h>
#include <cstring>
#include <immintrin.h>

namespace {

__attribute__((target("f16c"))) std::uint16_t hardwareHalf(float v)
{
    return static_cast<std::uint16_t>(_mm_extract_epi16(_mm_cvtps_ph(_mm_set_ss(v), _MM_FROUND_TO_NEAREST_INT), 0));
}

/// CPUID leaf 1, ECX bit 29 (clang's __builtin_cpu_supports does not know "f16c").
bool hasF16c()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 29)) != 0;
}

/// Compares `count` floats whose bits are start, start + stride, ... (NaNs skipped).
void compareStrided(std::uint64_t start, std::uint64_t stride, std::uint64_t count)
{
    std::uint64_t mismatches = 0;
    for (std::uint64_t k = 0, b = start; k < count && b <= 0xFFFFFFFFull; ++k, b += stride)
    {
        const auto bits = static_cast<std::uint32_t>(b);
        if ((bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0)
            continue;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (keldane_neural::math::floatToHalf(v) != hardwareHalf(v) && ++mismatches <= 10)
            ADD_FAILURE() << std::hex << "float 0x" << bits << ": software 0x" << keldane_neural::math::floatToHalf(v)
                          << ", hardware 0x" << hardwareHalf(v);
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(HalfFloatHardware, StridedSampleMatchesF16c)
{
    if (!hasF16c())
        GTEST_SKIP() << "this processor has no F16C";
    // A prime stride walks every exponent with varied low bits; then every
    // float near the edges: rounding to zero, the subnormal/normal border,
    // overflow, infinity.
    compareStrided(0, 4099, 0x100000000ull);
    for (const std::uint32_t edge : {0x33000000u, 0x38800000u, 0x477FE000u, 0x7F800000u})
        for (const std::uint32_t sign : {0u, 0x80000000u})
            compareStrided((edge | sign) - 0x4000u, 1, 0x8000u);
}

TEST(HalfFloatHardware, DISABLED_EveryFloatMatchesF16c)
{
    if (!hasF16c())
        GTEST_SKIP() << "this processor has no F16C";
    compareStrided(0, 1, 0x100000000ull);
}

} // namespace
