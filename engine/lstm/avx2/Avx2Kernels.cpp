// Every AVX2+FMA kernel the tier's models call, compiled once here. Each
// function carries the tier's target attribute (Avx2KernelsImpl.h); this file
// has no other code.

#include "engine/lstm/CompiledShapeList.h"
#include "engine/lstm/avx2/Avx2KernelsImpl.h"

namespace keldane_neural::lstm::kernels::avx2 {

// Explicitly instantiates the cell kernel for input width In, hidden size H, the precise or fast
// update P and weight type T, so its code is emitted once here under the tier's target.
#define ZR_AVX2_CELL(In, H, P, T)                                                                                       \
    template void lstmCellForward<In, H, P, T>(const T*, const float*, const float*, float*, float*, float*) noexcept;
// Six instantiations per hidden size: input widths 1, 2 and H, each with the precise and the fast
// update, all with float weights.
#define ZR_AVX2_CELLS_OF_HIDDEN(H)                                                                                      \
    ZR_AVX2_CELL(1, H, true, float)                                                                                     \
    ZR_AVX2_CELL(1, H, false, float)                                                                                    \
    ZR_AVX2_CELL(2, H, true, float)                                                                                     \
    ZR_AVX2_CELL(2, H, false, float)                                                                                    \
    ZR_AVX2_CELL(H, H, true, float)                                                                                     \
    ZR_AVX2_CELL(H, H, false, float)
// The float cell kernels cover hidden sizes 8 to 48 in steps of 8.
ZR_AVX2_CELLS_OF_HIDDEN(8)
ZR_AVX2_CELLS_OF_HIDDEN(16)
ZR_AVX2_CELLS_OF_HIDDEN(24)
ZR_AVX2_CELLS_OF_HIDDEN(32)
ZR_AVX2_CELLS_OF_HIDDEN(40)
ZR_AVX2_CELLS_OF_HIDDEN(48)
// The pipelined pair of layers of every two-layer shape.
#define ZR_AVX2_TWO_LAYERS(In, H, T)                                                                                    \
    template void twoLayerRun<In, H, T>(const LayerView<T>&, const LayerView<T>&, const float*, int, float*) noexcept;
#define ZR_AVX2_TWO_LAYERS_OF_HIDDEN(H) ZR_AVX2_TWO_LAYERS(1, H, float) ZR_AVX2_TWO_LAYERS(2, H, float)
ZR_AVX2_TWO_LAYERS_OF_HIDDEN(8)
ZR_AVX2_TWO_LAYERS_OF_HIDDEN(16)
ZR_AVX2_TWO_LAYERS_OF_HIDDEN(24)
ZR_AVX2_TWO_LAYERS_OF_HIDDEN(32)
ZR_AVX2_TWO_LAYERS_OF_HIDDEN(40)
ZR_AVX2_TWO_LAYERS_OF_HIDDEN(48)
// The head and the reduced solver work on H floats, the full solver on 2H.
#define ZR_AVX2_HIDDEN_SUMS(H)                                                                                          \
    template float headSum<H>(const float*, float, const float*) noexcept;                                              \
    template void headSums<H>(const float*, float, const float*, int, float*) noexcept;                                  \
    template void lineSearchTrial<H>(const float*, const float*, float, float*) noexcept;
#define ZR_AVX2_NORM(N) template float residualSquaredNorm<N>(const float*, const float*, float*) noexcept;
KN_LSTM_COMPILED_HIDDEN_SIZES(ZR_AVX2_HIDDEN_SUMS)
ZR_AVX2_NORM(8)
ZR_AVX2_NORM(10)
ZR_AVX2_NORM(12)
ZR_AVX2_NORM(16)
ZR_AVX2_NORM(20)
ZR_AVX2_NORM(24)
ZR_AVX2_NORM(32)
ZR_AVX2_NORM(40)
ZR_AVX2_NORM(48)
ZR_AVX2_NORM(64)
ZR_AVX2_NORM(80)
ZR_AVX2_NORM(96)

// The binary16 members of the flagged shapes' layers.
ZR_AVX2_CELL(1, 16, true, std::uint16_t)
ZR_AVX2_CELL(1, 16, false, std::uint16_t)
ZR_AVX2_CELL(1, 24, true, std::uint16_t)
ZR_AVX2_CELL(1, 24, false, std::uint16_t)
ZR_AVX2_CELL(2, 48, true, std::uint16_t)
ZR_AVX2_CELL(2, 48, false, std::uint16_t)
ZR_AVX2_CELL(1, 8, true, std::uint16_t)
ZR_AVX2_CELL(1, 8, false, std::uint16_t)
ZR_AVX2_CELL(8, 8, true, std::uint16_t)
ZR_AVX2_CELL(8, 8, false, std::uint16_t)
ZR_AVX2_TWO_LAYERS(1, 8, std::uint16_t)

ZR_AVX2_FUNCTION void dcBlock(float* out, int n, float coeff, float& x1, float& y1) noexcept
{
    // The previous call's last input and output seed the recurrence, so a signal split into blocks
    // filters as if processed in one run.
    float px = x1;
    float py = y1;
    // With n of zero or less the loop does nothing and x1, y1 are written back unchanged.
    for (int i = 0; i < n; ++i)
    {
        const float v = out[i];
        // Same recurrence as the portable dcBlock, y = coeff * y[i-1] + (x[i] - x[i-1]), but the
        // product and sum go through fusedMultiplyAdd; e.g. coeff 0.5, x1 = y1 = 0, out {1, 1}
        // gives 1, then 0 + 0.5 * 1 = 0.5.
        const float y = detail::fusedMultiplyAdd(coeff, py, v - px);
        // The raw input, not the output, becomes the next difference's previous sample.
        px = v;
        py = y;
        out[i] = y;
    }
    // Saving the state lets the next call continue from the last sample of this block.
    x1 = px;
    y1 = py;
}

// Loads all eight lanes before storing, so out may be the same buffer as in.
ZR_AVX2_FUNCTION void fastTanh8(const float* in, float* out) noexcept
{
    _mm256_storeu_ps(out, detail::tanh8(_mm256_loadu_ps(in)));
}

// Same eight-lane pattern with the logistic function; in and out may also alias here.
ZR_AVX2_FUNCTION void fastSigmoid8(const float* in, float* out) noexcept
{
    _mm256_storeu_ps(out, detail::sigmoid8(_mm256_loadu_ps(in)));
}

} // namespace keldane_neural::lstm::kernels::avx2
