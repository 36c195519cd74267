// The AVX tier: its fast activations, its kernels against scalar and double
// references, and its flagged shapes (binary16 weights, the in-model skip).
// Whole models against the portable ones and the Pade reference run in the
// compiled-shape suite.
// Every test skips on a processor without AVX.

#include "LstmTestNetworks.h"
#include "PadeReference.h"
#include "TierSupport.h"

#include "engine/lstm/PortableModels.h"
#include "engine/lstm/avx/AvxModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace {

using namespace keldane_neural;
using namespace keldane_neural::lstm;
using namespace lstmtest;

class AvxTier : public ::testing::Test
{
protected:
    // SetUp runs before each test body, and a GTEST_SKIP here marks the test skipped so its body
    // never calls the AVX kernels.
    void SetUp() override
    {
        if (!isaTierSupported(IsaTier::Avx))
            GTEST_SKIP() << "this processor has no AVX";
    }
};

// ---- scalar references of the fast path -----------------------------------

float tanhLane(float v)
{
    // All eight lanes get the same input and only lane 0 is returned, so the 8-wide kernel can be
    // checked like a scalar function.
    float in[8], out[8];
    std::fill(in, in + 8, v);
    kernels::avx::fastTanh8(in, out);
    return out[0];
}

// Same broadcast-and-take-lane-0 scheme as tanhLane, applied to the sigmoid kernel.
float sigmoidLane(float v)
{
    float in[8], out[8];
    std::fill(in, in + 8, v);
    kernels::avx::fastSigmoid8(in, out);
    return out[0];
}

// Results are compared as bit patterns rather than within a tolerance, so any change in the
// kernels' operation order or constants fails here.
TEST_F(AvxTier, ActivationValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        bool tanh;
        float in;
        float out;
    };
    // The flag selects tanh or sigmoid. Saturating inputs share one expected bound: 4.97, 100 and
    // +inf all expect the same tanh value, and NaN is pinned to the negative tanh bound and to the
    // low sigmoid value.
    for (const Case& k : {Case {true, 0.5f, 0.462117165f}, Case {true, 1.0f, 0.761594176f},
                          Case {false, 1.0f, 0.731058598f}, Case {false, 2.0f, 0.880797088f},
                          Case {true, 4.97f, 0.999999404f}, Case {true, -4.97f, -0.999999404f},
                          Case {true, inf, 0.999999404f}, Case {true, -inf, -0.999999404f},
                          Case {true, 100.0f, 0.999999404f}, Case {true, nan, -0.999999404f},
                          Case {true, 0.0f, 0.0f}, Case {false, 0.0f, 0.5f}, Case {false, 10.0f, 0.999999702f},
                          Case {false, -10.0f, 2.98023224e-07f}, Case {false, nan, 2.98023224e-07f}})
    {
        const float got = k.tanh ? tanhLane(k.in) : sigmoidLane(k.in);
        EXPECT_EQ(bitsOf(got), bitsOf(k.out)) << (k.tanh ? "T(" : "S(") << k.in << ") = " << got;
    }
    // The zero case above only proves +0 maps to +0; this checks that -0 keeps its sign.
    EXPECT_TRUE(std::signbit(tanhLane(-0.0f)));

    // Every lane runs the scalar sequence; the evaluation is odd and inside (-1, 1).
    float in[8], out[8];
    // 2000 steps of 8 lanes give 16000 distinct inputs from -6 up to -6 + 0.00075 * 15999 =
    // 5.99925. A different value in each lane exposes any mixing of lanes.
    for (int step = 0; step < 2000; ++step)
    {
        for (int l = 0; l < 8; ++l)
            in[l] = -6.0f + 0.00075f * static_cast<float>(step * 8 + l);
        kernels::avx::fastTanh8(in, out);
        for (int l = 0; l < 8; ++l)
        {
            // Bit equality with the scalar Pade reference shows each lane runs exactly the scalar
            // sequence of operations.
            ASSERT_EQ(bitsOf(out[l]), bitsOf(pade::tanh(in[l]))) << in[l];
            // Oddness is checked bit for bit: the kernel on -x must give exactly the negation of
            // its result on x.
            ASSERT_EQ(bitsOf(tanhLane(-in[l])), bitsOf(-out[l])) << in[l];
            ASSERT_LT(std::fabs(out[l]), 1.0f);
        }
        kernels::avx::fastSigmoid8(in, out);
        for (int l = 0; l < 8; ++l)
            ASSERT_EQ(bitsOf(out[l]), bitsOf(pade::sigmoid(in[l]))) << in[l];
    }
}

// ---- one cell step ----------------------------------------------------------

/// The arrays of one step, each at an offset of one float from an aligned
/// start (the kernels must not need more than float alignment).
template <int In, int H>
struct StepArrays
{
    // Four gate blocks of H units each; checkStep reads them in the order i, f, g, o.
    static constexpr int G = 4 * H;
    // Each array is followed by one spare float, and a leading float offsets W from the vector's
    // start. For In = 1, H = 8: G = 32, W takes 288, and the total is 375.
    std::vector<float> store = std::vector<float>(1 + (In + H) * G + 1 + G + 1 + In + 1 + H + 1 + H + 1 + G, 0.0f);
    float* W = store.data() + 1;
    float* bias = W + (In + H) * G + 1;
    float* x = bias + G + 1;
    float* h = x + In + 1;
    float* c = h + H + 1;
    float* gates = c + H + 1;

    // The same seed always gives the same contents, which checkStep relies on for its two
    // independent copies. The weight argument falls as In + H grows: 150 for (8, 8), 25 for (48,
    // 48), never below 4.
    explicit StepArrays(std::uint64_t seed)
    {
        SplitMix64 rng(seed);
        const int span = std::max(4, 2400 / (In + H));
        for (int k = 0; k < (In + H) * G; ++k)
            W[k] = rng.value(span);
        for (int k = 0; k < G; ++k)
            bias[k] = rng.value(600);
        for (int k = 0; k < In; ++k)
            x[k] = rng.value(900);
        for (int k = 0; k < H; ++k)
        {
            h[k] = rng.value(900);
            c[k] = rng.value(1500);
        }
    }
};

/// The gate sums in the plain left-to-right order: bias, x rows, h rows.
template <int In, int H>
std::vector<float> scalarGates(const StepArrays<In, H>& a)
{
    // W is row-major with G columns. Row r < In multiplies x[r], row In + j multiplies h[j], and
    // column k is one gate unit. Summing strictly in this order is what lets the test demand bit
    // equality with the kernel's gate buffer.
    constexpr int G = 4 * H;
    std::vector<float> g(G);
    for (int k = 0; k < G; ++k)
    {
        float sum = a.bias[k];
        for (int r = 0; r < In; ++r)
            sum = sum + a.x[r] * a.W[r * G + k];
        for (int j = 0; j < H; ++j)
            sum = sum + a.h[j] * a.W[(In + j) * G + k];
        g[k] = sum;
    }
    return g;
}

// Each (In, H) gets its own seed, e.g. 7919 * 8 + 1 = 63353 for (1, 8). Fast mode must match the
// Pade composition bit for bit and the exact functions within a bound; precise mode must match the
// baseline kernel bit for bit.
template <int In, int H>
void checkStep()
{
    SCOPED_TRACE(testing::Message() << "layer (" << In << ", " << H << ")");
    const std::uint64_t seed = 7919ull * H + In;
    for (const bool precise : {false, true})
    {
        SCOPED_TRACE(precise ? "precise" : "fast");
        StepArrays<In, H> a(seed), portable(seed);
        const auto gates = scalarGates(a);
        // The kernel overwrites a.h and a.c in place, so the pre-step state is copied here for the
        // fast-mode references.
        std::vector<float> h(a.h, a.h + H), c(a.c, a.c + H);
        if (precise)
        {
            // In precise mode both kernels receive the same data, so the AVX kernel must reproduce
            // the portable kernel's h and c exactly.
            kernels::avx::lstmCellForward<In, H, true>(a.W, a.bias, a.x, a.h, a.c, a.gates);
            kernels::baseline::lstmCellForward<In, H, true, float>(portable.W, portable.bias, portable.x, portable.h,
                                                                   portable.c, portable.gates);
            EXPECT_EQ(bitsOf(std::vector<float>(a.h, a.h + H)), bitsOf(std::vector<float>(portable.h, portable.h + H)));
            EXPECT_EQ(bitsOf(std::vector<float>(a.c, a.c + H)), bitsOf(std::vector<float>(portable.c, portable.c + H)));
        }
        else
        {
            kernels::avx::lstmCellForward<In, H, false>(a.W, a.bias, a.x, a.h, a.c, a.gates);
            double worstH = 0.0, worstC = 0.0;
            for (int u = 0; u < H; ++u)
            {
                // The same operations, lane by lane.
                const float i = pade::sigmoid(gates[u]), f = pade::sigmoid(gates[H + u]);
                const float g = pade::tanh(gates[2 * H + u]), o = pade::sigmoid(gates[3 * H + u]);
                // Cell update c' = f * c + i * g, then h' = o * tanh(c'), with the gates taken
                // from the four H-wide blocks.
                const float cn = f * c[u] + i * g;
                ASSERT_EQ(bitsOf(a.c[u]), bitsOf(cn)) << "unit " << u;
                ASSERT_EQ(bitsOf(a.h[u]), bitsOf(o * pade::tanh(cn))) << "unit " << u;
                // Against the exact functions in double precision.
                const auto sig = [](double v) { return 1.0 / (1.0 + std::exp(-v)); };
                const double cd = sig(gates[H + u]) * c[u] + sig(gates[u]) * std::tanh(double(gates[2 * H + u]));
                const double hd = sig(gates[3 * H + u]) * std::tanh(cd);
                worstC = std::max(worstC, std::fabs(cd - a.c[u]));
                worstH = std::max(worstH, std::fabs(hd - a.h[u]));
            }
            // The Pade tanh is within 9.6e-5 of tanh, the sigmoid within half that.
            EXPECT_LT(worstC, 3e-4);
            EXPECT_LT(worstH, 3e-4);
        }
        // In both modes the gate buffer left by the kernel must hold the raw pre-activation sums
        // in the scalar order.
        EXPECT_EQ(bitsOf(std::vector<float>(a.gates, a.gates + 4 * H)), bitsOf(gates));
    }
}

// Input widths 1, 2 and H cover the narrowest inputs and the case where x is as wide as h, e.g.
// (8, 8) for H = 8.
template <int H>
void checkStepsOfHidden()
{
    checkStep<1, H>();
    checkStep<2, H>();
    checkStep<H, H>();
}

// Six hidden sizes, all multiples of 8, times three input widths and two modes make 36 kernel
// runs.
TEST_F(AvxTier, CellStepsMatchTheScalarAndDoubleReferences)
{
    checkStepsOfHidden<8>();
    checkStepsOfHidden<16>();
    checkStepsOfHidden<24>();
    checkStepsOfHidden<32>();
    checkStepsOfHidden<40>();
    checkStepsOfHidden<48>();
}

TEST_F(AvxTier, InputMayBeTheHiddenStateAndNaNStaysInItsUnit)
{
    // x overlapping h (a second layer fed its own state): x is copied first.
    StepArrays<16, 16> a(5), b(5);
    // a and b start identical with x equal to h. a then passes h itself as x, and b passes a
    // separate copy; equal results show that aliasing x with h changes nothing.
    std::copy(a.h, a.h + 16, a.x);
    std::copy(b.h, b.h + 16, b.x);
    kernels::avx::lstmCellForward<16, 16, false>(a.W, a.bias, a.h, a.h, a.c, a.gates);
    kernels::avx::lstmCellForward<16, 16, false>(b.W, b.bias, b.x, b.h, b.c, b.gates);
    EXPECT_EQ(bitsOf(std::vector<float>(a.h, a.h + 16)), bitsOf(std::vector<float>(b.h, b.h + 16)));

    // A NaN cell value: that unit's c is NaN, its h finite, the others untouched.
    StepArrays<1, 8> n(9), clean(9);
    // Only unit 3 of the cell state is poisoned; the clean copy from the same seed gives the
    // expected values for the other units.
    n.c[3] = std::numeric_limits<float>::quiet_NaN();
    kernels::avx::lstmCellForward<1, 8, false>(n.W, n.bias, n.x, n.h, n.c, n.gates);
    kernels::avx::lstmCellForward<1, 8, false>(clean.W, clean.bias, clean.x, clean.h, clean.c, clean.gates);
    for (int u = 0; u < 8; ++u)
    {
        if (u == 3)
        {
            EXPECT_TRUE(std::isnan(n.c[u]));
            // With H = 8 the output gate of unit u sits at gates[24 + u]. The constant is the
            // value the activation table above expects for tanh of NaN.
            EXPECT_EQ(n.h[u], pade::sigmoid(n.gates[24 + u]) * -0.999999404f);
            continue;
        }
        EXPECT_EQ(bitsOf(n.c[u]), bitsOf(clean.c[u]));
        EXPECT_EQ(bitsOf(n.h[u]), bitsOf(clean.h[u]));
    }
}

// ---- flagged shapes ---------------------------------------------------------

template <class Model>
void loadWeights(Model& model, bool widen)
{
    // Loads the deterministic test weights and their initial state. With widen set, each weight is
    // rounded through binary16 and back, so a float model holds exactly the values a half-weight
    // model can represent.
    LstmState initial;
    loadLstmWeights(model, makeWeights(Model::kInputSize, Model::kHiddenSize, Model::kNumLayers), initial);
    model.restoreState(initial);
    if (!widen)
        return;
    for (float& v : model.layer1.W)
        v = math::halfToFloat(math::floatToHalf(v));
    // The second layer exists only in two-layer models, hence the compile-time branch.
    if constexpr (Model::kNumLayers == 2)
        for (float& v : model.layer2.W)
            v = math::halfToFloat(math::floatToHalf(v));
}

template <class A, class B>
void expectSameRun(A& a, B& b, int frames)
{
    // Both models get the same generated inputs. Outputs and the saved h and c must agree bit for
    // bit after the run.
    const auto in = makeInputs(A::kInputSize, A::kHiddenSize, A::kNumLayers, frames);
    std::vector<float> x(frames), y(frames);
    a.process(in.data(), x.data(), frames);
    b.process(in.data(), y.data(), frames);
    EXPECT_EQ(bitsOf(x), bitsOf(y));
    EXPECT_EQ(bitsOf(a.saveState().h), bitsOf(b.saveState().h));
    EXPECT_EQ(bitsOf(a.saveState().c), bitsOf(b.saveState().c));
}

/// A half-weight AVX model equals the portable float model (same Skip) on the
/// widened weights, in both modes, processing and settling: its kernels are
/// the portable ones reading binary16.
template <int In, int H, int L, bool Skip>
void checkHalfWeightShape()
{
    // The half model gets the unrounded weights and the float model the rounded ones, so equality
    // shows the half model's stored weights round the same way.
    SCOPED_TRACE(testing::Message() << "(" << In << ", " << H << ", " << L << ") skip " << Skip);
    for (const bool precise : {false, true})
    {
        SCOPED_TRACE(precise ? "precise" : "fast");
        LstmModel<In, H, L, IsaTier::Avx, Skip, true> half;
        LstmModel<In, H, L, IsaTier::Baseline, Skip, false> widened;
        loadWeights(half, false);
        loadWeights(widened, true);
        ASSERT_TRUE(half.prepare(16, 48000.0));
        ASSERT_TRUE(widened.prepare(16, 48000.0));
        half.setPreciseMath(precise);
        widened.setPreciseMath(precise);
        expectSameRun(half, widened, 24);

        // Identical settle arguments on both models; the resulting states and the blocker's dcX1
        // must then match.
        const float cond = 0.25f;
        half.settleFastWith(&cond, 1, 12, 1e-5f, 0.125f);
        widened.settleFastWith(&cond, 1, 12, 1e-5f, 0.125f);
        EXPECT_EQ(bitsOf(half.saveState().h), bitsOf(widened.saveState().h));
        EXPECT_EQ(bitsOf(half.saveState().c), bitsOf(widened.saveState().c));
        EXPECT_EQ(bitsOf(half.dcX1), bitsOf(widened.dcX1));
    }
}

// Covers one-layer shapes of several widths, the skip shape with two input channels, and a
// two-layer shape.
TEST_F(AvxTier, HalfWeightShapesEqualFloatModelsOnTheWidenedWeights)
{
    checkHalfWeightShape<1, 16, 1, false>();
    checkHalfWeightShape<1, 24, 1, false>();
    checkHalfWeightShape<2, 48, 1, true>();
    checkHalfWeightShape<1, 8, 2, false>();
}

TEST_F(AvxTier, SkipShapeAddsTheSampleBeforeTheBlockerAndSolvesLikeTheRegularShape)
{
    AvxModel<2, 48, 1, true, false> skip;
    AvxModel<2, 48, 1> regular;
    loadWeights(skip, false);
    loadWeights(regular, false);
    for (const bool dc : {false, true})
    {
        SCOPED_TRACE(dc ? "blocker on" : "blocker off");
        skip.prepare(16, 48000.0);
        regular.prepare(16, 48000.0);
        skip.setDcBlockEnabled(dc);
        regular.setDcBlockEnabled(dc);
        const auto in = makeInputs(2, 48, 1, 16);
        std::vector<float> y(16), r(16);
        skip.process(in.data(), y.data(), 16);
        // The regular model always runs with its blocker off. The skip sum is then rebuilt by
        // hand: in[2 * i] is the audio sample of each two-channel frame.
        regular.setDcBlockEnabled(false);
        regular.process(in.data(), r.data(), 16);
        for (int i = 0; i < 16; ++i)
            r[i] = r[i] + in[2 * i];
        if (dc) // the blocker then filters the sum
        {
            float x1 = 0.0f, y1 = 0.0f;
            // The baseline blocker filters the rebuilt sum from zero history with the regular
            // model's coefficient.
            TierPolicy<IsaTier::Baseline>::dcBlock(r.data(), 16, regular.dcCoeff, x1, y1);
        }
        EXPECT_EQ(bitsOf(y), bitsOf(r));
    }

    // Both solvers: same results and states on identical layers, either mode.
    const float frame[2] = {0.125f, 0.25f};
    for (const bool precise : {false, true})
    {
        skip.setPreciseMath(precise);
        regular.setPreciseMath(precise);
        skip.reset();
        regular.reset();
        // Each solver starts from a reset state on both models and must return the same value and
        // leave identical layer states.
        EXPECT_EQ(skip.solveLayerFixedPoint(skip.layer1, frame, 12, 1e-5f),
                  regular.solveLayerFixedPoint(regular.layer1, frame, 12, 1e-5f));
        EXPECT_EQ(bitsOf(skip.layer1.h), bitsOf(regular.layer1.h));
        EXPECT_EQ(bitsOf(skip.layer1.c), bitsOf(regular.layer1.c));
        skip.reset();
        regular.reset();
        EXPECT_EQ(skip.solveLayerReduced(skip.layer1, frame, 48, 1e-5f),
                  regular.solveLayerReduced(regular.layer1, frame, 48, 1e-5f));
        EXPECT_EQ(bitsOf(skip.layer1.h), bitsOf(regular.layer1.h));
        EXPECT_EQ(bitsOf(skip.layer1.c), bitsOf(regular.layer1.c));
    }

    // The steady output primes the blocker with the input level added.
    skip.settleFastWith(&frame[1], 1, 12, 1e-5f, 0.5f);
    regular.settleFastWith(&frame[1], 1, 12, 1e-5f, 0.5f);
    // Settled at audio level 0.5, the skip model's blocker input must exceed the regular one by
    // exactly 0.5, while its output history stays 0.
    EXPECT_EQ(skip.dcX1, regular.dcX1 + 0.5f);
    EXPECT_EQ(skip.dcY1, 0.0f);
}

} // namespace
