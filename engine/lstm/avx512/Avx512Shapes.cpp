// The AVX-512 tier's builder lookup: every compiled shape has a tier-5 model.

#include "engine/BackendImpl.h"
#include "engine/lstm/TierShapes.h"
#include "engine/lstm/avx512/Avx512Models.h"

namespace keldane_neural::lstm {

namespace {

// Each compiled shape instantiates this function once through the macro below, and its address is
// what the lookup returns.
template <int In, int Hidden, int Layers>
std::unique_ptr<LstmBackend> buildAvx512(const LstmNamInfo& info, const std::vector<float>& weights)
{
    return makeLoadedBackend<Avx512Model<In, Hidden, Layers>>(info, weights);
}

} // namespace

// Compares the requested shape with each entry of the compiled shape list in turn and returns the
// first match's builder. A shape missing from the list yields nullptr.
ShapeBuilder avx512ShapeBuilder(int in, int hidden, int layers) noexcept
{
#define KN_LSTM_AVX512_BUILDER(In, H, L)                                                                                \
    if (in == In && hidden == H && layers == L)                                                                         \
        return &buildAvx512<In, H, L>;
    KN_LSTM_COMPILED_SHAPES(KN_LSTM_AVX512_BUILDER)
#undef KN_LSTM_AVX512_BUILDER
    return nullptr;
}

} // namespace keldane_neural::lstm
