#pragma once
// Small dense linear solver for the Newton steps of steady-state settling.
//
//   std::array<std::array<float, N>, N> A = ...;   // row i is equation i
//   std::array<float, N> b = ...;                  // right-hand side
//   if (detail::solveDense<N>(A, b)) { /* b now holds the solution */ }
//
// Gaussian elimination with partial pivoting in single precision, every
// product, sum and quotient rounded by itself, in a fixed order, so a system
// gives the same solution bit for bit on every processor. One copy per size
// serves every tier (it is compiled once, at the portable instruction level).

#include <array>
#include <cmath>
#include <utility>

namespace keldane_neural::lstm::detail {

template <int N>
using DenseMatrix = std::array<std::array<float, N>, N>;

template <int N>
using DenseVector = std::array<float, N>;

/// Solves A x = b in place; true with x in b. False, with A and b partly
/// eliminated, when the largest pivot candidate of some column is below 1e-20.
template <int N>
bool solveDense(DenseMatrix<N>& A, DenseVector<N>& b) noexcept
{
    for (int k = 0; k < N; ++k)
    {
        // Pivot: only a strictly larger magnitude wins, so ties keep the upper
        // row and a NaN never wins.
        float best = std::fabs(A[k][k]);
        int p = k;
        for (int r = k + 1; r < N; ++r)
        {
            const float m = std::fabs(A[r][k]);
            if (m > best)
            {
                best = m;
                p = r;
            }
        }
        if (best < 1e-20f)
            return false;
        if (p != k)
        {
            std::swap(A[k], A[p]);
            std::swap(b[k], b[p]);
        }
        if (k < N - 1)
        {
            const float inv = 1.0f / A[k][k];
            for (int r = k + 1; r < N; ++r)
            {
                const float f = A[r][k] * inv;
                if (f == 0.0f)
                    continue;
                const float g = -f;
                for (int j = k; j < N; ++j)
                    A[r][j] = A[r][j] + A[k][j] * g;
                b[r] = b[r] + g * b[k];
            }
        }
    }
    for (int i = N - 1; i >= 0; --i)
    {
        float s = b[i];
        for (int j = i + 1; j < N; ++j)
            s = s - A[i][j] * b[j];
        b[i] = s / A[i][i];
    }
    return true;
}

// The sizes the compiled shapes use, instantiated once in the portable tier.
extern template bool solveDense<8>(DenseMatrix<8>&, DenseVector<8>&) noexcept;
extern template bool solveDense<10>(DenseMatrix<10>&, DenseVector<10>&) noexcept;
extern template bool solveDense<12>(DenseMatrix<12>&, DenseVector<12>&) noexcept;
extern template bool solveDense<16>(DenseMatrix<16>&, DenseVector<16>&) noexcept;
extern template bool solveDense<20>(DenseMatrix<20>&, DenseVector<20>&) noexcept;
extern template bool solveDense<24>(DenseMatrix<24>&, DenseVector<24>&) noexcept;
extern template bool solveDense<32>(DenseMatrix<32>&, DenseVector<32>&) noexcept;
extern template bool solveDense<40>(DenseMatrix<40>&, DenseVector<40>&) noexcept;
extern template bool solveDense<48>(DenseMatrix<48>&, DenseVector<48>&) noexcept;
extern template bool solveDense<64>(DenseMatrix<64>&, DenseVector<64>&) noexcept;
extern template bool solveDense<80>(DenseMatrix<80>&, DenseVector<80>&) noexcept;
extern template bool solveDense<96>(DenseMatrix<96>&, DenseVector<96>&) noexcept;

} // namespace keldane_neural::lstm::detail
