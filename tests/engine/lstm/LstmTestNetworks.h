#pragma once
// Deterministic test networks for the compiled shapes, the same ones that
// reference/make_vectors.py builds: SplitMix64 values k / 1024 (exact in
// single precision) for the weights and the inputs. Also the reader of the
// committed reference vectors.

#include "engine/LstmTypes.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace lstmtest {

class SplitMix64
{
public:
    explicit SplitMix64(std::uint64_t seed) : state(seed) {}

    std::uint64_t next()
    {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    /// An integer in [-span, span] divided by 1024.
    float value(int span)
    {
        const auto k = static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(2 * span + 1)) - span;
        return static_cast<float>(k) / 1024.0f;
    }

private:
    std::uint64_t state;
};

inline std::size_t weightCount(int in, int hidden, int layers)
{
    return static_cast<std::size_t>(*keldane_neural::lstm::lstmWeightCount(in, hidden, layers));
}

inline std::vector<float> makeWeights(int in, int hidden, int layers)
{
    SplitMix64 rng(1000003ull * hidden + 1009ull * in + layers);
    const int span = std::max(4, 2400 / (in + hidden));
    std::vector<float> w(weightCount(in, hidden, layers));
    for (float& v : w)
        v = rng.value(span);
    return w;
}

/// frames * in interleaved floats (audio sample, then the conditioning value).
inline std::vector<float> makeInputs(int in, int hidden, int layers, int frames)
{
    SplitMix64 rng(77ull + 31ull * hidden + 7ull * in + layers);
    std::vector<float> x(static_cast<std::size_t>(frames) * in);
    for (float& v : x)
        v = rng.value(700);
    return x;
}

inline keldane_neural::lstm::LstmNamInfo makeInfo(int in, int hidden, int layers, bool skip = false)
{
    keldane_neural::lstm::LstmNamInfo info;
    info.inputSize = in;
    info.hiddenSize = hidden;
    info.numLayers = layers;
    info.sampleRate = 96000.0;
    info.skip = skip;
    return info;
}

inline std::uint32_t bitsOf(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline std::vector<std::uint32_t> bitsOf(const std::vector<float>& v)
{
    std::vector<std::uint32_t> out;
    for (float f : v)
        out.push_back(bitsOf(f));
    return out;
}

/// One shape's reference record: named lists of float bit patterns.
using ReferenceRecord = std::map<std::string, std::vector<std::uint32_t>>;

/// Reads reference/vectors.txt: "shape In H L" followed by "name hex hex ...".
inline std::map<std::tuple<int, int, int>, ReferenceRecord> readReferenceVectors(const std::string& path)
{
    std::map<std::tuple<int, int, int>, ReferenceRecord> all;
    std::ifstream file(path);
    std::string line;
    ReferenceRecord* current = nullptr;
    while (std::getline(file, line))
    {
        std::istringstream words(line);
        std::string name;
        words >> name;
        if (name == "shape")
        {
            int in = 0, hidden = 0, layers = 0;
            words >> in >> hidden >> layers;
            current = &all[{in, hidden, layers}];
            continue;
        }
        if (current == nullptr || name.empty())
            continue;
        auto& values = (*current)[name];
        std::string hex;
        while (words >> hex)
            values.push_back(static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)));
    }
    return all;
}

} // namespace lstmtest
