// The compiled-shape suite for hidden sizes 8, 10, 12.

#include "CompiledShapeSuite.h"

namespace lstmtest {

using Shapes8to12 = ::testing::Types<
    Shape<1, 8, 1>,
    Shape<1, 8, 2>,
    Shape<2, 8, 1>,
    Shape<2, 8, 2>,
    Shape<1, 10, 1>,
    Shape<1, 10, 2>,
    Shape<2, 10, 1>,
    Shape<2, 10, 2>,
    Shape<1, 12, 1>,
    Shape<1, 12, 2>,
    Shape<2, 12, 1>,
    Shape<2, 12, 2>>;
// Runs every test of the CompiledShapeTest pattern once for each of these twelve shapes: hidden
// sizes 8, 10 and 12, each with In and L of 1 and 2.
INSTANTIATE_TYPED_TEST_SUITE_P(Hidden8to12, CompiledShapeTest, Shapes8to12);

} // namespace lstmtest
