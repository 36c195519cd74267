#pragma once
// Deterministic test networks: the same SplitMix64-based generator as
// reference/make_dynamic_vectors.py, so weights, initial states and inputs
// match the numpy reference without storing them.

#include "engine/DynamicLstmModel.h"
#include "engine/LstmEngine.h"
#include "engine/LstmTypes.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace enginetest {

using keldane_neural::lstm::LstmEngine;
using keldane_neural::lstm::LstmNamInfo;
using keldane_neural::lstm::LstmState;

class Rng
{
public:
    explicit Rng(std::uint64_t seed) : state(seed) {}
    std::uint64_t nextU64();
    /// A float in [-1, 1), exact in single precision.
    float nextUnit();

private:
    std::uint64_t state;
};

LstmNamInfo shape(int inputs, int hidden, int layers, bool skip = false, double sampleRate = 48000.0);

/// The flat layout: weights scaled by 0.5 * gain, biases by gain, initial states by 0.25.
std::vector<float> makeWeights(int inputs, int hidden, int layers, std::uint64_t seed, float gain = 1.0f);

/// Interleaved frames: audio in [-2, 2), conditioning in [-1, 1).
std::vector<float> makeFrames(int inputs, int samples, std::uint64_t seed);

/// A loaded engine of random weights (asserts success).
LstmEngine makeEngine(const LstmNamInfo& info, std::uint64_t seed);

/// Runs interleaved `frames` (`inputs` floats each) through an engine or a
/// backend in blocks of `block`, one pointer per conditioning channel.
template <class Processor>
std::vector<float> runFrames(Processor& processor, int inputs, const std::vector<float>& frames, int block)
{
    const int samples = static_cast<int>(frames.size()) / inputs;
    std::vector<std::vector<float>> channels(static_cast<std::size_t>(inputs),
                                             std::vector<float>(static_cast<std::size_t>(samples)));
    for (int i = 0; i < samples; ++i)
        for (int j = 0; j < inputs; ++j)
            channels[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] =
                frames[static_cast<std::size_t>(i * inputs + j)];
    std::vector<float> out(static_cast<std::size_t>(samples));
    for (int start = 0; start < samples; start += block)
    {
        const int n = std::min(block, samples - start);
        std::vector<const float*> cond;
        for (int j = 1; j < inputs; ++j)
            cond.push_back(channels[static_cast<std::size_t>(j)].data() + start);
        processor.process(channels[0].data() + start, cond.data(), static_cast<int>(cond.size()), out.data() + start, n);
    }
    return out;
}

/// A runtime-sized model loaded with random weights and its initial state.
keldane_neural::lstm::DynamicLstmModel makeDynamicModel(int inputs, int hidden, int layers, std::uint64_t seed,
                                                        bool skip = false);

/// Two states equal bit for bit (vectors, shape and DC fields).
bool sameStateBits(const LstmState& a, const LstmState& b);

/// The NAM-style document of a network.
std::string namJson(const LstmNamInfo& info, const std::vector<float>& weights);

/// The state-dict document of a network (bias_ih = the flat bias, bias_hh = 0;
/// h0 and c0 are dropped, the format has none).
std::string stateDictJson(const LstmNamInfo& info, const std::vector<float>& weights);

/// The same network with h0 and c0 zeroed (the state-dict form carries none).
std::vector<float> withZeroInitialState(const LstmNamInfo& info, std::vector<float> weights);

std::uint32_t bitsOf(float v);

} // namespace enginetest
