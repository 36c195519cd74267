// The compiled-shape suite for hidden sizes 32, 40.

#include "CompiledShapeSuite.h"

namespace lstmtest {

using Shapes32to40 = ::testing::Types<
    Shape<1, 32, 1>,
    Shape<1, 32, 2>,
    Shape<2, 32, 1>,
    Shape<2, 32, 2>,
    Shape<1, 40, 1>,
    Shape<1, 40, 2>,
    Shape<2, 40, 1>,
    Shape<2, 40, 2>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Hidden32to40, CompiledShapeTest, Shapes32to40);

} // namespace lstmtest
