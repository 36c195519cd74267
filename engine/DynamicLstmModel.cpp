/*
 * Runs a stack of LSTM layers whose sizes are set at construction, one frame at a time, then a
 * linear head over the last layer's h, an optional skip of the frame's first value and a one-pole
 * DC blocker over the whole block. Each layer stores its weights column-major, with all 4H gate
 * rows for one input column side by side; loadLstmWeights transposes the flat row-major layout
 * into that form and returns h0 and c0 through its state argument. saveState and restoreState move
 * h, c and the blocker history. preciseMath picks, on every cell call, library tanh and exp or the
 * polynomial activations.
 */
#include "engine/DynamicLstmModel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace keldane_neural::lstm {

namespace {

// The fast activations: a clamped odd polynomial for sinh, normalised.
constexpr float kA1 = 0.16666716f;
constexpr float kA2 = 0.0083322385f;
constexpr float kA3 = 1.9902733e-4f;
constexpr float kA4 = 2.6366135e-6f;
constexpr float kA5 = 3.3376555e-8f;

// Evaluates an odd polynomial approximation s of sinh(t) and returns s / sqrt(s² + 1), which is
// tanh because cosh = sqrt(sinh² + 1); beyond ±12, tanh already rounds to ±1 in float, so the
// clamp costs no accuracy and keeps s·s from overflowing.
inline float fastTanh(float v) noexcept
{
    // Written so that a NaN passes through the clamp unchanged.
    const float t = v < -12.0f ? -12.0f : (v > 12.0f ? 12.0f : v);
    const float q = t * t;
    float p = q * kA5 + kA4;
    p = p * q + kA3;
    p = p * q + kA2;
    p = p * q + kA1;
    p = p * q + 1.0f;
    const float s = p * t;
    return s / std::sqrt(s * s + 1.0f);
}

inline float fastSigmoid(float v) noexcept
{
    // Uses sigmoid(v) = (tanh(v/2) + 1) / 2, so the fast sigmoid inherits fastTanh's accuracy and
    // its clamp.
    return (fastTanh(0.5f * v) + 1.0f) * 0.5f;
}

inline float preciseTanh(float v) noexcept
{
    return std::tanh(v);
}

inline float preciseSigmoid(float v) noexcept
{
    return 1.0f / (std::exp(-v) + 1.0f);
}

} // namespace

float dcBlockerCoefficient(double sampleRate) noexcept
{
    // Pole of the DC blocker in process; at 96 kHz it is exp(−62.83/96000) ≈ 0.99935.
    return static_cast<float>(std::exp(-62.83185307179586 / sampleRate));
}

// W holds (in + units) columns of 4·units rows; the 64-bit product keeps the size from overflowing
// int before the size_t cast.
DynamicLstmModel::Layer::Layer(int in, int units)
    : inputSize(in),
      hiddenSize(units),
      columns(in + units),
      rows(4 * units),
      W(static_cast<std::size_t>(static_cast<std::int64_t>(in + units) * static_cast<std::int64_t>(4 * units)), 0.0f),
      bias(static_cast<std::size_t>(4 * units), 0.0f),
      h(static_cast<std::size_t>(units), 0.0f),
      c(static_cast<std::size_t>(units), 0.0f),
      gates(static_cast<std::size_t>(4 * units), 0.0f),
      concat(static_cast<std::size_t>(in + units), 0.0f)
{
}

void DynamicLstmModel::Layer::reset() noexcept
{
    std::fill(h.begin(), h.end(), 0.0f);
    std::fill(c.begin(), c.end(), 0.0f);
}

// The first layer reads the model's input frame; every later layer reads the previous layer's h,
// so its input width is units.
DynamicLstmModel::DynamicLstmModel(int in, int units, int numLayers, bool withSkip)
    : head(static_cast<std::size_t>(units), 0.0f), inputSize(in), hiddenSize(units), skip(withSkip)
{
    layers.reserve(static_cast<std::size_t>(numLayers));
    for (int l = 0; l < numLayers; ++l)
        layers.emplace_back(l == 0 ? in : units, units);
}

void DynamicLstmModel::prepare(int newMaxBlock, double newSampleRate) noexcept
{
    // Clears the blocker history but not h and c, so calling prepare again keeps the network's
    // recurrent state.
    maxBlock = newMaxBlock;
    sampleRate = newSampleRate;
    dcCoeff = dcBlockerCoefficient(newSampleRate);
    dcX1 = 0.0f;
    dcY1 = 0.0f;
}

void DynamicLstmModel::reset() noexcept
{
    for (Layer& layer : layers)
        layer.reset();
    dcX1 = 0.0f;
    dcY1 = 0.0f;
}

template <bool Precise>
void DynamicLstmModel::cellForwardImpl(Layer& layer, const float* x) noexcept
{
    const std::size_t in = static_cast<std::size_t>(layer.inputSize);
    const std::size_t units = static_cast<std::size_t>(layer.hiddenSize);
    const std::size_t rows = static_cast<std::size_t>(layer.rows);
    const std::size_t columns = static_cast<std::size_t>(layer.columns);

    // concat holds [x, previous h]; h must be copied here because the unit loop below overwrites
    // it in place.
    float* __restrict concat = layer.concat.data();
    float* __restrict h = layer.h.data();
    float* __restrict c = layer.c.data();
    float* __restrict gates = layer.gates.data();
    std::copy(x, x + in, concat);
    std::copy(h, h + units, concat + in);
    std::copy(layer.bias.begin(), layer.bias.end(), gates);

    // One input column at a time over all 4H gate rows: each row's sum keeps
    // its column order, and the rows are independent, so the loop vectorises.
    const float* __restrict W = layer.W.data();
    for (std::size_t k = 0; k < columns; ++k)
    {
        const float v = concat[k];
        const float* __restrict column = W + k * rows;
        for (std::size_t r = 0; r < rows; ++r)
            gates[r] = gates[r] + column[r] * v;
    }

    // Gate blocks are laid out i, f, g, o, each `units` long: with units = 16, unit 3's forget
    // input is gates[19].
    for (std::size_t u = 0; u < units; ++u)
    {
        const float zi = gates[u];
        const float zf = gates[units + u];
        const float zg = gates[2 * units + u];
        const float zo = gates[3 * units + u];
        float i, f, g, o;
        if constexpr (Precise)
        {
            i = preciseSigmoid(zi);
            f = preciseSigmoid(zf);
            g = preciseTanh(zg);
            o = preciseSigmoid(zo);
        }
        else
        {
            i = fastSigmoid(zi);
            f = fastSigmoid(zf);
            g = fastTanh(zg);
            o = fastSigmoid(zo);
        }
        // c = f·c + i·g and h = tanh(c)·o; this h feeds the next layer now and, through concat,
        // this layer's next frame.
        const float cNew = (f * c[u]) + (g * i);
        c[u] = cNew;
        h[u] = (Precise ? preciseTanh(cNew) : fastTanh(cNew)) * o;
    }
}

template void DynamicLstmModel::cellForwardImpl<true>(Layer&, const float*) noexcept;
template void DynamicLstmModel::cellForwardImpl<false>(Layer&, const float*) noexcept;

void DynamicLstmModel::cellForward(Layer& layer, const float* x) noexcept
{
    if (preciseMath)
        cellForwardImpl<true>(layer, x);
    else
        cellForwardImpl<false>(layer, x);
}

void DynamicLstmModel::process(const float* frames, float* out, int n) noexcept
{
    if (n <= 0)
        return;
    const std::size_t stride = static_cast<std::size_t>(inputSize);
    const std::size_t units = static_cast<std::size_t>(hiddenSize);
    for (int i = 0; i < n; ++i)
    {
        // Frames are interleaved, inputSize floats each; frame[0] is the audio sample that the
        // skip adds back.
        const float* frame = frames + static_cast<std::size_t>(i) * stride;
        const float audio = frame[0];
        const float* src = frame;
        for (Layer& layer : layers)
        {
            cellForward(layer, src);
            src = layer.h.data();
        }
        float y = headBias;
        for (std::size_t k = 0; k < units; ++k)
            y = y + head[k] * src[k];
        if (skip)
            y = y + audio;
        out[i] = y;
    }
    // Runs after the whole block as y[n] = x[n] − x[n−1] + coeff·y[n−1]; dcX1 and dcY1 carry
    // across calls, so splitting a block does not change the output.
    if (dcBlockEnabled)
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = out[i];
            const float y = dcY1 * dcCoeff + (x - dcX1);
            out[i] = y;
            dcX1 = x;
            dcY1 = y;
        }
    }
}

// Builds a frame with slot 0 left at zero and slot j taken from cond[j − 1] while j ≤ nCond; a
// null pointer or too few values leave zeros.
std::vector<float> DynamicLstmModel::conditionedFrame(const float* cond, int nCond) const
{
    std::vector<float> frame(static_cast<std::size_t>(inputSize), 0.0f);
    for (int j = 1; j < inputSize; ++j)
        if (cond != nullptr && j <= nCond)
            frame[static_cast<std::size_t>(j)] = cond[j - 1];
    return frame;
}

LstmState DynamicLstmModel::saveState() const
{
    LstmState state;
    // Layers are concatenated in order, with layer l's units at offset l·hiddenSize, the layout
    // restoreState reads back.
    const std::size_t total = static_cast<std::size_t>(hiddenSize) * layers.size();
    state.h.reserve(total);
    state.c.reserve(total);
    for (const Layer& layer : layers)
    {
        state.h.insert(state.h.end(), layer.h.begin(), layer.h.end());
        state.c.insert(state.c.end(), layer.c.begin(), layer.c.end());
    }
    state.hiddenSize = hiddenSize;
    state.numLayers = static_cast<std::int32_t>(layers.size());
    state.dcX1 = dcX1;
    state.dcY1 = dcY1;
    state.dcCoeff = dcCoeff;
    return state;
}

bool DynamicLstmModel::restoreState(const LstmState& state) noexcept
{
    const std::size_t total = static_cast<std::size_t>(hiddenSize) * layers.size();
    // Any mismatch returns false before anything is copied, so the model is left as it was.
    if (state.hiddenSize != hiddenSize || state.numLayers != static_cast<std::int64_t>(layers.size())
        || state.h.size() != total || state.c.size() != total)
        return false;
    const std::size_t units = static_cast<std::size_t>(hiddenSize);
    for (std::size_t l = 0; l < layers.size(); ++l)
    {
        std::copy_n(state.h.begin() + static_cast<std::ptrdiff_t>(l * units), units, layers[l].h.begin());
        std::copy_n(state.c.begin() + static_cast<std::ptrdiff_t>(l * units), units, layers[l].c.begin());
    }
    // The coefficient comes from the state, so a state saved at another sample rate keeps that
    // rate's pole until the next prepare.
    dcCoeff = state.dcCoeff;
    dcX1 = state.dcX1;
    dcY1 = state.dcY1;
    return true;
}

// Reads, for each layer, the 4H×(in+H) matrix row by row, then 4H biases, H values of h0 and H of
// c0, and finally H head weights and one head bias; for (1, 8, 1) that is 288 + 32 + 8 + 8 + 8 + 1
// = 345 floats, which `weights` must hold.
void loadLstmWeights(DynamicLstmModel& model, const std::vector<float>& weights, LstmState& state)
{
    const std::size_t units = static_cast<std::size_t>(model.hiddenSize);
    state.hiddenSize = model.hiddenSize;
    state.numLayers = static_cast<std::int32_t>(model.layers.size());
    state.h.clear();
    state.c.clear();
    state.h.reserve(units * model.layers.size());
    state.c.reserve(units * model.layers.size());

    const float* src = weights.data();
    for (DynamicLstmModel::Layer& layer : model.layers)
    {
        const std::size_t rows = static_cast<std::size_t>(layer.rows);
        const std::size_t columns = static_cast<std::size_t>(layer.columns);
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t k = 0; k < columns; ++k)
                layer.W[k * rows + r] = *src++;
        std::copy_n(src, rows, layer.bias.begin());
        src += rows;
        state.h.insert(state.h.end(), src, src + units);
        src += units;
        state.c.insert(state.c.end(), src, src + units);
        src += units;
    }
    std::copy_n(src, units, model.head.begin());
    src += units;
    model.headBias = *src;
}

} // namespace keldane_neural::lstm
