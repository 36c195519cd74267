// The compiled-shape suite for hidden sizes 16, 20.

#include "CompiledShapeSuite.h"

namespace lstmtest {

using Shapes16to20 = ::testing::Types<
    Shape<1, 16, 1>,
    Shape<1, 16, 2>,
    Shape<2, 16, 1>,
    Shape<2, 16, 2>,
    Shape<1, 20, 1>,
    Shape<1, 20, 2>,
    Shape<2, 20, 1>,
    Shape<2, 20, 2>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Hidden16to20, CompiledShapeTest, Shapes16to20);

} // namespace lstmtest
