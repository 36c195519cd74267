// The compiled-shape table that the engine's factory consults: every shape of
// CompiledShapeList.h. A shape is built by the detected tier's own models
// when that tier has them, else by the next tier down (AVX-512, AVX2, AVX),
// and on its portable model last; the adaptor reports the tier it runs.

#include "engine/BackendImpl.h"
#include "engine/CompiledShapes.h"
#include "engine/lstm/PortableModels.h"
#include "engine/lstm/TierShapes.h"

namespace keldane_neural::lstm {

namespace {

/// The tier builders to try on a processor of `tier`, best first.
ShapeBuilder tierBuilderFor(IsaTier tier, int in, int hidden, int layers) noexcept
{
    ShapeBuilder build = nullptr;
    switch (tier)
    {
        case IsaTier::Avx512:
            build = avx512ShapeBuilder(in, hidden, layers);
            if (build != nullptr)
                return build;
            [[fallthrough]];
        case IsaTier::Avx2:
            build = avx2ShapeBuilder(in, hidden, layers);
            if (build != nullptr)
                return build;
            [[fallthrough]];
        case IsaTier::Avx:
            return avxShapeBuilder(in, hidden, layers);
        default:
            return nullptr;
    }
}

template <int In, int Hidden, int Layers>
std::unique_ptr<LstmBackend> buildShape(IsaTier tier, const LstmNamInfo& info, const std::vector<float>& weights)
{
    if (const ShapeBuilder build = tierBuilderFor(tier, In, Hidden, Layers))
        return build(info, weights);
    return makeLoadedBackend<PortableModel<In, Hidden, Layers>>(info, weights);
}

} // namespace

std::span<const CompiledShape> compiledShapes() noexcept
{
#define KN_LSTM_SHAPE_ENTRY(In, H, L) CompiledShape {In, H, L, &buildShape<In, H, L>},
    static constexpr CompiledShape table[] = {KN_LSTM_COMPILED_SHAPES(KN_LSTM_SHAPE_ENTRY)};
#undef KN_LSTM_SHAPE_ENTRY
    return table;
}

} // namespace keldane_neural::lstm
