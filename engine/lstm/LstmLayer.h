#pragma once
// One LSTM layer of a compiled model: weights in the order the cell kernels
// read them, biases, the recurrent state and a gate scratch vector.
//
//   LstmLayer<1, 24, false> layer;                       // all zero
//   const float* next = loadLstmCell(layer, src, initialH, initialC);
//
// Weight shapes (G = 4 * Hidden):
//   W      (In + Hidden) x G, from a cache-line boundary, input-major: row r holds the G weights that
//          multiply input element r (rows 0..In-1 the layer input, rows
//          In..In+Hidden-1 the previous hidden state); within a row the gate
//          blocks i, f, g, o of Hidden values each
//   halfW  binary16 copy of W (HalfWeights only; empty until finalizeWeights)
//   bias   G, same block order
//   h, c   Hidden each: the recurrent state
//   gates  G: pre-activations of the latest cell step (scratch)

#include "engine/lstm/AlignedWeights.h"
#include "engine/lstm/CompiledShapeList.h"
#include "engine/lstm/HalfFloat.h"

#include <cstdint>
#include <vector>

namespace keldane_neural::lstm {

template <int In, int Hidden, bool HalfWeights>
struct LstmLayer
{
    static_assert(In >= 1 && Hidden >= 1);
    static constexpr int kInputSize = In;
    static constexpr int kHiddenSize = Hidden;
    static constexpr int kGates = 4 * Hidden;
    static constexpr int kColumns = In + Hidden;
    static constexpr bool kHalfWeights = HalfWeights;

    AlignedWeights W = AlignedWeights(static_cast<std::size_t>(kColumns) * kGates, 0.0f);
    std::vector<std::uint16_t> halfW;
    std::vector<float> bias = std::vector<float>(kGates, 0.0f);
    std::vector<float> h = std::vector<float>(Hidden, 0.0f);
    std::vector<float> c = std::vector<float>(Hidden, 0.0f);
    std::vector<float> gates = std::vector<float>(kGates, 0.0f);

    /// Fills halfW with W converted to binary16 (the model's prepare calls
    /// this for HalfWeights layers only). Allocates on the first call only.
    void finalizeWeights()
    {
        halfW.resize(W.size());
        math::floatsToHalves(W.data(), halfW.data(), W.size());
    }

    void clearState() noexcept
    {
        for (float& v : h)
            v = 0.0f;
        for (float& v : c)
            v = 0.0f;
    }
};

/// Reads one layer's block of the flat weight vector at src: 4H gate rows of
/// In + H floats (gate-major: each row its In input weights, then its H hidden
/// weights), 4H biases, H initial hidden values and H initial cell values.
/// Stores the weights transposed to input-major order and the biases; appends
/// the initial h to stateH and c to stateC. Checks no length (the caller has
/// checked the whole vector) and returns the first float after the block.
template <typename Layer>
const float* loadLstmCell(Layer& layer, const float* src, std::vector<float>& stateH, std::vector<float>& stateC)
{
    constexpr int G = Layer::kGates;
    constexpr int columns = Layer::kColumns;
    constexpr int H = Layer::kHiddenSize;
    for (int g = 0; g < G; ++g)
        for (int j = 0; j < columns; ++j)
            layer.W[static_cast<std::size_t>(j) * G + g] = src[static_cast<std::size_t>(g) * columns + j];
    src += static_cast<std::size_t>(G) * columns;
    for (int g = 0; g < G; ++g)
        layer.bias[g] = src[g];
    src += G;
    stateH.insert(stateH.end(), src, src + H);
    src += H;
    stateC.insert(stateC.end(), src, src + H);
    return src + H;
}

} // namespace keldane_neural::lstm

namespace keldane_neural::lstm {

// Every layer type of the compiled and flagged shapes is built once, at the
// portable instruction level (LstmLayers.cpp): tier files never instantiate it.
#define KN_LSTM_DECLARE_LAYER(In, H) extern template struct LstmLayer<In, H, false>;
#define KN_LSTM_DECLARE_LAYERS_OF_HIDDEN(H) KN_LSTM_LAYERS_OF_HIDDEN(KN_LSTM_DECLARE_LAYER, H)
KN_LSTM_COMPILED_HIDDEN_SIZES(KN_LSTM_DECLARE_LAYERS_OF_HIDDEN)
#undef KN_LSTM_DECLARE_LAYERS_OF_HIDDEN
#undef KN_LSTM_DECLARE_LAYER
#define KN_LSTM_DECLARE_HALF_LAYER(In, H) extern template struct LstmLayer<In, H, true>;
KN_LSTM_HALF_WEIGHT_LAYERS(KN_LSTM_DECLARE_HALF_LAYER)
#undef KN_LSTM_DECLARE_HALF_LAYER

} // namespace keldane_neural::lstm
