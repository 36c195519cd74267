// The compiled-shape suite for hidden size 48.

#include "CompiledShapeSuite.h"

namespace lstmtest {

using Shapes48 = ::testing::Types<
    Shape<1, 48, 1>,
    Shape<1, 48, 2>,
    Shape<2, 48, 1>,
    Shape<2, 48, 2>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Hidden48, CompiledShapeTest, Shapes48);

} // namespace lstmtest
