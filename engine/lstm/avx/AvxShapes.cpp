// The AVX tier's builder lookup: every compiled shape builds its AVX model.

#include "engine/BackendImpl.h"
#include "engine/lstm/TierShapes.h"
#include "engine/lstm/avx/AvxModels.h"

namespace keldane_neural::lstm {

namespace {

// One builder per compiled shape; each instantiation is a plain function whose address matches
// ShapeBuilder.
template <int In, int Hidden, int Layers>
std::unique_ptr<LstmBackend> buildAvxModel(const LstmNamInfo& info, const std::vector<float>& weights)
{
    return makeLoadedBackend<AvxModel<In, Hidden, Layers>>(info, weights);
}

struct AvxShape
{
    int in, hidden, layers;
    ShapeBuilder build;
};

// The shape list expands into one table entry per compiled shape, fixed at compile time.
#define KN_LSTM_AVX_SHAPE(In, H, L) AvxShape {In, H, L, &buildAvxModel<In, H, L>},
constexpr AvxShape kAvxShapes[] = {KN_LSTM_COMPILED_SHAPES(KN_LSTM_AVX_SHAPE)};
#undef KN_LSTM_AVX_SHAPE

} // namespace

// Scans the table in order and returns the first exact match; null sends the factory down to the
// next tier.
ShapeBuilder avxShapeBuilder(int in, int hidden, int layers) noexcept
{
    for (const AvxShape& shape : kAvxShapes)
        if (shape.in == in && shape.hidden == hidden && shape.layers == layers)
            return shape.build;
    return nullptr;
}

} // namespace keldane_neural::lstm
