// The compiled-shape table that the engine's factory consults: every shape of
// CompiledShapeList.h, built on its portable model. The AVX, AVX2 and AVX-512
// builds join here when their tiers exist; until then every tier runs the
// portable model, and the adaptor reports tier 0.

#include "engine/BackendImpl.h"
#include "engine/CompiledShapes.h"
#include "engine/lstm/PortableModels.h"

namespace keldane_neural::lstm {

namespace {

template <int In, int Hidden, int Layers>
std::unique_ptr<LstmBackend> buildShape(IsaTier /*tier*/, const LstmNamInfo& info, const std::vector<float>& weights)
{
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
