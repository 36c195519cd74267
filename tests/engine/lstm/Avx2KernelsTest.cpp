// The AVX2+FMA kernels against a scalar reference written with std::fma (this
// file is built with -ffp-contract=off, so every other operation rounds by
// itself): the activation bits, every gate sum of every layer shape, the cell
// update, the binary16 members on widened weights, and the fused sums of the
// head, the DC blocker and the solvers. Skipped where the CPU lacks AVX2+FMA.

#include "LstmTestNetworks.h"

#include "engine/IsaTier.h"
#include "engine/lstm/Activations.h"
#include "engine/lstm/HalfFloat.h"
#include "engine/lstm/avx2/Avx2Kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

namespace {

using namespace keldane_neural;
namespace avx2 = keldane_neural::lstm::kernels::avx2;

// Expands to an unbraced if whose body is GTEST_SKIP. Used as a test's first statement, it returns
// from the test when the processor lacks AVX2+FMA.
#define ZR_REQUIRE_AVX2()                                                                                               \
    if (!isaTierSupported(IsaTier::Avx2))                                                                               \
    GTEST_SKIP() << "this processor has no AVX2+FMA"

// Results are compared as raw bits, so a NaN, a -0 or a one-ulp difference all show as mismatches.
std::uint32_t bits(float v)
{
    return std::bit_cast<std::uint32_t>(v);
}

std::vector<std::uint32_t> bits(const std::vector<float>& v)
{
    std::vector<std::uint32_t> out;
    for (float f : v)
        out.push_back(bits(f));
    return out;
}

// ---- scalar reference of the tier's arithmetic --------------------------------

float refTanh(float z)
{
    using namespace math::fastconst;
    // A comparison with NaN is false, so this first step sends a NaN to -clamp and the second
    // leaves it there. A NaN therefore yields -1 from tanh and, through refSigmoid, 0.5·(-1)+0.5 =
    // 0, as the edge table expects.
    float y = z > -clamp ? z : -clamp; // a NaN takes the bound
    y = y < clamp ? y : clamp;
    // The odd polynomial y·p(y²) is evaluated by Horner's rule with one rounding per std::fma.
    // s/sqrt(1+s²) then maps any s into (-1, 1); for example, s = 0 gives 0.
    const float q = y * y;
    float p = c5;
    p = std::fma(p, q, c4);
    p = std::fma(p, q, c3);
    p = std::fma(p, q, c2);
    p = std::fma(p, q, c1);
    p = std::fma(p, q, 1.0f);
    const float s = y * p;
    return s / std::sqrt(std::fma(s, s, 1.0f));
}

float refSigmoid(float z)
{
    // Computes sigmoid(z) as 0.5·tanh(z/2) + 0.5 in a single fma, so it inherits the tanh clamp
    // and its NaN behaviour.
    return std::fma(refTanh(0.5f * z), 0.5f, 0.5f);
}

float refPreciseSigmoid(float z)
{
    // For large positive z, exp(-z) underflows to 0 and the result is exactly 1; for large
    // negative z it overflows to infinity and the result is 0.
    return 1.0f / (std::exp(-z) + 1.0f);
}

// W is (in + hidden) rows by 4·hidden columns, row-major. gates holds the four blocks of hidden
// sums at offsets 0, H, 2H and 3H, which the step reads as input, forget, candidate and output.
struct Layer
{
    int in, hidden;
    std::vector<float> W, bias, x, h, c, gates;
};

/// The reference step: every gate one std::fma chain from the bias, rows in
/// order; the cell update fused, except the precise hidden-8 one (shared).
void referenceStep(Layer& L, bool precise)
{
    // v is x followed by h, and row r of W multiplies v[r]. Each gate column is summed in row
    // order starting from its bias; the kernel must keep this exact order to match.
    const int H = L.hidden, G = 4 * H, R = L.in + H;
    std::vector<float> v(L.x.begin(), L.x.begin() + L.in);
    v.insert(v.end(), L.h.begin(), L.h.end());
    for (int j = 0; j < G; ++j)
    {
        float a = L.bias[j];
        for (int r = 0; r < R; ++r)
            a = std::fma(v[r], L.W[static_cast<std::size_t>(r) * G + j], a);
        L.gates[j] = a;
    }
    // The precise hidden-8 update goes straight through preciseCellUpdate<8> and returns early, so
    // the per-unit loop below runs only for the other cases.
    if (precise && H == 8)
    {
        math::preciseCellUpdate<8>(L.gates.data(), L.h.data(), L.c.data());
        return;
    }
    for (int k = 0; k < H; ++k)
    {
        const auto sig = precise ? refPreciseSigmoid : refSigmoid;
        const float si = sig(L.gates[k]), sf = sig(L.gates[H + k]);
        const float tg = precise ? std::tanh(L.gates[2 * H + k]) : refTanh(L.gates[2 * H + k]);
        const float so = sig(L.gates[3 * H + k]);
        // The new cell value is f·c + (i·g): the product i·g is rounded on its own, then fused
        // into a single fma with f·c.
        L.c[k] = std::fma(sf, L.c[k], si * tg);
        L.h[k] = so * (precise ? std::tanh(L.c[k]) : refTanh(L.c[k]));
    }
}

/// Floats with full mantissas, so that a separate multiply and add, or another
/// order of terms, shows in the last bits.
float uniform(lstmtest::SplitMix64& rng, float scale)
{
    // next() >> 40 keeps 24 random bits (0 to 2^24 − 1). Dividing by 2^23 and subtracting 1 gives
    // [-1, 1); for example, 2^23 maps to 0.
    return scale * (static_cast<float>(rng.next() >> 40) / 8388608.0f - 1.0f);
}

Layer randomLayer(int in, int hidden, std::uint64_t seed)
{
    lstmtest::SplitMix64 rng(seed);
    // gates starts as 4·hidden zeros. The other vectors are filled in a fixed order, so a given
    // seed always rebuilds the same layer.
    Layer L {in, hidden, {}, {}, {}, {}, {}, std::vector<float>(4 * hidden, 0.0f)};
    // Weights are scaled by 3/√(in + hidden); for example, in 1 with hidden 8 gives 1.0 and in 48
    // with hidden 48 gives about 0.31.
    const float scale = 3.0f / std::sqrt(static_cast<float>(in + hidden));
    for (int i = 0; i < (in + hidden) * 4 * hidden; ++i)
        L.W.push_back(uniform(rng, scale));
    for (int i = 0; i < 4 * hidden; ++i)
        L.bias.push_back(uniform(rng, 1.5f));
    for (int i = 0; i < in; ++i)
        L.x.push_back(uniform(rng, 1.0f));
    for (int i = 0; i < hidden; ++i)
        L.h.push_back(uniform(rng, 1.0f));
    for (int i = 0; i < hidden; ++i)
        L.c.push_back(uniform(rng, 3.0f));
    return L;
}

template <int In, int H>
struct Cell
{
    static constexpr int in = In;
    static constexpr int hidden = H;
};

using FloatCells = std::tuple<Cell<1, 8>, Cell<2, 8>, Cell<8, 8>, Cell<1, 16>, Cell<2, 16>, Cell<16, 16>, Cell<1, 24>,
                              Cell<2, 24>, Cell<24, 24>, Cell<1, 32>, Cell<2, 32>, Cell<32, 32>, Cell<1, 40>,
                              Cell<2, 40>, Cell<40, 40>, Cell<1, 48>, Cell<2, 48>, Cell<48, 48>>;

template <class Tuple, class F>
void forEachCell(F&& f)
{
    // Default-constructs the tuple and calls f once per element, in order, through a fold. f
    // receives a value whose decltype yields In and H as constants.
    std::apply([&](auto... cell) { (f(cell), ...); }, Tuple {});
}

// ---- activations ------------------------------------------------------------------

TEST(Avx2Activations, ReferenceBitsAndEdges)
{
    ZR_REQUIRE_AVX2();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        bool sigmoid;
        float z;
        std::uint32_t expected;
    };
    // tanh must reach exactly ±1 from 12 upward, while sigmoid(-12) is still a tiny nonzero value
    // and saturates only by ±24. NaN of either sign gives -1 from tanh and 0 from sigmoid here,
    // whereas the scalar fastTanh passes NaN through.
    const Case cases[] = {
        {false, 0.5f, 0x3EEC9A9E}, {false, 1.0f, 0x3F42F7D5}, {false, 2.0f, 0x3F76CA84}, {false, 6.0f, 0x3F7FFF31},
        {true, 1.0f, 0x3F3B26A8},  {true, -1.0f, 0x3E89B2B1}, {true, 12.0f, 0x3F7FFF98}, {true, -12.0f, 0x36CF0000},
        {false, 0.0f, 0x00000000}, {true, 0.0f, 0x3F000000},  {false, 12.0f, 0x3F800000}, {false, -13.5f, 0xBF800000},
        {false, inf, 0x3F800000},  {false, -inf, 0xBF800000}, {true, 24.0f, 0x3F800000}, {true, -24.0f, 0x00000000},
        {false, nan, 0xBF800000},  {true, nan, 0x00000000},   {false, -nan, 0xBF800000},
    };
    for (const Case& k : cases)
    {
        float in[8], out[8];
        std::fill(in, in + 8, k.z);
        (k.sigmoid ? avx2::fastSigmoid8 : avx2::fastTanh8)(in, out);
        SCOPED_TRACE(testing::Message() << (k.sigmoid ? "sigma(" : "tau(") << k.z << ")");
        for (float v : out)
            EXPECT_EQ(bits(v), k.expected);
    }
}

TEST(Avx2Activations, MatchTheScalarFusedReferenceAndAreOdd)
{
    ZR_REQUIRE_AVX2();
    lstmtest::SplitMix64 rng(99);
    for (int round = 0; round < 4000; ++round)
    {
        float z[8], neg[8], t[8], tn[8], s[8];
        for (int i = 0; i < 8; ++i)
        {
            // The first 2000 rounds stay within ±14. The rest reach ±30, so many lanes lie beyond
            // the clamp.
            z[i] = uniform(rng, round < 2000 ? 14.0f : 30.0f);
            neg[i] = -z[i];
        }
        avx2::fastTanh8(z, t);
        avx2::fastTanh8(neg, tn);
        avx2::fastSigmoid8(z, s);
        for (int i = 0; i < 8; ++i)
        {
            ASSERT_EQ(bits(t[i]), bits(refTanh(z[i]))) << z[i];
            ASSERT_EQ(bits(tn[i]), bits(-t[i])) << z[i];
            ASSERT_EQ(bits(s[i]), bits(refSigmoid(z[i]))) << z[i];
        }
    }
}

// ---- cell kernels ---------------------------------------------------------------------

template <int In, int H, bool Precise, typename T>
void runKernel(const std::vector<T>& W, Layer& L, const float* x)
{
    avx2::lstmCellForward<In, H, Precise, T>(W.data(), L.bias.data(), x, L.h.data(), L.c.data(), L.gates.data());
}

// Three seeds per shape, with a seed formula that differs from shape to shape. The precise gate
// sums must equal the fast ones, because precise mode changes only the activations and the cell
// update.
TEST(Avx2CellKernel, EveryShapeMatchesTheScalarFusedReference)
{
    ZR_REQUIRE_AVX2();
    forEachCell<FloatCells>([](auto cell) {
        constexpr int In = decltype(cell)::in, H = decltype(cell)::hidden;
        SCOPED_TRACE(testing::Message() << "layer (" << In << ", " << H << ")");
        for (int seed = 0; seed < 3; ++seed)
        {
            const Layer start = randomLayer(In, H, 1000u * In + 10u * H + seed);
            Layer fastRef = start, preciseRef = start, fast = start, precise = start;
            referenceStep(fastRef, false);
            referenceStep(preciseRef, true);
            runKernel<In, H, false, float>(start.W, fast, start.x.data());
            runKernel<In, H, true, float>(start.W, precise, start.x.data());
            EXPECT_EQ(bits(fast.gates), bits(fastRef.gates));
            EXPECT_EQ(bits(precise.gates), bits(fast.gates)) << "precise and fast gate sums differ";
            EXPECT_EQ(bits(fast.c), bits(fastRef.c));
            EXPECT_EQ(bits(fast.h), bits(fastRef.h));
            EXPECT_EQ(bits(precise.c), bits(preciseRef.c));
            EXPECT_EQ(bits(precise.h), bits(preciseRef.h));
        }
    });
}

TEST(Avx2CellKernel, InputMayBeTheHiddenStateItOverwrites)
{
    ZR_REQUIRE_AVX2();
    // A second layer fed its own h: x is read in full before h is written.
    forEachCell<std::tuple<Cell<8, 8>, Cell<24, 24>, Cell<48, 48>>>([](auto cell) {
        constexpr int H = decltype(cell)::hidden;
        for (const bool precise : {false, true})
        {
            // Both layers start equal. One gets x as a separate copy of h and the other gets h
            // itself as x, and the results must match exactly.
            Layer copied = randomLayer(H, H, 7u + H), aliased = copied;
            copied.x = copied.h;
            aliased.x = aliased.h;
            if (precise)
            {
                runKernel<H, H, true, float>(copied.W, copied, copied.x.data());
                runKernel<H, H, true, float>(aliased.W, aliased, aliased.h.data());
            }
            else
            {
                runKernel<H, H, false, float>(copied.W, copied, copied.x.data());
                runKernel<H, H, false, float>(aliased.W, aliased, aliased.h.data());
            }
            EXPECT_EQ(bits(aliased.h), bits(copied.h)) << H;
            EXPECT_EQ(bits(aliased.c), bits(copied.c)) << H;
        }
    });
}

// With NaN in x, every gate sum becomes NaN. On the fast path the clamp then gives i = f = o = 0
// and g = -1, so c = 0·c + 0·(-1) = 0 and h = 0·tanh(0) = 0. The zero may be negative, hence the
// fabs.
TEST(Avx2CellKernel, NonFiniteValuesOnTheFastAndPrecisePaths)
{
    ZR_REQUIRE_AVX2();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN in x: fast gives a zero state (sigma = 0, tau = -1 everywhere),
    // precise carries NaN into every unit.
    Layer fast = randomLayer(1, 16, 5), precise = fast;
    fast.x[0] = precise.x[0] = nan;
    runKernel<1, 16, false, float>(fast.W, fast, fast.x.data());
    runKernel<1, 16, true, float>(precise.W, precise, precise.x.data());
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_EQ(std::fabs(fast.c[k]), 0.0f);
        EXPECT_EQ(std::fabs(fast.h[k]), 0.0f);
        EXPECT_TRUE(std::isnan(precise.c[k]) && std::isnan(precise.h[k]));
    }
    // NaN in one cell value (finite x, h): that c stays NaN, its h is -sigma(o).
    Layer cellNan = randomLayer(1, 16, 6);
    // The gate sums do not read c, so they stay finite. The cell becomes f·NaN + i·g = NaN, and
    // the clamped tanh of NaN is -1, so h is minus the output-gate sigmoid. Index 48 + 3 is the
    // output block (3H with H = 16) for unit 3.
    cellNan.c[3] = nan;
    Layer ref = cellNan;
    referenceStep(ref, false);
    runKernel<1, 16, false, float>(cellNan.W, cellNan, cellNan.x.data());
    EXPECT_TRUE(std::isnan(cellNan.c[3]));
    EXPECT_EQ(bits(cellNan.h[3]), bits(-refSigmoid(cellNan.gates[48 + 3])));
    // Every other unit must be untouched by the NaN, so the whole h vector must match the
    // reference step.
    EXPECT_EQ(bits(cellNan.h), bits(ref.h));
}

// Weights are rounded to binary16 and widened back. The binary16 kernel must equal the float
// kernel on the widened copy, with the same gate sums, cell values and hidden values, bit for bit.
template <int In, int H, bool Precise>
void expectHalfMatchesWidenedFloat(std::uint64_t seed)
{
    Layer start = randomLayer(In, H, seed);
    lstmtest::SplitMix64 rng(seed * 3 + 1);
    std::vector<std::uint16_t> half(start.W.size());
    std::vector<float> widened(start.W.size());
    for (std::size_t k = 0; k < half.size(); ++k)
    {
        // Normal values and a share of subnormal ones; never infinite or NaN.
        const float w = (k % 7 == 0) ? uniform(rng, 6e-5f) : uniform(rng, 2.0f);
        half[k] = math::floatToHalf(w);
        widened[k] = math::halfToFloat(half[k]);
    }
    Layer a = start, b = start;
    runKernel<In, H, Precise, std::uint16_t>(half, a, start.x.data());
    runKernel<In, H, Precise, float>(widened, b, start.x.data());
    SCOPED_TRACE(testing::Message() << "binary16 (" << In << ", " << H << ") precise " << Precise);
    EXPECT_EQ(bits(a.gates), bits(b.gates));
    EXPECT_EQ(bits(a.c), bits(b.c));
    EXPECT_EQ(bits(a.h), bits(b.h));
}

TEST(Avx2CellKernel, Binary16MembersEqualTheFloatMembersOnWidenedWeights)
{
    ZR_REQUIRE_AVX2();
    for (const std::uint64_t seed : {11u, 12u})
    {
        expectHalfMatchesWidenedFloat<1, 16, false>(seed);
        expectHalfMatchesWidenedFloat<1, 16, true>(seed);
        expectHalfMatchesWidenedFloat<1, 24, false>(seed);
        expectHalfMatchesWidenedFloat<1, 24, true>(seed);
        expectHalfMatchesWidenedFloat<2, 48, false>(seed);
        expectHalfMatchesWidenedFloat<2, 48, true>(seed);
        expectHalfMatchesWidenedFloat<1, 8, false>(seed);
        expectHalfMatchesWidenedFloat<1, 8, true>(seed);
        expectHalfMatchesWidenedFloat<8, 8, false>(seed);
        expectHalfMatchesWidenedFloat<8, 8, true>(seed);
    }
}

// ---- fused sums outside the cell -------------------------------------------------------

TEST(Avx2FusedSums, HeadDcBlockerNormAndTrialAreSingleFusedChains)
{
    ZR_REQUIRE_AVX2();
    lstmtest::SplitMix64 rng(2024);
    std::vector<float> a(96), b(96), r(96), t(96);
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        a[i] = uniform(rng, 1.0f);
        b[i] = uniform(rng, 1.0f);
    }
    const float bias = 0.3183099f;
    // The expected head is a single fma chain that starts from the bias and takes the 24 products
    // in order.
    float head = std::fma(a[0], b[0], bias);
    for (int k = 1; k < 24; ++k)
        head = std::fma(a[k], b[k], head);
    EXPECT_EQ(bits(avx2::headSum<24>(a.data(), bias, b.data())), bits(head));

    float norm = 0.0f;
    // The difference is rounded first and then squared-and-added in one fma per element. r must
    // receive the differences themselves.
    for (int k = 0; k < 96; ++k)
        norm = std::fma(a[k] - b[k], a[k] - b[k], norm);
    EXPECT_EQ(bits(avx2::residualSquaredNorm<96>(a.data(), b.data(), r.data())), bits(norm));
    EXPECT_EQ(r[5], a[5] - b[5]);

    // The trial point is a − 0.375·b, computed per element as fma(-0.375, b, a).
    avx2::lineSearchTrial<48>(a.data(), b.data(), 0.125f * 3.0f, t.data());
    for (int k = 0; k < 48; ++k)
        ASSERT_EQ(bits(t[k]), bits(std::fma(-0.375f, b[k], a[k])));

    std::vector<float> out(a.begin(), a.begin() + 13);
    // The blocker computes y = R·y1 + (x − x1), with the difference rounded first. x1 and y1 are
    // passed by reference and must end up holding the last input and output, so the next block
    // continues from them. Thirteen samples are used, a count that is not a multiple of 8.
    float x1 = 0.25f, y1 = -0.125f, ex1 = x1, ey1 = y1;
    const float R = 0.99869186f;
    avx2::dcBlock(out.data(), 13, R, x1, y1);
    for (int i = 0; i < 13; ++i)
    {
        const float y = std::fma(R, ey1, a[i] - ex1);
        ASSERT_EQ(bits(out[i]), bits(y));
        ex1 = a[i];
        ey1 = y;
    }
    EXPECT_EQ(x1, ex1);
    EXPECT_EQ(y1, ey1);
}

} // namespace
