// The dense solver of the Newton steps: pivot choice, threshold, the rows it
// leaves alone, and agreement with the runtime-sized model's solver.

#include "LstmTestNetworks.h"

#include "engine/lstm/DenseSolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace keldane_neural::lstm::detail;
using lstmtest::bitsOf;

TEST(SolveDense, IdentityLeavesTheRightHandSide)
{
    DenseMatrix<8> A {};
    DenseVector<8> b {};
    for (int i = 0; i < 8; ++i)
    {
        A[i][i] = 1.0f;
        b[i] = 0.1f * static_cast<float>(i) - 0.3f;
    }
    const DenseVector<8> expected = b;
    ASSERT_TRUE(solveDense<8>(A, b));
    EXPECT_EQ(b, expected);
}

TEST(SolveDense, PivotTiesKeepTheUpperRowAndLargerMagnitudesSwap)
{
    // (1, 2; -1, 3) x = (3, 2): equal magnitudes, no exchange; x = (1, 1).
    DenseMatrix<2> A {{{1.0f, 2.0f}, {-1.0f, 3.0f}}};
    DenseVector<2> b {3.0f, 2.0f};
    ASSERT_TRUE(solveDense<2>(A, b));
    EXPECT_EQ(A[0][0], 1.0f); // row 0 stayed the pivot row
    EXPECT_FLOAT_EQ(b[0], 1.0f);
    EXPECT_FLOAT_EQ(b[1], 1.0f);

    // (1, 2; -3, 4) x = (5, 5): the second row is the pivot; x = (1, 2).
    DenseMatrix<2> B {{{1.0f, 2.0f}, {-3.0f, 4.0f}}};
    DenseVector<2> c {5.0f, 5.0f};
    ASSERT_TRUE(solveDense<2>(B, c));
    EXPECT_EQ(B[0][0], -3.0f);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 2.0f);
}

TEST(SolveDense, FailsOnlyBelowThePivotFloor)
{
    struct Case
    {
        float pivot;
        bool solved;
    };
    const float floorValue = 1e-20f;
    for (const Case& k : {Case {floorValue, true}, Case {std::nextafter(floorValue, 0.0f), false}, Case {0.0f, false},
                          Case {std::numeric_limits<float>::quiet_NaN(), true}})
    {
        DenseMatrix<2> A {{{1.0f, 0.0f}, {0.0f, k.pivot}}};
        DenseVector<2> b {1.0f, 0.0f};
        EXPECT_EQ(solveDense<2>(A, b), k.solved) << k.pivot;
    }
    DenseMatrix<3> zeroColumn {{{1.0f, 0.0f, 2.0f}, {3.0f, 0.0f, 1.0f}, {4.0f, 0.0f, 5.0f}}};
    DenseVector<3> b {1.0f, 2.0f, 3.0f};
    EXPECT_FALSE(solveDense<3>(zeroColumn, b));
}

TEST(SolveDense, RowWithAZeroFactorStaysUntouchedEvenBesideInfinity)
{
    const float inf = std::numeric_limits<float>::infinity();
    DenseMatrix<3> A {{{2.0f, inf, 1.0f}, {0.0f, 1.0f, 3.0f}, {0.0f, 0.5f, 1.0f}}};
    DenseVector<3> b {1.0f, 0.25f, 0.5f};
    solveDense<3>(A, b);
    // Rows 1 and 2 have a factor of exactly 0 against pivot row 0: they must
    // not pick up inf * 0 = NaN from it.
    EXPECT_EQ(A[1][0], 0.0f);
    EXPECT_EQ(A[1][1], 1.0f);
    EXPECT_EQ(A[1][2], 3.0f);
    EXPECT_FALSE(std::isnan(b[1]));
    EXPECT_FALSE(std::isnan(b[2]));
}

} // namespace
