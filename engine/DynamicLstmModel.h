#pragma once
// DynamicLstmModel: the LSTM network with sizes chosen at run time.
//
// The factory builds it for every shape that has no compiled model. It is also
// the arithmetic reference: a compiled model's portable build must give the
// same bits. The order of operations, all in single precision, every product
// and sum rounded by itself (no fused multiply-add):
//
//   Cell step of one layer on input x (in_l floats), H units, 4H gate rows:
//     concat = x followed by the previous h                (in_l + H values)
//     gates  = bias
//     for column k = 0 .. in_l + H - 1:  for every row r:
//         gates[r] = gates[r] + W[k * 4H + r] * concat[k]
//     for unit u = 0 .. H - 1, zi/zf/zg/zo = gates[u], gates[H + u], gates[2H + u], gates[3H + u]:
//         c[u] = (sigmoid(zf) * c[u]) + (tanh(zg) * sigmoid(zi))
//         h[u] = tanh(c[u]) * sigmoid(zo)
//   Activations:
//     precise: sigmoid(v) = 1 / (expf(-v) + 1), tanh(v) = tanhf(v)
//     fast:    t = v clamped to [-12, 12] (NaN stays NaN); q = t * t
//              p = ((((q * a5 + a4) * q + a3) * q + a2) * q + a1) * q + 1
//              s = p * t; tanh(v) = s / sqrtf(s * s + 1)
//              sigmoid(v) = (tanh(0.5 * v) + 1) * 0.5
//              a1..a5 = 0.16666716, 0.0083322385, 1.9902733e-4, 2.6366135e-6, 3.3376555e-8
//   Output per frame: y = headBias; for k = 0 .. H - 1: y = y + head[k] * h_last[k]
//     (then y = y + frame[0] with the model's own skip, never set by the factory)
//   DC blocker, after the whole block, in order: y' = dcY1 * dcCoeff + (y - dcX1);
//     dcX1 = y; dcY1 = y'.   dcCoeff = (float) exp(-2 * pi * 10 / sampleRate) in double.
//
// W is input-major: element k * 4H + r weighs input column k for gate row r
// (the flat layout's W transposed). Settling (steady-state solvers and the
// time-domain fallback) lives in DynamicLstmSettle.cpp.

#include "engine/LstmTypes.h"

#include <cstdint>
#include <vector>

namespace keldane_neural::lstm {

class DynamicLstmModel
{
public:
    struct Layer
    {
        /// A zeroed layer reading `inputSize` floats, with `hiddenSize` units.
        Layer(int inputSize, int hiddenSize);

        /// h and c to 0.
        void reset() noexcept;

        std::int32_t inputSize;
        std::int32_t hiddenSize;
        std::int32_t columns;      ///< inputSize + hiddenSize
        std::int32_t rows;         ///< 4 * hiddenSize
        std::vector<float> W;      ///< columns * rows, input-major
        std::vector<float> bias;   ///< 4H
        std::vector<float> h;      ///< H
        std::vector<float> c;      ///< H
        std::vector<float> gates;  ///< 4H, scratch
        std::vector<float> concat; ///< columns, scratch
    };

    /// L zeroed layers; the sizes must be at least 1 (the factory checks them).
    DynamicLstmModel(int inputSize, int hiddenSize, int numLayers, bool skip);

    void prepare(int maxBlock, double sampleRate) noexcept;
    /// h and c of every layer and the DC memory to 0.
    void reset() noexcept;

    /// n frames of inputSize floats in, n outputs out; any n, no allocation.
    /// For inputSize 1 the frames and the outputs may be the same array.
    void process(const float* frames, float* out, int n) noexcept;

    /// A frame of inputSize floats: 0, then cond[j - 1] for channel j when
    /// supplied, else 0.
    std::vector<float> conditionedFrame(const float* cond, int nCond) const;

    LstmState saveState() const;
    bool restoreState(const LstmState& state) noexcept;

    void setDcBlockEnabled(bool on) noexcept { dcBlockEnabled = on; }
    void setPreciseMath(bool on) noexcept { preciseMath = on; }

    /// One cell step with the activations `preciseMath` selects.
    void cellForward(Layer& layer, const float* x) noexcept;
    template <bool Precise>
    void cellForwardImpl(Layer& layer, const float* x) noexcept;

    // ---- Settling (DynamicLstmSettle.cpp). All allocate; none before prepare.

    void settle(float value, int n);
    void settleWith(const float* cond, int nCond, int n, float x);
    void settleFast(float value, int maxIter, float tol);
    void settleFastWith(const float* cond, int nCond, int maxIter, float tol, float x);
    bool solveLayerFixedPoint(Layer& layer, const float* u, int maxIter, float tol);
    bool solveLayerReduced(Layer& layer, const float* u, int maxIter, float tol);

    std::vector<Layer> layers;
    std::vector<float> head;
    float headBias = 0.0f;
    std::int32_t inputSize;
    std::int32_t hiddenSize;
    bool skip;
    std::int32_t maxBlock = 0;
    double sampleRate = 48000.0;
    bool dcBlockEnabled = true;
    bool preciseMath = false;
    float dcX1 = 0.0f;
    float dcY1 = 0.0f;
    float dcCoeff = 0.0f;
};

/// Unpacks the flat weight layout into `model` and puts each layer's h0 and c0
/// into `state` (hiddenSize and numLayers set, DC fields untouched). The caller
/// guarantees that weights holds exactly the model's weight count.
void loadLstmWeights(DynamicLstmModel& model, const std::vector<float>& weights, LstmState& state);

/// The DC-blocker pole for a 10 Hz corner at `sampleRate`, computed in double
/// and rounded once to float.
float dcBlockerCoefficient(double sampleRate) noexcept;

namespace detail {
/// Solves A x = b in place (A n * n row-major, b receives x) by Gaussian
/// elimination with partial pivoting in single precision; false when a pivot
/// magnitude falls below 1e-20.
bool solveDenseRuntime(std::vector<float>& A, std::vector<float>& b, int n) noexcept;
} // namespace detail

} // namespace keldane_neural::lstm
