// LstmEngine::loadFromWeights: the one place where a network is built.
//
// Order: validate the header, the weight count and the values (nothing
// allocated, CPU tier not asked); look the shape up in the compiled-shape table (CompiledShapes.h)
// and, on a match, build that shape for the detected tier; otherwise build the
// runtime-sized DynamicLstmModel.

#include "engine/BackendImpl.h"
#include "engine/CompiledShapes.h"
#include "engine/DynamicLstmModel.h"
#include "engine/LstmEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace keldane_neural::lstm {

std::optional<LstmEngine> LstmEngine::loadFromWeights(const LstmNamInfo& info, const std::vector<float>& weights)
{
    if (static_cast<std::uint32_t>(info.inputSize) - 1u >= 16u)
        return std::nullopt;
    if (info.hiddenSize < 1 || info.numLayers < 1)
        return std::nullopt;
    const auto count = lstmWeightCount(info.inputSize, info.hiddenSize, info.numLayers);
    if (! count || *count != weights.size())
        return std::nullopt;
    // A non-finite weight, bias or stored state is refused on every tier: the
    // fast paths of the SIMD tiers clamp NaN and would settle such a network
    // to finite garbage, where the portable tier carries the NaN along.
    if (! std::all_of(weights.begin(), weights.end(), [](float w) { return std::isfinite(w); }))
        return std::nullopt;

    std::unique_ptr<LstmBackend> backend;
    for (const CompiledShape& shape : compiledShapes())
    {
        if (shape.inputSize == info.inputSize && shape.hiddenSize == info.hiddenSize
            && shape.numLayers == info.numLayers)
        {
            backend = shape.build(buildTierFor(detectIsaTier()), info, weights);
            break;
        }
    }
    if (! backend)
        backend = makeLoadedBackend<DynamicLstmModel>(info, weights, info.inputSize, info.hiddenSize,
                                                      info.numLayers, false);
    return LstmEngine(std::move(backend), info.sampleRate);
}

} // namespace keldane_neural::lstm
