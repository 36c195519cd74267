// The portable cell kernels, the precise update and the dense solvers, built
// once at the portable instruction level for every tier that uses them.

#include "engine/lstm/BaselineKernels.h"
#include "engine/lstm/DenseSolve.h"

namespace keldane_neural::math {
// This file holds the one definition of preciseCellUpdate<H> for each compiled hidden size,
// matching the extern template declarations in Activations.h, so no other translation unit builds
// its own copy.
#define KN_LSTM_DEFINE_PRECISE_UPDATE(H) template void preciseCellUpdate<H>(const float*, float*, float*) noexcept;
KN_LSTM_COMPILED_HIDDEN_SIZES(KN_LSTM_DEFINE_PRECISE_UPDATE)
} // namespace keldane_neural::math

namespace keldane_neural::lstm::kernels::baseline {
// Defines one cell kernel with float weights for a given input size, hidden size and precise flag.
#define KN_LSTM_DEFINE_KERNEL(In, H, P)                                                                                 \
    template void lstmCellForward<In, H, P, float>(const float*, const float*, const float*, float*, float*,           \
                                                   float*) noexcept;
// For each hidden size, input sizes 1, 2 and H are covered, each in a precise and a fast variant.
// For H = 24 that gives six kernels: (1,24), (2,24) and (24,24), each with true and false. The
// nine hidden sizes give 54 kernels in all.
#define KN_LSTM_DEFINE_KERNELS_OF_HIDDEN(H)                                                                             \
    KN_LSTM_DEFINE_KERNEL(1, H, true)                                                                                   \
    KN_LSTM_DEFINE_KERNEL(1, H, false)                                                                                  \
    KN_LSTM_DEFINE_KERNEL(2, H, true)                                                                                   \
    KN_LSTM_DEFINE_KERNEL(2, H, false)                                                                                  \
    KN_LSTM_DEFINE_KERNEL(H, H, true)                                                                                   \
    KN_LSTM_DEFINE_KERNEL(H, H, false)
KN_LSTM_COMPILED_HIDDEN_SIZES(KN_LSTM_DEFINE_KERNELS_OF_HIDDEN)
#define KN_LSTM_DEFINE_HALF_KERNELS(In, H)                                                                              \
    template void lstmCellForward<In, H, true, std::uint16_t>(const std::uint16_t*, const float*, const float*,        \
                                                              float*, float*, float*) noexcept;                        \
    template void lstmCellForward<In, H, false, std::uint16_t>(const std::uint16_t*, const float*, const float*,       \
                                                               float*, float*, float*) noexcept;
KN_LSTM_HALF_WEIGHT_LAYERS(KN_LSTM_DEFINE_HALF_KERNELS)
} // namespace keldane_neural::lstm::kernels::baseline

namespace keldane_neural::lstm::detail {
// Builds solveDense for each size N listed below, at this file's portable instruction level.
#define KN_LSTM_DEFINE_SOLVER(N) template bool solveDense<N>(DenseMatrix<N>&, DenseVector<N>&) noexcept;
KN_LSTM_DEFINE_SOLVER(8)
KN_LSTM_DEFINE_SOLVER(10)
KN_LSTM_DEFINE_SOLVER(12)
KN_LSTM_DEFINE_SOLVER(16)
KN_LSTM_DEFINE_SOLVER(20)
KN_LSTM_DEFINE_SOLVER(24)
KN_LSTM_DEFINE_SOLVER(32)
KN_LSTM_DEFINE_SOLVER(40)
KN_LSTM_DEFINE_SOLVER(48)
KN_LSTM_DEFINE_SOLVER(64)
KN_LSTM_DEFINE_SOLVER(80)
KN_LSTM_DEFINE_SOLVER(96)
} // namespace keldane_neural::lstm::detail
