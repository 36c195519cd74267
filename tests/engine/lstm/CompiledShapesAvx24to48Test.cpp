// The compiled-shape suite on the AVX tier's models, hidden sizes 24 to 48.

#include "CompiledShapeSuite.h"

namespace lstmtest {

template <int In, int H, int L>
using AvxShape = Shape<In, H, L, IsaTier::Avx>;

using AvxShapes24to48 = ::testing::Types<
    AvxShape<1, 24, 1>, AvxShape<1, 24, 2>, AvxShape<2, 24, 1>, AvxShape<2, 24, 2>,
    AvxShape<1, 32, 1>, AvxShape<1, 32, 2>, AvxShape<2, 32, 1>, AvxShape<2, 32, 2>,
    AvxShape<1, 40, 1>, AvxShape<1, 40, 2>, AvxShape<2, 40, 1>, AvxShape<2, 40, 2>,
    AvxShape<1, 48, 1>, AvxShape<1, 48, 2>, AvxShape<2, 48, 1>, AvxShape<2, 48, 2>>;
INSTANTIATE_TYPED_TEST_SUITE_P(AvxHidden24to48, CompiledShapeTest, AvxShapes24to48);

} // namespace lstmtest
