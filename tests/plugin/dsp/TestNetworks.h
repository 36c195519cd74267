#pragma once

// Small random LSTM networks for tests (one input, a few units), and a ZorDsp
// set up to use them instead of the built-in networks.

#include "dsp/ZorDsp.h"

#include "engine/LstmTypes.h"

#include <cstdint>
#include <vector>

namespace dsptest
{

inline keldane_neural::sealed::Model smallNetwork (uint32_t seed, int hidden = 6, int layers = 1)
{
    keldane_neural::sealed::Model m;
    m.kind = 1;
    m.info.inputSize = 1;
    m.info.hiddenSize = hidden;
    m.info.numLayers = layers;
    m.info.sampleRate = 96000.0;
    const auto count = *keldane_neural::lstm::lstmWeightCount (1, hidden, layers);
    m.weights.resize (static_cast<size_t> (count));
    uint32_t s = seed * 2654435761u + 12345u;
    for (auto& w : m.weights)
    {
        s = s * 1664525u + 1013904223u;
        w = (static_cast<float> (s >> 8) / 16777216.0f - 0.5f) * 0.8f;
    }
    // The initial h and c of every layer are zero (they sit after each layer's bias).
    size_t pos = 0;
    for (int l = 0; l < layers; ++l)
    {
        const int in = l == 0 ? 1 : hidden;
        pos += static_cast<size_t> (4 * hidden * (in + hidden) + 4 * hidden);
        for (int i = 0; i < 2 * hidden; ++i)
            m.weights[pos++] = 0.0f;
    }
    return m;
}

/** Rec and Mod networks that differ; `failFamily` (0 or 1) gets an empty model instead. */
inline ZorDsp::ModelProvider testProvider (int failFamily = -1)
{
    return [failFamily] (int family, ZorDsp::Pair) -> keldane_neural::sealed::Model
    {
        if (family == failFamily)
            return {};
        return smallNetwork (family == 0 ? 7u : 11u);
    };
}

} // namespace dsptest
