// The AVX-512 cell kernels against the scalar fused reference, bit for bit:
// every instance, fast and precise, float and binary16 weights; the fast
// activations' values; the NaN rule of the 16-lane groups and of the units
// left over; the binary16 relation. They need a tier-5 processor and skip
// elsewhere (QEMU has no AVX-512).

#include "FusedReference.h"
#include "LstmTestNetworks.h"

#include "engine/IsaTier.h"
#include "engine/lstm/HalfFloat.h"
#include "engine/lstm/avx512/Avx512Kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace keldane_neural;
using namespace keldane_neural::lstm;
using namespace lstmtest;

#define SKIP_WITHOUT_AVX512()                                                                                           \
    if (!isaTierSupported(IsaTier::Avx512))                                                                             \
    GTEST_SKIP() << "this processor (or emulator) has no AVX-512F/DQ: the tier-5 kernels cannot run here"

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

/// One layer's arrays, filled with exact k / 1024 values.
template <int In, int H>
struct Cell
{
    static constexpr int G = 4 * H;
    std::vector<float> W = std::vector<float>((In + H) * G);
    std::vector<float> bias = std::vector<float>(G);
    std::vector<float> x = std::vector<float>(In);
    std::vector<float> h = std::vector<float>(H);
    std::vector<float> c = std::vector<float>(H);
    std::vector<float> gates = std::vector<float>(G, -7.0f);

    explicit Cell(std::uint64_t seed, int span = 2400 / (In + H))
    {
        SplitMix64 rng(seed);
        for (float& v : W)
            v = rng.value(span);
        for (float& v : bias)
            v = rng.value(2048);
        for (float& v : x)
            v = rng.value(1024);
        for (float& v : h)
            v = rng.value(1024);
        for (float& v : c)
            v = rng.value(4096);
    }
};

template <int In, int H, bool Precise>
void expectKernelMatchesReference(std::uint64_t seed)
{
    SCOPED_TRACE(testing::Message() << "In " << In << " H " << H << " precise " << Precise << " seed " << seed);
    Cell<In, H> a(seed), b(seed);
    // Several steps, each from the state the last one left.
    for (int step = 0; step < 6; ++step)
    {
        kernels::avx512::lstmCellForward<In, H, Precise, float>(a.W.data(), a.bias.data(), a.x.data(), a.h.data(),
                                                                a.c.data(), a.gates.data());
        fusedref::cellForward<In, H, Precise, float>(b.W.data(), b.bias.data(), b.x.data(), b.h.data(), b.c.data(),
                                                     b.gates.data());
        ASSERT_EQ(bitsOf(a.gates), bitsOf(b.gates)) << "step " << step;
        ASSERT_EQ(bitsOf(a.c), bitsOf(b.c)) << "step " << step;
        ASSERT_EQ(bitsOf(a.h), bitsOf(b.h)) << "step " << step;
    }
}

template <int In, int H>
void expectBothVariantsMatch()
{
    for (const std::uint64_t seed : {1u, 2u, 3u})
    {
        expectKernelMatchesReference<In, H, false>(seed);
        expectKernelMatchesReference<In, H, true>(seed);
    }
}

template <int H>
void expectEveryInputWidthMatches()
{
    expectBothVariantsMatch<1, H>();
    expectBothVariantsMatch<2, H>();
    expectBothVariantsMatch<H, H>();
}

TEST(Avx512Kernels, EveryFloatInstanceEqualsTheFusedReference)
{
    SKIP_WITHOUT_AVX512();
    expectEveryInputWidthMatches<8>();
    expectEveryInputWidthMatches<16>();
    expectEveryInputWidthMatches<24>();
    expectEveryInputWidthMatches<32>();
    expectEveryInputWidthMatches<40>();
    expectEveryInputWidthMatches<48>();
}

TEST(Avx512Kernels, GatesAreOneChainInRowOrder)
{
    SKIP_WITHOUT_AVX512();
    // bias 1, x * 2^24, then h * -2^24: 1 + 2^24 rounds to 2^24 first, so 0.
    Cell<1, 16> k(5);
    std::fill(k.W.begin(), k.W.end(), 0.0f);
    k.x[0] = 1.0f;
    k.h[0] = 1.0f;
    const int n = 37;
    k.bias[n] = 1.0f;
    k.W[0 * 64 + n] = 16777216.0f;
    k.W[1 * 64 + n] = -16777216.0f;
    for (const bool precise : {false, true})
    {
        Cell<1, 16> run = k;
        if (precise)
            kernels::avx512::lstmCellForward<1, 16, true, float>(run.W.data(), run.bias.data(), run.x.data(),
                                                                 run.h.data(), run.c.data(), run.gates.data());
        else
            kernels::avx512::lstmCellForward<1, 16, false, float>(run.W.data(), run.bias.data(), run.x.data(),
                                                                  run.h.data(), run.c.data(), run.gates.data());
        EXPECT_EQ(run.gates[n], 0.0f);
        for (int j = 0; j < 64; ++j)
            if (j != n)
                EXPECT_EQ(run.gates[j], k.bias[j]) << j; // a zero column leaves the bias exactly
    }
}

TEST(Avx512Kernels, InputsAreReadBeforeTheStateIsWritten)
{
    SKIP_WITHOUT_AVX512();
    // The second-layer kernel given its own h as input still uses the old h in every row.
    Cell<24, 24> aliased(9), copied(9);
    copied.x = copied.h;
    kernels::avx512::lstmCellForward<24, 24, false, float>(aliased.W.data(), aliased.bias.data(), aliased.h.data(),
                                                           aliased.h.data(), aliased.c.data(), aliased.gates.data());
    kernels::avx512::lstmCellForward<24, 24, false, float>(copied.W.data(), copied.bias.data(), copied.x.data(),
                                                           copied.h.data(), copied.c.data(), copied.gates.data());
    EXPECT_EQ(bitsOf(aliased.h), bitsOf(copied.h));
    EXPECT_EQ(bitsOf(aliased.c), bitsOf(copied.c));
}

/// A 24-unit layer with zero weights whose gates are its biases: unit j gets
/// i = 24 (S = 1 exactly) and g = v[j] with c = 0, so the new c is T(v[j]);
/// with i = -24, f = v[j] and c = 1, the new c is S(v[j]). Units 0-15 run in
/// the 16-lane group, 16-23 in the one-unit form.
std::vector<float> activations(const std::vector<float>& v, bool sigmoid)
{
    Cell<1, 24> k(1);
    std::fill(k.W.begin(), k.W.end(), 0.0f);
    std::fill(k.bias.begin(), k.bias.end(), 0.0f);
    for (int j = 0; j < 24; ++j)
    {
        k.bias[j] = sigmoid ? -24.0f : 24.0f;
        (sigmoid ? k.bias[24 + j] : k.bias[48 + j]) = v[j];
        k.c[j] = sigmoid ? 1.0f : 0.0f;
    }
    kernels::avx512::lstmCellForward<1, 24, false, float>(k.W.data(), k.bias.data(), k.x.data(), k.h.data(),
                                                          k.c.data(), k.gates.data());
    return k.c;
}

TEST(Avx512Kernels, FastActivationValues)
{
    SKIP_WITHOUT_AVX512();
    struct Case
    {
        bool sigmoid;
        float v;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {false, 0.5f, 0x3EEC9A9Eu},  {false, 1.0f, 0x3F42F7D5u},  {false, 2.0f, 0x3F76CA84u},
        {false, 6.0f, 0x3F7FFF31u},  {false, 12.0f, 0x3F800000u}, {false, -12.0f, 0xBF800000u},
        {false, kInf, 0x3F800000u},  {false, -kInf, 0xBF800000u}, {false, 0.0f, 0x00000000u},
        {false, -0.5f, 0xBEEC9A9Eu}, {true, 0.0f, 0x3F000000u},
        {true, 1.0f, 0x3F3B26A8u},   {true, -1.0f, 0x3E89B2B1u},  {true, 12.0f, 0x3F7FFF98u},
        {true, -12.0f, 0x36CF0000u}, {true, 24.0f, 0x3F800000u},  {true, -24.0f, 0x00000000u},
        {true, 1e30f, 0x3F800000u},  {true, -1e30f, 0x00000000u},
    };
    for (const Case& k : cases)
    {
        // The same argument in every unit: group and one-unit forms agree.
        const auto got = activations(std::vector<float>(24, k.v), k.sigmoid);
        for (int j = 0; j < 24; ++j)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got[j]), k.bits)
                << (k.sigmoid ? "S(" : "T(") << k.v << ") unit " << j;
    }
}

TEST(Avx512Kernels, FastTanhStaysNearTanhAndIsOdd)
{
    SKIP_WITHOUT_AVX512();
    std::vector<float> v(24), minus(24);
    double worst = 0.0;
    for (int round = 0; round < 200; ++round)
    {
        for (int j = 0; j < 24; ++j)
        {
            v[j] = -13.0f + 26.0f * static_cast<float>(round * 24 + j) / (200.0f * 24.0f);
            minus[j] = -v[j];
        }
        const auto t = activations(v, false), tm = activations(minus, false);
        for (int j = 0; j < 24; ++j)
        {
            worst = std::max(worst, std::abs(static_cast<double>(t[j]) - std::tanh(static_cast<double>(v[j]))));
            if (v[j] != 0.0f) // c = 0 + T(-0) reads back as +0
                EXPECT_EQ(std::bit_cast<std::uint32_t>(tm[j]), std::bit_cast<std::uint32_t>(-t[j])) << v[j];
        }
    }
    EXPECT_LT(worst, 2e-7);
}

TEST(Avx512Kernels, NaNBecomesMinus12InGroupsAndStaysNaNInTheUnitsLeftOver)
{
    SKIP_WITHOUT_AVX512();
    // A NaN forget-gate bias on unit 0 (group) and unit 16 (left over), the rest finite.
    Cell<1, 24> k(11);
    k.bias[24 + 0] = kNaN;
    k.bias[24 + 16] = kNaN;
    kernels::avx512::lstmCellForward<1, 24, false, float>(k.W.data(), k.bias.data(), k.x.data(), k.h.data(),
                                                          k.c.data(), k.gates.data());
    EXPECT_TRUE(std::isnan(k.gates[24]) && std::isnan(k.gates[40])); // pre-activations as summed
    // Unit 0: S(NaN) = 0, so the new c is the rounded product S(i) * T(g).
    EXPECT_EQ(k.c[0], fusedref::groupSigmoid(k.gates[0]) * fusedref::groupTanh(k.gates[48]));
    EXPECT_FALSE(std::isnan(k.h[0]));
    EXPECT_TRUE(std::isnan(k.c[16]));
    EXPECT_TRUE(std::isnan(k.h[16]));

    // Every unit of H = 8 is left over: a NaN old c gives NaN c and h there,
    // while in a 16-lane group the new h is -S(o).
    Cell<1, 8> eight(12);
    eight.c[3] = kNaN;
    kernels::avx512::lstmCellForward<1, 8, false, float>(eight.W.data(), eight.bias.data(), eight.x.data(),
                                                         eight.h.data(), eight.c.data(), eight.gates.data());
    EXPECT_TRUE(std::isnan(eight.c[3]) && std::isnan(eight.h[3]));
    Cell<1, 16> sixteen(13);
    sixteen.c[3] = kNaN;
    kernels::avx512::lstmCellForward<1, 16, false, float>(sixteen.W.data(), sixteen.bias.data(), sixteen.x.data(),
                                                          sixteen.h.data(), sixteen.c.data(), sixteen.gates.data());
    EXPECT_TRUE(std::isnan(sixteen.c[3]));
    EXPECT_EQ(sixteen.h[3], -fusedref::groupSigmoid(sixteen.gates[48 + 3]));

    // The precise variant propagates NaN in every unit.
    Cell<1, 16> precise(13);
    precise.c[5] = kNaN;
    kernels::avx512::lstmCellForward<1, 16, true, float>(precise.W.data(), precise.bias.data(), precise.x.data(),
                                                         precise.h.data(), precise.c.data(), precise.gates.data());
    EXPECT_TRUE(std::isnan(precise.c[5]) && std::isnan(precise.h[5]));
}

TEST(Avx512Kernels, UnitsLeftOverComputeWhatAGroupUnitComputes)
{
    SKIP_WITHOUT_AVX512();
    // Unit 32 of H = 40 gets unit 0's columns in every row and its old c.
    Cell<2, 40> k(21);
    constexpr int G = 160;
    for (int r = 0; r < 42; ++r)
        for (int q = 0; q < 4; ++q)
            k.W[r * G + q * 40 + 32] = k.W[r * G + q * 40];
    for (int q = 0; q < 4; ++q)
        k.bias[q * 40 + 32] = k.bias[q * 40];
    k.c[32] = k.c[0];
    kernels::avx512::lstmCellForward<2, 40, false, float>(k.W.data(), k.bias.data(), k.x.data(), k.h.data(),
                                                          k.c.data(), k.gates.data());
    EXPECT_EQ(std::bit_cast<std::uint32_t>(k.c[32]), std::bit_cast<std::uint32_t>(k.c[0]));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(k.h[32]), std::bit_cast<std::uint32_t>(k.h[0]));
}

template <int In, int H, bool Precise>
void expectHalfKernelEqualsFloatKernelOnWidenedWeights(std::uint64_t seed, float scale)
{
    SCOPED_TRACE(testing::Message() << "In " << In << " H " << H << " precise " << Precise << " scale " << scale);
    Cell<In, H> f(seed), half(seed);
    std::vector<std::uint16_t> halfW(f.W.size());
    for (std::size_t k = 0; k < f.W.size(); ++k)
    {
        // Arbitrary floats: the float kernel gets their binary16 values.
        halfW[k] = math::floatToHalf(f.W[k] * scale + 1e-3f);
        f.W[k] = math::halfToFloat(halfW[k]);
    }
    for (int step = 0; step < 4; ++step)
    {
        kernels::avx512::lstmCellForward<In, H, Precise, float>(f.W.data(), f.bias.data(), f.x.data(), f.h.data(),
                                                                f.c.data(), f.gates.data());
        kernels::avx512::lstmCellForward<In, H, Precise, std::uint16_t>(
            halfW.data(), half.bias.data(), half.x.data(), half.h.data(), half.c.data(), half.gates.data());
        ASSERT_EQ(bitsOf(f.gates), bitsOf(half.gates));
        ASSERT_EQ(bitsOf(f.c), bitsOf(half.c));
        ASSERT_EQ(bitsOf(f.h), bitsOf(half.h));
    }
}

TEST(Avx512Kernels, Binary16KernelsAreTheFloatKernelsOnTheWidenedWeights)
{
    SKIP_WITHOUT_AVX512();
    for (const float scale : {1.0f, 3.1f})
    {
        expectHalfKernelEqualsFloatKernelOnWidenedWeights<1, 8, false>(31, scale);
        expectHalfKernelEqualsFloatKernelOnWidenedWeights<1, 8, true>(31, scale);
        expectHalfKernelEqualsFloatKernelOnWidenedWeights<8, 8, false>(32, scale);
        expectHalfKernelEqualsFloatKernelOnWidenedWeights<8, 8, true>(32, scale);
        expectHalfKernelEqualsFloatKernelOnWidenedWeights<1, 16, false>(33, scale);
        expectHalfKernelEqualsFloatKernelOnWidenedWeights<1, 16, true>(33, scale);
        expectHalfKernelEqualsFloatKernelOnWidenedWeights<1, 24, false>(34, scale);
        expectHalfKernelEqualsFloatKernelOnWidenedWeights<1, 24, true>(34, scale);
        expectHalfKernelEqualsFloatKernelOnWidenedWeights<2, 48, false>(35, scale);
        expectHalfKernelEqualsFloatKernelOnWidenedWeights<2, 48, true>(35, scale);
    }
}

TEST(Avx512Kernels, Binary16SpecialWeightsWidenExactly)
{
    SKIP_WITHOUT_AVX512();
    // Exactly representable weights (0.5, -1.25, 3, 65504, 2^-24) give the
    // float kernel's bits; an infinite weight makes its column infinite, or
    // NaN where the row's input is 0; a NaN weight makes its column NaN.
    Cell<1, 16> f(41), half(41);
    const float exact[] = {0.5f, -1.25f, 3.0f, 65504.0f, 0x1p-24f};
    for (std::size_t k = 0; k < f.W.size(); ++k)
        f.W[k] = exact[k % 5];
    std::vector<std::uint16_t> halfW(f.W.size());
    for (std::size_t k = 0; k < f.W.size(); ++k)
        halfW[k] = math::floatToHalf(f.W[k]);
    f.x[0] = 0x1p-6f;
    half.x[0] = f.x[0];
    kernels::avx512::lstmCellForward<1, 16, false, float>(f.W.data(), f.bias.data(), f.x.data(), f.h.data(),
                                                          f.c.data(), f.gates.data());
    kernels::avx512::lstmCellForward<1, 16, false, std::uint16_t>(halfW.data(), half.bias.data(), half.x.data(),
                                                                  half.h.data(), half.c.data(), half.gates.data());
    EXPECT_EQ(bitsOf(f.gates), bitsOf(half.gates));
    EXPECT_EQ(bitsOf(f.h), bitsOf(half.h));

    Cell<1, 16> special(42);
    std::vector<std::uint16_t> w(special.W.size(), 0);
    special.x[0] = 0.0f;
    special.h[2] = 0.25f;
    w[0 * 64 + 3] = 0x7C00;        // +inf on the input row, whose value is 0: NaN
    w[(1 + 2) * 64 + 5] = 0x7C00;  // +inf times 0.25: +inf
    w[(1 + 2) * 64 + 6] = 0xFC00;  // -inf
    w[(1 + 2) * 64 + 7] = 0x7D01;  // a NaN with a payload
    kernels::avx512::lstmCellForward<1, 16, false, std::uint16_t>(w.data(), special.bias.data(), special.x.data(),
                                                                  special.h.data(), special.c.data(),
                                                                  special.gates.data());
    EXPECT_TRUE(std::isnan(special.gates[3]));
    EXPECT_EQ(special.gates[5], kInf);
    EXPECT_EQ(special.gates[6], -kInf);
    EXPECT_TRUE(std::isnan(special.gates[7]));
}

TEST(Avx512Kernels, ZeroLayerHalvesTheCellState)
{
    SKIP_WITHOUT_AVX512();
    // Zero weights and biases: S(0) = 0.5 and T(0) = 0 in both variants, so
    // c halves and h = 0.5 * tanh(0.5 * old c); old c = 1 gives 0.23105857.
    for (const bool precise : {false, true})
    {
        Cell<2, 24> k(3);
        std::fill(k.W.begin(), k.W.end(), 0.0f);
        std::fill(k.bias.begin(), k.bias.end(), 0.0f);
        std::fill(k.c.begin(), k.c.end(), 1.0f);
        if (precise)
            kernels::avx512::lstmCellForward<2, 24, true, float>(k.W.data(), k.bias.data(), k.x.data(), k.h.data(),
                                                                 k.c.data(), k.gates.data());
        else
            kernels::avx512::lstmCellForward<2, 24, false, float>(k.W.data(), k.bias.data(), k.x.data(), k.h.data(),
                                                                  k.c.data(), k.gates.data());
        for (int j = 0; j < 24; ++j)
        {
            EXPECT_EQ(k.c[j], 0.5f);
            if (!precise)
                EXPECT_EQ(k.h[j], 0.23105857f) << j;
            else
                EXPECT_EQ(k.h[j], std::tanh(0.5f) * 0.5f) << j;
        }
    }
}

TEST(Avx512Kernels, HeadAndBlockerAreFusedChains)
{
    SKIP_WITHOUT_AVX512();
    std::vector<float> head(24), h(24);
    SplitMix64 rng(7);
    for (int k = 0; k < 24; ++k)
    {
        head[k] = rng.value(3000) / 7.0f;
        h[k] = rng.value(1000) / 3.0f;
    }
    float y = 0.375f;
    for (int k = 0; k < 24; ++k)
        y = std::fma(head[k], h[k], y);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kernels::avx512::headSum<24>(head.data(), 0.375f, h.data())),
              std::bit_cast<std::uint32_t>(y));

    std::vector<float> out(h), expected(h);
    float x1 = 0.1f, y1 = -0.2f, ex1 = x1, ey1 = y1;
    const float R = 0.99934f;
    kernels::avx512::dcBlock(out.data(), 24, R, x1, y1);
    for (float& v : expected)
    {
        const float x = v;
        ey1 = std::fma(R, ey1, x - ex1);
        ex1 = x;
        v = ey1;
    }
    EXPECT_EQ(bitsOf(out), bitsOf(expected));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(y1), std::bit_cast<std::uint32_t>(ey1));
}

} // namespace
