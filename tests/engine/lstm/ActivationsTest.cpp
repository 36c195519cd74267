// The fast activations, their four-lane forms and the binary16 conversion.

#include "LstmTestNetworks.h"

#include "engine/lstm/Activations.h"
#include "engine/lstm/HalfFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace keldane_neural::math;
using lstmtest::bitsOf;

// Returns lane 0 of an SSE vector. The tests broadcast one input with _mm_set1_ps, so lane 0
// stands for every lane when the four-lane form is compared with the scalar one.
float lane0(__m128 v) { return _mm_cvtss_f32(v); }

// Every input is checked bit for bit on both the scalar fastTanh and the four-lane fastTanh4, so
// the two must round identically. Large inputs (9.6, 12, ±1e30) must saturate to exactly ±1, and
// -0 must keep its sign bit.
TEST(FastActivations, ReferenceValues)
{
    struct Case
    {
        float in;
        std::uint32_t tanhBits;
    };
    for (const Case& k : {Case {0.5f, 0x3EEC9A9Eu}, Case {1.0f, 0x3F42F7D5u}, Case {2.0f, 0x3F76CA84u},
                          Case {0.0f, 0x00000000u}, Case {-0.0f, 0x80000000u}, Case {12.0f, 0x3F800000u},
                          Case {1e30f, 0x3F800000u}, Case {-1e30f, 0xBF800000u}, Case {9.6f, 0x3F800000u}})
    {
        EXPECT_EQ(bitsOf(fastTanh(k.in)), k.tanhBits) << k.in;
        EXPECT_EQ(bitsOf(lane0(fastTanh4(_mm_set1_ps(k.in)))), k.tanhBits) << k.in;
    }
    // The sigmoid is pinned by its bits at ±1. It must give exactly 0.5 at zero and reach exactly
    // 1 and 0 at ±24.5, while 2.0 is only checked to within 1e-7.
    EXPECT_EQ(bitsOf(fastSigmoid(1.0f)), 0x3F3B26A8u);
    EXPECT_EQ(bitsOf(fastSigmoid(-1.0f)), 0x3E89B2B1u);
    EXPECT_EQ(fastSigmoid(0.0f), 0.5f);
    EXPECT_EQ(fastSigmoid(24.5f), 1.0f);
    EXPECT_EQ(fastSigmoid(-24.5f), 0.0f);
    EXPECT_NEAR(fastSigmoid(2.0f), 0.88079703f, 1e-7f);
    const float inf = std::numeric_limits<float>::infinity();
    // Infinities are clamped to the saturated ends and do not produce NaN.
    EXPECT_EQ(fastTanh(inf), 1.0f);
    EXPECT_EQ(fastTanh(-inf), -1.0f);
}

// Even though the inputs are clamped, a quiet NaN must still come out as NaN from the scalar and
// four-lane forms of both functions.
TEST(FastActivations, NaNPassesThroughTheClamp)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(fastTanh(nan)));
    EXPECT_TRUE(std::isnan(fastSigmoid(nan)));
    EXPECT_TRUE(std::isnan(lane0(fastTanh4(_mm_set1_ps(nan)))));
    EXPECT_TRUE(std::isnan(lane0(fastSigmoid4(_mm_set1_ps(nan)))));
}

// Over 20000 random inputs, each lane of the vector forms must equal the scalar bits. Every third
// input is scaled by 0.01, so small arguments near zero are covered densely.
TEST(FastActivations, FourLanesGiveTheScalarBitsAndTanhIsOdd)
{
    lstmtest::SplitMix64 rng(5);
    for (int i = 0; i < 20000; ++i)
    {
        const float v = rng.value(30000) * (i % 3 == 0 ? 0.01f : 1.0f); // up to about +-29
        // The four lanes hold different values, and _mm_setr_ps puts v in lane 0 to match in[0],
        // so a lane mix-up in the vector code shows as a mismatch.
        const __m128 x = _mm_setr_ps(v, -v, v * 0.5f, v + 1.0f);
        // The buffers are 16-byte aligned because _mm_store_ps needs an aligned address.
        alignas(16) float t[4], s[4];
        _mm_store_ps(t, fastTanh4(x));
        _mm_store_ps(s, fastSigmoid4(x));
        const float in[4] = {v, -v, v * 0.5f, v + 1.0f};
        for (int k = 0; k < 4; ++k)
        {
            ASSERT_EQ(bitsOf(t[k]), bitsOf(fastTanh(in[k]))) << in[k];
            ASSERT_EQ(bitsOf(s[k]), bitsOf(fastSigmoid(in[k]))) << in[k];
        }
        // Oddness is required bit for bit: tanh(-v) must equal the negation of tanh(v), and the
        // absolute error against std::tanh must stay within 2e-7.
        ASSERT_EQ(bitsOf(fastTanh(-v)), bitsOf(-fastTanh(v))) << v;
        ASSERT_LE(std::fabs(fastTanh(v) - std::tanh(v)), 2e-7f) << v;
    }
}

TEST(HalfFloat, ConvertsExactlyAndRoundsToNearestEven)
{
    // Builds a float from raw bits with memcpy, so the table can name exact subnormal and tie
    // patterns.
    const auto f = [](std::uint32_t bits) {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    };
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float in;
        std::uint16_t half;
    };
    // 65504 is the largest finite binary16 value. 65519.988 still rounds down to it, while 65520
    // and above round to infinity (0x7C00). The tie cases check round-half-to-even at both the
    // normal and the subnormal spacing.
    for (const Case& k : {Case {1.0f, 0x3C00}, Case {1.5f, 0x3E00}, Case {-2.0f, 0xC000}, Case {0.1f, 0x2E66},
                          Case {65504.0f, 0x7BFF}, Case {65519.988f, 0x7BFF}, Case {65520.0f, 0x7C00},
                          Case {1.0e6f, 0x7C00}, Case {-inf, 0xFC00}, Case {-0.0f, 0x8000},
                          Case {f(0x00000001), 0x0000} /* smallest float subnormal */,
                          Case {1.00048828125f, 0x3C00} /* 1 + 2^-11: tie, to even (down) */,
                          Case {1.00146484375f, 0x3C02} /* 1 + 3 * 2^-11: tie, to even (up) */,
                          Case {f(0x33000000), 0x0000} /* 2^-25: tie to zero */, Case {f(0x33000001), 0x0001},
                          Case {f(0x33C00000), 0x0002} /* 1.5 * 2^-24 */, Case {f(0x34200000), 0x0002} /* 2.5 * 2^-24 */,
                          Case {6.1005354e-05f, 0x0400} /* 2^-14 - 2^-25 rounds up to the smallest normal */,
                          Case {5.9604645e-8f, 0x0001}, Case {0.0f, 0x0000}})
        EXPECT_EQ(floatToHalf(k.in), k.half) << k.in;
    // A NaN keeps its sign but its payload is replaced by the single quiet pattern. This is why
    // NaNs cannot survive the round trip tested below.
    EXPECT_EQ(floatToHalf(std::numeric_limits<float>::quiet_NaN()), 0x7E00);
    EXPECT_EQ(floatToHalf(-std::numeric_limits<float>::quiet_NaN()), 0xFE00);
    EXPECT_EQ(floatToHalf(f(0x7F800001)), 0x7E00); // a signalling payload is dropped too
    EXPECT_EQ(floatToHalf(f(0xFFFFFFFF)), 0xFE00);

    // Decoding: the exact widening; a NaN keeps its fraction, quiet bit or not.
    struct Decoded
    {
        std::uint16_t half;
        std::uint32_t bits;
    };
    for (const Decoded& k : {Decoded {0x0001, 0x33800000}, Decoded {0x03FF, 0x387FC000}, Decoded {0x0400, 0x38800000},
                             Decoded {0x3C00, 0x3F800000}, Decoded {0x7BFF, 0x477FE000}, Decoded {0x8000, 0x80000000},
                             Decoded {0x7C00, 0x7F800000}, Decoded {0xFC00, 0xFF800000}, Decoded {0x7E00, 0x7FC00000},
                             Decoded {0x7C01, 0x7F802000}})
        EXPECT_EQ(bitsOf(halfToFloat(k.half)), k.bits) << std::hex << k.half;

    // An exhaustive round trip over all 65536 half patterns, including both zeros, the subnormals
    // and both infinities. Half NaNs (exponent all ones, nonzero fraction) are skipped because
    // encoding collapses their payload.
    for (std::uint32_t b = 0; b < 0x10000; ++b)
    {
        const auto half = static_cast<std::uint16_t>(b);
        if ((half & 0x7C00) == 0x7C00 && (half & 0x03FF) != 0)
            continue;
        ASSERT_EQ(floatToHalf(halfToFloat(half)), half) << b;
    }
}

// floatsToHalves must give exactly what floatToHalf gives for each element. The input is 401
// values plus one NaN, a count of 402 that is divisible by neither 4 nor 8.
TEST(HalfFloat, BulkConversionIsTheScalarOne)
{
    std::vector<float> in;
    for (int k = -200; k <= 200; ++k)
        in.push_back(static_cast<float>(k) * 0.37f + 1.0e-6f * static_cast<float>(k));
    in.push_back(std::numeric_limits<float>::quiet_NaN());
    std::vector<std::uint16_t> out(in.size());
    floatsToHalves(in.data(), out.data(), in.size());
    for (std::size_t k = 0; k < in.size(); ++k)
        ASSERT_EQ(out[k], floatToHalf(in[k])) << in[k];
}

} // namespace
