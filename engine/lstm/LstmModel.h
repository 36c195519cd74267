#pragma once
// The fixed-shape LSTM network that the engine runs on one audio channel: one
// or two stacked LSTM layers, a linear head that turns the top layer's hidden
// state into one output per input frame, a first-order DC blocker on the
// output, saving and restoring of the recurrent state, and settling to a
// steady state (in time, or directly through Newton solves of each layer).
//
//   LstmModel<1, 24, 2, IsaTier::Baseline> model;
//   LstmState initial;
//   loadLstmWeights(model, flatWeights, initial);   // length checked by the caller
//   model.restoreState(initial);
//   model.prepare(512, 96000.0);
//   model.settleFastWith(nullptr, 0, 12, 1e-5f, 0.0f);
//   model.process(in, out, n);
//
// Template arguments: In floats per input frame (the audio sample, then In - 1
// conditioning values), Hidden units per layer, Layers (1 or 2), the CPU Tier
// whose kernels run (TierPolicy.h), Skip (add the frame's first value to every
// output, before the DC blocker) and HalfWeights (the kernels read a binary16
// copy of the weights, made at prepare).
//
// Weight shapes: layer1.W (In + Hidden) x 4*Hidden, layer2.W 2*Hidden x
// 4*Hidden (input-major, see LstmLayer.h), head Hidden, headBias 1.
//
// All sizes are compile-time constants. process, restoreState, reset and the
// two switches allocate nothing; saveState and settleWith allocate; the
// steady-state solvers keep their work space on the stack (the full solve's
// Jacobian is 2H x 2H floats, 36 KB at H = 48).

#include "engine/IsaTier.h"
#include "engine/LstmTypes.h"
#include "engine/lstm/DenseSolve.h"
#include "engine/lstm/LayerView.h"
#include "engine/lstm/LstmLayer.h"
#include "engine/lstm/TierPolicy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace keldane_neural::lstm {

/// Stands in for the second layer of a one-layer model.
struct NoLayer
{
};

template <int In, int Hidden, int Layers, IsaTier Tier, bool Skip = false, bool HalfWeights = false>
class LstmModel
{
    static_assert(In >= 1 && Hidden >= 1);
    static_assert(Layers == 1 || Layers == 2, "compiled models have one or two layers");

public:
    using FirstLayer = LstmLayer<In, Hidden, HalfWeights>;
    using UpperLayer = LstmLayer<Hidden, Hidden, HalfWeights>;
    using WeightType = std::conditional_t<HalfWeights, std::uint16_t, float>;

    static constexpr int kInputSize = In;
    static constexpr int kHiddenSize = Hidden;
    static constexpr int kNumLayers = Layers;
    static constexpr IsaTier kTier = Tier;
    static constexpr bool kWithSkip = Skip;
    static constexpr bool kWeightsF16 = HalfWeights;

    // ---- data: open to the weight loader ----------------------------------
    FirstLayer layer1;                                                     ///< fed with the input frame
    [[no_unique_address]] std::conditional_t<Layers == 2, UpperLayer, NoLayer> layer2; ///< fed with layer1.h
    std::array<float, Hidden> head {};                                     ///< output weights over the top h
    float headBias = 0.0f;
    int maxBlock = 0;             ///< largest block promised by prepare; settling works in chunks of it
    double sampleRate = 48000.0;  ///< rate given to prepare
    bool dcBlockEnabled = true;   ///< process runs the DC blocker
    bool preciseMath = false;     ///< library activations instead of the fast ones
    float dcX1 = 0.0f;            ///< DC blocker: previous value in
    float dcY1 = 0.0f;            ///< DC blocker: previous value out
    float dcCoeff = 0.0f;         ///< DC blocker pole; 0 until prepare

    static constexpr int inputSize() noexcept { return In; }
    static constexpr int hiddenSize() noexcept { return Hidden; }
    static constexpr int numLayers() noexcept { return Layers; }

    void setDcBlockEnabled(bool on) noexcept { dcBlockEnabled = on; }
    void setPreciseMath(bool on) noexcept { preciseMath = on; }

    /// Stores the block size and rate, sets the 10 Hz DC-blocker pole and
    /// clears the DC memory; h and c keep their values. Refuses (false, nothing
    /// changed) a block size below 1 or a rate that is not a positive finite
    /// number. Allocates only in HalfWeights models (their binary16 weight
    /// copies, on the first call).
    bool prepare(int maxBlockSize, double rate)
    {
        if (maxBlockSize <= 0 || !(rate > 0.0) || !std::isfinite(rate))
            return false;
        maxBlock = maxBlockSize;
        sampleRate = rate;
        dcCoeff = static_cast<float>(std::exp(-62.83185307179586 / rate));
        dcX1 = 0.0f;
        dcY1 = 0.0f;
        if constexpr (HalfWeights)
        {
            layer1.finalizeWeights();
            if constexpr (Layers == 2)
                layer2.finalizeWeights();
        }
        return true;
    }

    /// Zeroes h and c of every layer and the DC memory; the pole stays.
    void reset() noexcept
    {
        clearRecurrentState();
    }

    /// Runs n frames (n * In floats from `in`) and writes n outputs. Each frame
    /// is read before the output at its index is written, so with In = 1 `in`
    /// and `out` may be one buffer. n <= 0 changes nothing, and neither does a
    /// HalfWeights model before its first prepare (no binary16 copy yet).
    void process(const float* in, float* out, int n) noexcept
    {
        if (n <= 0)
            return;
        if constexpr (HalfWeights)
            if (layer1.halfW.empty())
                return;
        if constexpr (kPipelined)
        {
            if (!preciseMath)
            {
                const LayerView<WeightType> first = viewOf(layer1);
                const LayerView<WeightType> second = viewOf(layer2);
                processRuns(in, out, n, [&](const float* frames, int count, float* tops) noexcept {
                    TierPolicy<Tier>::template twoLayerRun<In, Hidden, WeightType>(first, second, frames, count, tops);
                });
                return;
            }
        }
        processRuns(in, out, n, [this](const float* frames, int count, float* tops) noexcept {
            stepLayers(frames, count, tops);
        });
    }

    /// The recurrent state (layer 1 first) and the DC blocker's memory and pole.
    LstmState saveState() const
    {
        LstmState state;
        state.hiddenSize = Hidden;
        state.numLayers = Layers;
        state.h.reserve(static_cast<std::size_t>(Hidden) * Layers);
        state.c.reserve(static_cast<std::size_t>(Hidden) * Layers);
        state.h.insert(state.h.end(), layer1.h.begin(), layer1.h.end());
        state.c.insert(state.c.end(), layer1.c.begin(), layer1.c.end());
        if constexpr (Layers == 2)
        {
            state.h.insert(state.h.end(), layer2.h.begin(), layer2.h.end());
            state.c.insert(state.c.end(), layer2.c.begin(), layer2.c.end());
        }
        state.dcCoeff = dcCoeff;
        state.dcX1 = dcX1;
        state.dcY1 = dcY1;
        return state;
    }

    /// Copies a state of this shape in; false, with nothing changed, when the
    /// hidden size, the layer count or a vector length differs. Allocates nothing.
    bool restoreState(const LstmState& state) noexcept
    {
        constexpr std::size_t count = static_cast<std::size_t>(Hidden) * Layers;
        if (state.hiddenSize != Hidden || state.numLayers != Layers || state.h.size() != count || state.c.size() != count)
            return false;
        std::copy_n(state.h.begin(), Hidden, layer1.h.begin());
        std::copy_n(state.c.begin(), Hidden, layer1.c.begin());
        if constexpr (Layers == 2)
        {
            std::copy_n(state.h.begin() + Hidden, Hidden, layer2.h.begin());
            std::copy_n(state.c.begin() + Hidden, Hidden, layer2.c.begin());
        }
        dcCoeff = state.dcCoeff;
        dcX1 = state.dcX1;
        dcY1 = state.dcY1;
        return true;
    }

    // ---- settling -----------------------------------------------------------

    /// settleWith with every conditioning value equal to v and the audio input at 0.
    void settle(float v, int n)
    {
        std::array<float, In> values;
        values.fill(v);
        settleWith(values.data(), In - 1, n, 0.0f);
    }

    /// settleFastWith with every conditioning value equal to v and the audio input at 0.
    void settleFast(float v, int maxIter, float tol)
    {
        std::array<float, In> values;
        values.fill(v);
        settleFastWith(values.data(), In - 1, maxIter, tol, 0.0f);
    }

    /// Settling in time: from the zero state, runs n frames of the constant
    /// frame (x, then cond[0..] or 0) through process and drops the outputs.
    /// n < 0 means half a second at the prepared rate. Does nothing before
    /// prepare. Allocates a frame block and an output block for the call.
    void settleWith(const float* cond, int nCond, int n, float x)
    {
        if (maxBlock <= 0)
            return;
        // Counted down in 64 bits, so no frame count overflows it (half a
        // second of an absurd rate is capped well inside the range).
        long long remaining = n >= 0 ? n : static_cast<long long>(std::min(0.5 * sampleRate, 1.0e18));
        clearRecurrentState();
        const std::array<float, In> frame = constantFrame(cond, nCond, x);
        std::vector<float> frames(static_cast<std::size_t>(maxBlock) * In);
        for (std::size_t i = 0; i < frames.size(); ++i)
            frames[i] = frame[i % In];
        std::vector<float> out(static_cast<std::size_t>(maxBlock), 0.0f);
        while (remaining > 0)
        {
            const int chunk = static_cast<int>(std::min<long long>(remaining, maxBlock));
            process(frames.data(), out.data(), chunk);
            remaining -= chunk;
        }
    }

    /// Steady-state settling: solves each layer for the state that one more
    /// cell step under the constant input leaves in place (full Newton solve,
    /// then the reduced one with 4 * maxIter), then primes the DC memory with
    /// the steady output. Falls back to settleWith(cond, nCond, -1, x) when a
    /// layer defeats both solvers. Does nothing before prepare.
    void settleFastWith(const float* cond, int nCond, int maxIter, float tol, float x)
    {
        if (maxBlock <= 0)
            return;
        clearRecurrentState();
        const std::array<float, In> frame = constantFrame(cond, nCond, x);
        if (!solveLayer(layer1, frame.data(), maxIter, tol))
        {
            settleWith(cond, nCond, -1, x);
            return;
        }
        const float* top = layer1.h.data();
        if constexpr (Layers == 2)
        {
            if (!solveLayer(layer2, layer1.h.data(), maxIter, tol))
            {
                settleWith(cond, nCond, -1, x);
                return;
            }
            top = layer2.h.data();
        }
        float y = TierPolicy<Tier>::template headSum<Hidden>(head.data(), headBias, top);
        if constexpr (Skip)
            y = y + x;
        dcX1 = y;
        dcY1 = 0.0f;
    }

    // ---- cell step and steady-state solvers ---------------------------------

    /// Steps every layer over `count` frames (count * In floats), one cell
    /// step at a time, and writes each frame's top h to tops (count * Hidden floats).
    void stepLayers(const float* frames, int count, float* tops) noexcept
    {
        for (int j = 0; j < count; ++j)
        {
            cellForward(layer1, frames + static_cast<std::ptrdiff_t>(j) * In);
            const float* top = layer1.h.data();
            if constexpr (Layers == 2)
            {
                cellForward(layer2, top);
                top = layer2.h.data();
            }
            std::copy_n(top, Hidden, tops + static_cast<std::ptrdiff_t>(j) * Hidden);
        }
    }

    /// One cell step of `layer` on the input vector x, with the activations
    /// that preciseMath selects at this step.
    template <typename Layer>
    void cellForward(Layer& layer, const float* x) noexcept
    {
        if (preciseMath)
            cellForwardImpl<true>(layer, x);
        else
            cellForwardImpl<false>(layer, x);
    }

    template <bool Precise, typename Layer>
    void cellForwardImpl(Layer& layer, const float* x) noexcept
    {
        const LayerView<WeightType> view = viewOf(layer);
        CellKernelsFor<Tier, Hidden>::template cellForward<Layer::kInputSize, Hidden, Precise, WeightType>(
            view.W, view.bias, x, view.h, view.c, view.gates);
    }

    /// The weights the kernels read (the binary16 copy in HalfWeights models)
    /// and the layer's state.
    template <typename Layer>
    static LayerView<WeightType> viewOf(Layer& layer) noexcept
    {
        const WeightType* weights;
        if constexpr (HalfWeights)
            weights = layer.halfW.data();
        else
            weights = layer.W.data();
        return {weights, layer.bias.data(), layer.h.data(), layer.c.data(), layer.gates.data()};
    }

    /// Newton iteration on the joint state z = [h; c] (2H unknowns) from z = 0,
    /// with a forward-difference Jacobian. True with the tested iterate in the
    /// layer's h and c when |step(z) - z| <= tol; false after maxIter
    /// corrections, on a singular system, or when maxIter <= 0 (layer untouched).
    template <typename Layer>
    bool solveLayerFixedPoint(Layer& layer, const float* x, int maxIter, float tol) noexcept
    {
        constexpr int N = 2 * Hidden;
        if (maxIter <= 0)
            return false;
        const float tol2 = tol * tol;
        detail::DenseVector<N> z {}, G {}, F {}, zp {}, Gp {};
        detail::DenseMatrix<N> J {};
        const auto step = [&](const detail::DenseVector<N>& in, detail::DenseVector<N>& out) {
            std::copy_n(in.begin(), Hidden, layer.h.begin());
            std::copy_n(in.begin() + Hidden, Hidden, layer.c.begin());
            cellForward(layer, x);
            std::copy_n(layer.h.begin(), Hidden, out.begin());
            std::copy_n(layer.c.begin(), Hidden, out.begin() + Hidden);
        };
        for (int k = 0; k < maxIter; ++k)
        {
            step(z, G);
            const float r2 = SolverSumsFor<Tier>::template residualSquaredNorm<N>(G.data(), z.data(), F.data());
            if (tol2 >= r2)
            {
                std::copy_n(z.begin(), Hidden, layer.h.begin());
                std::copy_n(z.begin() + Hidden, Hidden, layer.c.begin());
                return true;
            }
            for (int j = 0; j < N; ++j)
            {
                zp = z;
                zp[j] = z[j] + kDifferenceStep;
                step(zp, Gp);
                for (int i = 0; i < N; ++i)
                    J[i][j] = (Gp[i] - G[i]) / kDifferenceStep;
            }
            for (int i = 0; i < N; ++i)
                J[i][i] = J[i][i] + -1.0f;
            if (!detail::solveDense<N>(J, F))
                return false;
            for (int i = 0; i < N; ++i)
                z[i] = z[i] - F[i];
        }
        return false;
    }

    /// Newton iteration on h alone (H unknowns) from h = 0, the cell values
    /// eliminated in closed form, with a backtracking step length (1, 1/2, ...,
    /// 2^-19; the last trial is taken even without a decrease). True with h and
    /// its steady cell values in the layer; false when the reduced map fails
    /// (a forget gate within 1e-6 of 1), maxIter <= 0, a singular system, or
    /// maxIter accepted steps without success.
    template <typename Layer>
    bool solveLayerReduced(Layer& layer, const float* x, int maxIter, float tol) noexcept
    {
        constexpr int N = Hidden;
        using Vec = detail::DenseVector<N>;
        // The reduced map: for a trial h, the cell values cs that one step
        // keeps in place (c = sigma(f) c + a is affine in c), and G(h), the
        // hidden state one step makes from (h, cs).
        const auto reducedMap = [&](const Vec& hIn, Vec& gOut, Vec& csOut) noexcept -> bool {
            Vec a, b;
            std::copy_n(hIn.begin(), N, layer.h.begin());
            std::fill(layer.c.begin(), layer.c.end(), 0.0f);
            cellForward(layer, x);
            std::copy_n(layer.c.begin(), N, a.begin());
            std::copy_n(hIn.begin(), N, layer.h.begin());
            std::fill(layer.c.begin(), layer.c.end(), 1.0f);
            cellForward(layer, x);
            std::copy_n(layer.c.begin(), N, b.begin());
            for (int k = 0; k < N; ++k)
            {
                const float d = (a[k] - b[k]) + 1.0f;
                if (!(d > kEliminationFloor))
                    return false;
                csOut[k] = a[k] / d;
                layer.h[k] = hIn[k];
                layer.c[k] = csOut[k];
            }
            cellForward(layer, x);
            std::copy_n(layer.h.begin(), N, gOut.begin());
            return true;
        };
        const auto squaredResidual = [](const Vec& g, const Vec& hv, Vec& f) noexcept {
            return SolverSumsFor<Tier>::template residualSquaredNorm<N>(g.data(), hv.data(), f.data());
        };

        Vec h {}, G {}, cs {}, F {}, hp {}, Gp {}, cp {}, d {}, ht {}, Gt {}, ct {}, Ft {};
        detail::DenseMatrix<N> J {};
        if (!reducedMap(h, G, cs))
            return false;
        if (maxIter <= 0)
            return false;
        const float tol2 = tol * tol;
        float r2 = squaredResidual(G, h, F);
        for (int k = 0; k < maxIter; ++k)
        {
            if (tol2 >= r2)
            {
                std::copy_n(h.begin(), N, layer.h.begin());
                std::copy_n(cs.begin(), N, layer.c.begin());
                return true;
            }
            for (int j = 0; j < N; ++j)
            {
                hp = h;
                hp[j] = h[j] + kDifferenceStep;
                if (!reducedMap(hp, Gp, cp))
                    return false;
                for (int i = 0; i < N; ++i)
                    J[i][j] = (Gp[i] - G[i]) / kDifferenceStep;
            }
            for (int i = 0; i < N; ++i)
                J[i][i] = J[i][i] + -1.0f;
            d = F;
            if (!detail::solveDense<N>(J, d))
                return false;
            float alpha = 1.0f;
            float rt = 0.0f;
            for (int trial = 0; trial < kBacktrackingTrials; ++trial)
            {
                SolverSumsFor<Tier>::template lineSearchTrial<N>(h.data(), d.data(), alpha, ht.data());
                if (!reducedMap(ht, Gt, ct))
                    return false;
                rt = squaredResidual(Gt, ht, Ft);
                if (r2 > rt)
                    break;
                alpha = alpha * 0.5f;
            }
            h = ht;
            G = Gt;
            cs = ct;
            F = Ft;
            r2 = rt;
        }
        return false;
    }

private:
    /// The tier runs both layers as one pipelined kernel on the fast path,
    /// with the bits of stepLayers (TierPolicy.h, HasTwoLayerRun).
    static constexpr bool kPipelined = Layers == 2 && HasTwoLayerRun<Tier, In, Hidden, WeightType>;

    /// The runs of process: the layers over up to kRun frames at a time
    /// (runLayers(frames, count, tops) keeps each frame's top h), then the head
    /// over those frames, where its sums overlap instead of delaying the next
    /// cell step, then the DC blocker over the block. Every frame of a run is
    /// read before any output of it is written.
    template <typename RunLayers>
    void processRuns(const float* in, float* out, int n, RunLayers&& runLayers) noexcept
    {
        // Longer runs for the pipelined kernel: it overlaps frames within a run only.
        constexpr int kRun = kPipelined ? 32 : 8;
        std::array<float, kRun * Hidden> tops;
        for (int start = 0; start < n; start += kRun)
        {
            const int count = std::min(kRun, n - start);
            runLayers(in + static_cast<std::ptrdiff_t>(start) * In, count, tops.data());
            std::array<float, kRun> ys;
            if constexpr (HasHeadSums<Tier, Hidden>)
                TierPolicy<Tier>::template headSums<Hidden>(head.data(), headBias, tops.data(), count, ys.data());
            else
                for (int j = 0; j < count; ++j)
                    ys[j] = TierPolicy<Tier>::template headSum<Hidden>(head.data(), headBias, tops.data() + j * Hidden);
            for (int j = 0; j < count; ++j)
            {
                float y = ys[j];
                if constexpr (Skip)
                    y = y + in[static_cast<std::ptrdiff_t>(start + j) * In];
                out[start + j] = y;
            }
        }
        if (dcBlockEnabled)
            TierPolicy<Tier>::dcBlock(out, n, dcCoeff, dcX1, dcY1);
    }

    static constexpr float kDifferenceStep = 0.001f;
    static constexpr float kEliminationFloor = 1e-6f;
    static constexpr int kBacktrackingTrials = 20;

    template <typename Layer>
    bool solveLayer(Layer& layer, const float* x, int maxIter, float tol) noexcept
    {
        return solveLayerFixedPoint(layer, x, maxIter, tol) || solveLayerReduced(layer, x, 4 * maxIter, tol);
    }

    /// The settling frame: x, then cond[j - 1] for element j when present, else 0.
    static std::array<float, In> constantFrame(const float* cond, int nCond, float x) noexcept
    {
        std::array<float, In> frame {};
        frame[0] = x;
        for (int j = 1; j < In; ++j)
            frame[j] = (cond != nullptr && j <= nCond) ? cond[j - 1] : 0.0f;
        return frame;
    }

    void clearRecurrentState() noexcept
    {
        layer1.clearState();
        if constexpr (Layers == 2)
            layer2.clearState();
        dcX1 = 0.0f;
        dcY1 = 0.0f;
    }
};

/// Loads a whole model from the flat weight vector: sets the state's shape,
/// empties its vectors, unpacks layer 1 and then layer 2 (appending each
/// layer's initial h and c to the state), then copies the head and its bias.
/// Checks no length: the caller has matched the vector to the shape.
template <int In, int Hidden, int Layers, IsaTier Tier, bool Skip, bool HalfWeights>
void loadLstmWeights(LstmModel<In, Hidden, Layers, Tier, Skip, HalfWeights>& model, const std::vector<float>& weights,
                     LstmState& state)
{
    state.hiddenSize = Hidden;
    state.numLayers = Layers;
    state.h.clear();
    state.c.clear();
    const float* p = loadLstmCell(model.layer1, weights.data(), state.h, state.c);
    if constexpr (Layers == 2)
        p = loadLstmCell(model.layer2, p, state.h, state.c);
    std::copy_n(p, Hidden, model.head.begin());
    model.headBias = p[Hidden];
}

} // namespace keldane_neural::lstm
