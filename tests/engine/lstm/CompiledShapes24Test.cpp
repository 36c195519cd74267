// The compiled-shape suite for hidden size 24.

#include "CompiledShapeSuite.h"

namespace lstmtest {

using Shapes24 = ::testing::Types<
    Shape<1, 24, 1>,
    Shape<1, 24, 2>,
    Shape<2, 24, 1>,
    Shape<2, 24, 2>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Hidden24, CompiledShapeTest, Shapes24);

} // namespace lstmtest
