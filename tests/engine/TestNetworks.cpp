/*
 * Builds deterministic networks and input streams for the engine tests and serializes them. Rng
 * feeds makeWeights and makeFrames, so a seed fixes every value. The flat weight vector holds, per
 * layer, the gate matrix rows (input weights, then recurrent), the gate biases, and h0 and c0,
 * followed by H output weights and one output bias. makeEngine and makeDynamicModel load that
 * vector. namJson and stateDictJson write it in two document formats; withZeroInitialState zeroes
 * h0 and c0 so a network matches its state-dict form, which drops them.
 */
#include "TestNetworks.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace enginetest {

std::uint64_t Rng::nextU64()
{
    // A SplitMix64 step: advance the state by a fixed increment, then mix a copy with two
    // xor-shift-multiply rounds.
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float Rng::nextUnit()
{
    // Takes the top 24 bits, 0 to 16777215, and scales by 2^-23 to get [0, 2) before subtracting
    // 1. Output 0 maps to -1.0 and 2^23 to 0.0; 24 bits fit a float's significand exactly.
    return static_cast<float>(nextU64() >> 40) * 0x1p-23f - 1.0f;
}

LstmNamInfo shape(int inputs, int hidden, int layers, bool skip, double sampleRate)
{
    LstmNamInfo info;
    info.inputSize = inputs;
    info.hiddenSize = hidden;
    info.numLayers = layers;
    info.skip = skip;
    info.sampleRate = sampleRate;
    return info;
}

std::vector<float> makeWeights(int inputs, int hidden, int layers, std::uint64_t seed, float gain)
{
    Rng rng(seed);
    std::vector<float> out;
    const auto H = static_cast<std::size_t>(hidden);
    for (int l = 0; l < layers; ++l)
    {
        // Layer 0 reads the input frame and deeper layers read the hidden state below, so only
        // layer 0's width differs. For (1, 1, 1) the total is 8 + 4 + 2 + 1 + 1 = 16.
        const auto width = static_cast<std::size_t>(l == 0 ? inputs : hidden);
        for (std::size_t i = 0; i < 4 * H * (width + H); ++i)
            out.push_back(rng.nextUnit() * 0.5f * gain);
        for (std::size_t i = 0; i < 4 * H; ++i)
            out.push_back(rng.nextUnit() * gain);
        for (std::size_t i = 0; i < 2 * H; ++i)
            out.push_back(rng.nextUnit() * 0.25f);
    }
    for (std::size_t i = 0; i < H; ++i)
        out.push_back(rng.nextUnit() * 0.5f);
    out.push_back(rng.nextUnit() * 0.125f);
    return out;
}

std::vector<float> makeFrames(int inputs, int samples, std::uint64_t seed)
{
    // The seed is XORed with a constant so frames differ from weights made with the same seed.
    Rng rng(seed ^ 0x5555u);
    std::vector<float> frames;
    for (int i = 0; i < samples; ++i)
    {
        frames.push_back(rng.nextUnit() * 2.0f);
        for (int j = 1; j < inputs; ++j)
            frames.push_back(rng.nextUnit());
    }
    return frames;
}

LstmEngine makeEngine(const LstmNamInfo& info, std::uint64_t seed)
{
    auto engine = LstmEngine::loadFromWeights(info, makeWeights(info.inputSize, info.hiddenSize, info.numLayers, seed));
    if (! engine)
        throw std::runtime_error("test network did not load");
    return std::move(*engine);
}

keldane_neural::lstm::DynamicLstmModel makeDynamicModel(int inputs, int hidden, int layers, std::uint64_t seed,
                                                        bool skip)
{
    keldane_neural::lstm::DynamicLstmModel model(inputs, hidden, layers, skip);
    LstmState initial;
    // Loading fills `initial` with the h0 and c0 from the flat vector; restoring it makes the
    // model start from that state.
    keldane_neural::lstm::loadLstmWeights(model, makeWeights(inputs, hidden, layers, seed), initial);
    model.restoreState(initial);
    return model;
}

bool sameStateBits(const LstmState& a, const LstmState& b)
{
    // Compares bit patterns, so NaN equals an identical NaN and -0 differs from +0.
    auto sameBits = [](const std::vector<float>& x, const std::vector<float>& y) {
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (bitsOf(x[i]) != bitsOf(y[i]))
                return false;
        return true;
    };
    return sameBits(a.h, b.h) && sameBits(a.c, b.c) && a.hiddenSize == b.hiddenSize && a.numLayers == b.numLayers
           && bitsOf(a.dcX1) == bitsOf(b.dcX1) && bitsOf(a.dcY1) == bitsOf(b.dcY1)
           && bitsOf(a.dcCoeff) == bitsOf(b.dcCoeff);
}

namespace {
void writeFloat(std::ostringstream& out, float v)
{
    // Nine significant digits are enough for any float to read back to the same value.
    out.precision(9);
    out << v;
}
} // namespace

std::string namJson(const LstmNamInfo& info, const std::vector<float>& weights)
{
    std::ostringstream out;
    out << "{\"architecture\":\"LSTM\",\"config\":{\"input_size\":" << info.inputSize
        << ",\"hidden_size\":" << info.hiddenSize << ",\"num_layers\":" << info.numLayers
        << "},\"sample_rate\":" << info.sampleRate << ",\"weights\":[";
    for (std::size_t i = 0; i < weights.size(); ++i)
    {
        if (i)
            out << ',';
        writeFloat(out, weights[i]);
    }
    out << "]}";
    return out.str();
}

std::vector<float> withZeroInitialState(const LstmNamInfo& info, std::vector<float> weights)
{
    std::size_t pos = 0;
    const auto H = static_cast<std::size_t>(info.hiddenSize);
    for (int l = 0; l < info.numLayers; ++l)
    {
        const auto width = static_cast<std::size_t>(l == 0 ? info.inputSize : info.hiddenSize);
        // Skips this layer's matrix and gate biases to land on its h0 and c0.
        pos += 4 * H * (width + H) + 4 * H;
        for (std::size_t i = 0; i < 2 * H; ++i)
            weights[pos + i] = 0.0f;
        pos += 2 * H;
    }
    return weights;
}

std::string stateDictJson(const LstmNamInfo& info, const std::vector<float>& weights)
{
    std::ostringstream out;
    const auto H = static_cast<std::size_t>(info.hiddenSize);
    out << "{\"model_data\":{\"unit_type\":\"LSTM\",\"input_size\":" << info.inputSize
        << ",\"hidden_size\":" << info.hiddenSize << ",\"num_layers\":" << info.numLayers
        << ",\"output_size\":1,\"bias_fl\":true,\"skip\":" << (info.skip ? 1 : 0)
        << ",\"sample_rate\":" << info.sampleRate << "},\"state_dict\":{";
    std::size_t pos = 0;
    // Writes `count` values starting at the shared `pos` and advances it.
    auto list = [&](std::size_t count) {
        out << '[';
        for (std::size_t i = 0; i < count; ++i)
        {
            if (i)
                out << ',';
            writeFloat(out, weights[pos++]);
        }
        out << ']';
    };
    for (int l = 0; l < info.numLayers; ++l)
    {
        const auto width = static_cast<std::size_t>(l == 0 ? info.inputSize : info.hiddenSize);
        // The flat rows hold input then recurrent weights; split them into two tensors.
        const std::size_t rowStart = pos;
        std::string ihText = "[", hhText = "[";
        for (std::size_t r = 0; r < 4 * H; ++r)
        {
            std::ostringstream a, b;
            a.precision(9);
            b.precision(9);
            a << '[';
            b << '[';
            for (std::size_t k = 0; k < width + H; ++k)
            {
                const float w = weights[rowStart + r * (width + H) + k];
                std::ostringstream& dst = k < width ? a : b;
                // Both tensors begin a new row at k = 0 and k = width, so no comma goes before
                // either first value.
                if (k != 0 && k != width)
                    dst << ',';
                dst << w;
            }
            a << ']';
            b << ']';
            if (r)
            {
                ihText += ',';
                hhText += ',';
            }
            ihText += a.str();
            hhText += b.str();
        }
        // The row loop reads by index, so pos has to be moved past the matrix here.
        pos = rowStart + 4 * H * (width + H);
        out << "\"rec.weight_ih_l" << l << "\":" << ihText << "],\"rec.weight_hh_l" << l << "\":" << hhText << "],";
        out << "\"rec.bias_ih_l" << l << "\":";
        list(4 * H);
        out << ",\"rec.bias_hh_l" << l << "\":[";
        // All of the flat bias is written as bias_ih, so bias_hh is all zeros and the two still
        // sum to the same bias.
        for (std::size_t i = 0; i < 4 * H; ++i)
            out << (i ? ",0" : "0");
        out << "],";
        pos += 2 * H; // h0, c0: not in this format
    }
    out << "\"lin.weight\":[";
    list(H);
    out << "],\"lin.bias\":";
    list(1);
    out << "}}";
    return out.str();
}

std::uint32_t bitsOf(float v)
{
    std::uint32_t bits;
    // memcpy copies the float's bits into an integer without breaking aliasing rules.
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

} // namespace enginetest
