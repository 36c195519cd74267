// The compiled-shape suite on the AVX tier's models, hidden sizes 8 to 20.

#include "CompiledShapeSuite.h"

namespace lstmtest {

// Pins the tier argument of Shape to IsaTier::Avx. The 24-to-48 file declares the same alias for
// its own list.
template <int In, int H, int L>
using AvxShape = Shape<In, H, L, IsaTier::Avx>;

using AvxShapes8to20 = ::testing::Types<
    AvxShape<1, 8, 1>, AvxShape<1, 8, 2>, AvxShape<2, 8, 1>, AvxShape<2, 8, 2>,
    AvxShape<1, 10, 1>, AvxShape<1, 10, 2>, AvxShape<2, 10, 1>, AvxShape<2, 10, 2>,
    AvxShape<1, 12, 1>, AvxShape<1, 12, 2>, AvxShape<2, 12, 1>, AvxShape<2, 12, 2>,
    AvxShape<1, 16, 1>, AvxShape<1, 16, 2>, AvxShape<2, 16, 1>, AvxShape<2, 16, 2>,
    AvxShape<1, 20, 1>, AvxShape<1, 20, 2>, AvxShape<2, 20, 1>, AvxShape<2, 20, 2>>;
// Twenty AVX shapes. The other half is instantiated under AvxHidden24to48, so the two prefixes
// must stay distinct.
INSTANTIATE_TYPED_TEST_SUITE_P(AvxHidden8to20, CompiledShapeTest, AvxShapes8to20);

} // namespace lstmtest
