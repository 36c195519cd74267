#pragma once
// The values that cross the engine's boundary.
//
// LstmNamInfo: a network's shape header. LstmState: a saved recurrent state.
//
// The flat weight layout. Every network arrives as one array of floats, in this
// order (in_l = inputSize for layer 1 and hiddenSize H for every later layer):
//   for each layer, layer 1 first:
//     W     4H rows of in_l + H floats. Row r = g * H + u is gate g of unit u,
//           gates in the order i, f, g (cell candidate), o. Within a row the
//           first in_l floats weight the layer's input, the last H its own
//           previous h.
//     bias  4H floats, same row order.
//     h0    H floats, the initial hidden state.
//     c0    H floats, the initial cell state.
//   head      H floats over the last layer's h.
//   head bias 1 float.
// lstmWeightCount() gives the length of that array.

#include <cstdint>
#include <optional>
#include <vector>

namespace keldane_neural::lstm {

/// Shape header of a network.
struct LstmNamInfo
{
    std::int32_t inputSize = 0;  ///< floats per frame: audio sample, then conditioning values
    std::int32_t hiddenSize = 0; ///< units per layer
    std::int32_t numLayers = 0;  ///< stacked layers
    double sampleRate = 48000.0; ///< rate the network was made for
    bool skip = false;           ///< the input sample is added to every output
};

/// A network's recurrent state; in memory only.
struct LstmState
{
    std::vector<float> h; ///< hiddenSize * numLayers values, layer 1 first
    std::vector<float> c; ///< same length and order as h
    std::int32_t hiddenSize = 0;
    std::int32_t numLayers = 0;
    float dcX1 = 0.0f;    ///< output DC blocker: previous input
    float dcY1 = 0.0f;    ///< output DC blocker: previous output
    float dcCoeff = 0.0f; ///< output DC blocker: pole coefficient
};

/// Floats in the flat layout of a network (inputSize, hiddenSize, numLayers):
/// sum over the layers of H * (4 * (in_l + H + 1) + 2), plus H + 1.
/// Empty when a size is below 1 or the count does not fit in 64 bits.
constexpr std::optional<std::uint64_t> lstmWeightCount(std::int64_t inputSize, std::int64_t hiddenSize,
                                                       std::int64_t numLayers) noexcept
{
    if (inputSize < 1 || hiddenSize < 1 || numLayers < 1)
        return std::nullopt;
    using Wide = unsigned __int128;
    const Wide limit = ~std::uint64_t { 0 };
    const Wide h = static_cast<Wide>(hiddenSize);
    const Wide first = h * (4 * (static_cast<Wide>(inputSize) + h + 1) + 2);
    const Wide later = h * (4 * (h + h + 1) + 2);
    if (first > limit || later > limit)
        return std::nullopt;
    const Wide total = first + later * static_cast<Wide>(numLayers - 1) + h + 1;
    if (total > limit)
        return std::nullopt;
    return static_cast<std::uint64_t>(total);
}

} // namespace keldane_neural::lstm
