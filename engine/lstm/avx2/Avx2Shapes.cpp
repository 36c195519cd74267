// The AVX2+FMA tier's builder lookup: every compiled shape has a model of
// this tier (hidden 10, 12 and 20 on the portable cell kernels, with the
// tier's fused head, DC blocker and solver sums).

#include "engine/BackendImpl.h"
#include "engine/lstm/TierShapes.h"
#include "engine/lstm/avx2/Avx2Models.h"

namespace keldane_neural::lstm {

namespace {

template <int In, int Hidden, int Layers>
std::unique_ptr<LstmBackend> buildAvx2(const LstmNamInfo& info, const std::vector<float>& weights)
{
    return makeLoadedBackend<Avx2Model<In, Hidden, Layers>>(info, weights);
}

} // namespace

ShapeBuilder avx2ShapeBuilder(int in, int hidden, int layers) noexcept
{
#define ZR_AVX2_SHAPE_CASE(In, H, L)                                                                                    \
    if (in == In && hidden == H && layers == L)                                                                         \
        return &buildAvx2<In, H, L>;
    KN_LSTM_COMPILED_SHAPES(ZR_AVX2_SHAPE_CASE)
#undef ZR_AVX2_SHAPE_CASE
    return nullptr;
}

} // namespace keldane_neural::lstm
