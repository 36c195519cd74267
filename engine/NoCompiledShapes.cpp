// The compiled-shape table when no compiled models are linked in: every shape
// then runs on DynamicLstmModel.

#include "engine/CompiledShapes.h"

namespace keldane_neural::lstm {

std::span<const CompiledShape> compiledShapes() noexcept
{
    return {};
}

} // namespace keldane_neural::lstm
