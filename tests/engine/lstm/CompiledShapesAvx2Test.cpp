// The compiled-shape suite on the AVX2+FMA tier's models, every shape.

#include "engine/lstm/avx2/Avx2Models.h"

#include "CompiledShapeSuite.h"

namespace lstmtest {

// Fixes the tier argument of Shape to AVX2, so the two lists below only vary In, H and L.
template <int In, int H, int L>
using Avx2Shape = Shape<In, H, L, IsaTier::Avx2>;

using Avx2Shapes8to20 = ::testing::Types<
    Avx2Shape<1, 8, 1>, Avx2Shape<1, 8, 2>, Avx2Shape<2, 8, 1>, Avx2Shape<2, 8, 2>,
    Avx2Shape<1, 10, 1>, Avx2Shape<1, 10, 2>, Avx2Shape<2, 10, 1>, Avx2Shape<2, 10, 2>,
    Avx2Shape<1, 12, 1>, Avx2Shape<1, 12, 2>, Avx2Shape<2, 12, 1>, Avx2Shape<2, 12, 2>,
    Avx2Shape<1, 16, 1>, Avx2Shape<1, 16, 2>, Avx2Shape<2, 16, 1>, Avx2Shape<2, 16, 2>,
    Avx2Shape<1, 20, 1>, Avx2Shape<1, 20, 2>, Avx2Shape<2, 20, 1>, Avx2Shape<2, 20, 2>>;
// Twenty shapes, hidden sizes 8 to 20, each with In and L of 1 and 2. The prefix Avx2Hidden8to20
// names these test instances.
INSTANTIATE_TYPED_TEST_SUITE_P(Avx2Hidden8to20, CompiledShapeTest, Avx2Shapes8to20);

using Avx2Shapes24to48 = ::testing::Types<
    Avx2Shape<1, 24, 1>, Avx2Shape<1, 24, 2>, Avx2Shape<2, 24, 1>, Avx2Shape<2, 24, 2>,
    Avx2Shape<1, 32, 1>, Avx2Shape<1, 32, 2>, Avx2Shape<2, 32, 1>, Avx2Shape<2, 32, 2>,
    Avx2Shape<1, 40, 1>, Avx2Shape<1, 40, 2>, Avx2Shape<2, 40, 1>, Avx2Shape<2, 40, 2>,
    Avx2Shape<1, 48, 1>, Avx2Shape<1, 48, 2>, Avx2Shape<2, 48, 1>, Avx2Shape<2, 48, 2>>;
// A second instantiation of the same pattern in this file needs its own prefix. This one covers
// the sixteen shapes with hidden sizes 24 to 48.
INSTANTIATE_TYPED_TEST_SUITE_P(Avx2Hidden24to48, CompiledShapeTest, Avx2Shapes24to48);

} // namespace lstmtest
