// The bulk binary16 conversion of the half-weight layers, built once at the
// portable instruction level for every tier.

#include "engine/lstm/HalfFloat.h"

namespace keldane_neural::math {

void floatsToHalves(const float* src, std::uint16_t* dst, std::size_t n) noexcept
{
    for (std::size_t k = 0; k < n; ++k)
        dst[k] = floatToHalf(src[k]);
}

} // namespace keldane_neural::math
