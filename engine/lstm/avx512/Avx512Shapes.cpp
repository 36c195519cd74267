// The AVX-512 tier's models. None is built yet: every shape falls back to the
// next tier down.

#include "engine/lstm/TierShapes.h"

namespace keldane_neural::lstm {

ShapeBuilder avx512ShapeBuilder(int /*in*/, int /*hidden*/, int /*layers*/) noexcept
{
    return nullptr;
}

} // namespace keldane_neural::lstm
