// Settling of DynamicLstmModel: time-domain settling on a constant frame, and
// steady-state settling by Newton solves per layer (a full solve for h and c,
// then a reduced solve for h alone), falling back to half a second of
// time-domain settling when a layer defeats both.

#include "engine/DynamicLstmModel.h"
#include "engine/LstmEngine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace keldane_neural::lstm {

namespace {

constexpr float kDifferenceStep = 0.001f;   // forward-difference step of the Jacobians
constexpr float kSaturatedForget = 1e-6f;   // 1 - sigmoid(zf) at or below this fails the reduced solve
constexpr int kLineSearchTrials = 20;

// A plain sequential float sum; the solvers compare it with tol squared, so tol bounds the
// Euclidean norm of the residual.
float sumOfSquares(const std::vector<float>& v) noexcept
{
    float sum = 0.0f;
    for (const float x : v)
        sum = sum + x * x;
    return sum;
}

} // namespace

namespace detail {

// For n below 1, b is left untouched and the result is true. A is overwritten with its
// upper-triangular factor and row swaps, so callers must rebuild it before each solve.
bool solveDenseRuntime(std::vector<float>& A, std::vector<float>& b, int n) noexcept
{
    if (n < 1)
        return true;
    const std::size_t size = static_cast<std::size_t>(n);
    auto at = [&](std::size_t r, std::size_t k) -> float& { return A[r * size + k]; };
    for (std::size_t i = 0; i < size; ++i)
    {
        std::size_t pivot = i;
        float best = std::fabs(at(i, i));
        for (std::size_t j = i + 1; j < size; ++j)
        {
            const float magnitude = std::fabs(at(j, i));
            if (magnitude > best)
            {
                pivot = j;
                best = magnitude;
            }
        }
        // best is the largest magnitude left in column i, so false means every candidate pivot is
        // below 1e-20 and the matrix is singular to float precision.
        if (best < 1e-20f)
            return false;
        if (pivot != i)
        {
            for (std::size_t k = 0; k < size; ++k)
                std::swap(at(i, k), at(pivot, k));
            std::swap(b[i], b[pivot]);
        }
        const float inv = 1.0f / at(i, i);
        for (std::size_t k = i + 1; k < size; ++k)
        {
            const float m = at(k, i) * inv;
            // j starts at i, so columns left of the diagonal are never updated; back substitution
            // reads only the upper triangle.
            if (m == 0.0f)
                continue;
            for (std::size_t j = i; j < size; ++j)
                at(k, j) = at(i, j) * (-m) + at(k, j);
            b[k] = (-m) * b[i] + b[k];
        }
    }
    // The loop runs backwards from the last row; testing t-- > 0 lets the unsigned counter stop at
    // 0 without wrapping.
    for (std::size_t t = size; t-- > 0;)
    {
        float s = b[t];
        for (std::size_t k = t + 1; k < size; ++k)
            s = s - at(t, k) * b[k];
        b[t] = s / at(t, t);
    }
    return true;
}

} // namespace detail

void DynamicLstmModel::settle(float value, int n)
{
    // k is the number of conditioning channels, and each one is set to value. For example,
    // inputSize 3 gives two channels, while inputSize 1 gives none and a null pointer. Channel 0
    // receives 0.
    const int k = std::max(inputSize, 1) - 1;
    const std::vector<float> values(static_cast<std::size_t>(k), value);
    settleWith(k > 0 ? values.data() : nullptr, k, n, 0.0f);
}

void DynamicLstmModel::settleWith(const float* cond, int nCond, int n, float x)
{
    // Before prepare, maxBlock is 0 and nothing happens; the block buffer below is sized by it.
    if (maxBlock <= 0)
        return;
    // A negative n means half a second of frames at the prepared rate.
    const int total = n < 0 ? halfSecondFrames(sampleRate) : n;
    // Settling always starts from zero h, c and DC memory, so the result depends only on the frame
    // and the frame count.
    reset();

    std::vector<float> frame = conditionedFrame(cond, nCond);
    frame[0] = x;
    const std::size_t stride = frame.size();
    const std::size_t blockFrames = static_cast<std::size_t>(maxBlock);
    // The block repeats the constant frame maxBlock times, and the same block is reused on every
    // pass.
    std::vector<float> block(stride * blockFrames);
    for (std::size_t i = 0; i < blockFrames; ++i)
        std::copy(frame.begin(), frame.end(), block.begin() + static_cast<std::ptrdiff_t>(i * stride));
    std::vector<float> output(blockFrames);

    int done = 0;
    int remaining = total;
    while (done < total)
    {
        process(block.data(), output.data(), std::min(remaining, static_cast<int>(maxBlock)));
        // Example: with total 1000 and maxBlock 256, the passes process 256, 256, 256 and 232
        // frames. done moves to 256, 512 and 768, then jumps to 1000 because 768 > 744. A total of
        // 0 runs no pass.
        done = done > total - maxBlock ? total : done + maxBlock;
        remaining -= maxBlock;
    }
}

void DynamicLstmModel::settleFast(float value, int maxIter, float tol)
{
    const int k = std::max(inputSize, 1) - 1;
    const std::vector<float> values(static_cast<std::size_t>(k), value);
    settleFastWith(k > 0 ? values.data() : nullptr, k, maxIter, tol, 0.0f);
}

// Solves each layer's steady state for the constant frame in order, and each solved h becomes the
// next layer's input. If any layer defeats both solvers, settleWith resets the whole model and
// settles in time instead, so layers that were already solved are discarded.
void DynamicLstmModel::settleFastWith(const float* cond, int nCond, int maxIter, float tol, float x)
{
    if (maxBlock <= 0)
        return;
    reset();
    std::vector<float> frame = conditionedFrame(cond, nCond);
    frame[0] = x;

    const float* u = frame.data();
    for (Layer& layer : layers)
    {
        const bool solved = solveLayerFixedPoint(layer, u, maxIter, tol)
                            || solveLayerReduced(layer, u, 4 * maxIter, tol);
        if (! solved)
        {
            settleWith(cond, nCond, -1, x);
            return;
        }
        u = layer.h.data();
    }

    // The output of the settled last layer is built in the same order as process builds it. The DC
    // memory is primed so that the next frame of the same y passes the blocker as 0 * dcCoeff + (y
    // - y) = 0.
    float y = headBias;
    for (std::size_t k = 0; k < static_cast<std::size_t>(hiddenSize); ++k)
        y = y + head[k] * u[k];
    if (skip)
        y = y + x;
    dcX1 = y;
    dcY1 = 0.0f;
}

// Newton's method on F(z) = G(z) - z, where z = [h; c] holds 2H values and starts from zero. The
// Jacobian is G's forward-difference Jacobian minus the identity, which costs 2H extra cell steps
// per iteration. On failure, layer h and c hold whatever the last cell step left.
bool DynamicLstmModel::solveLayerFixedPoint(Layer& layer, const float* u, int maxIter, float tol)
{
    if (maxIter <= 0)
        return false;
    const std::size_t units = static_cast<std::size_t>(layer.hiddenSize);
    const std::size_t n = 2 * units;
    std::vector<float> z(n, 0.0f), G(n), F(n), zp(n), Gp(n);
    std::vector<float> J(n * n);

    // G(z): one cell step from h = z[0..H), c = z[H..2H); the image is [h; c].
    auto image = [&](const std::vector<float>& from, std::vector<float>& to) {
        std::copy_n(from.begin(), units, layer.h.begin());
        std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(units), units, layer.c.begin());
        cellForward(layer, u);
        std::copy_n(layer.h.begin(), units, to.begin());
        std::copy_n(layer.c.begin(), units, to.begin() + static_cast<std::ptrdiff_t>(units));
    };

    const float tol2 = tol * tol;
    for (int iteration = 0; iteration < maxIter; ++iteration)
    {
        image(z, G);
        for (std::size_t k = 0; k < n; ++k)
            F[k] = G[k] - z[k];
        // Convergence is tested before the Jacobian is built; on success z is stored, not its
        // image G.
        if (sumOfSquares(F) <= tol2)
        {
            std::copy_n(z.begin(), units, layer.h.begin());
            std::copy_n(z.begin() + static_cast<std::ptrdiff_t>(units), units, layer.c.begin());
            return true;
        }
        for (std::size_t i = 0; i < n; ++i)
        {
            zp = z;
            zp[i] = zp[i] + kDifferenceStep;
            image(zp, Gp);
            for (std::size_t k = 0; k < n; ++k)
                J[k * n + i] = (Gp[k] - G[k]) / kDifferenceStep;
        }
        for (std::size_t k = 0; k < n; ++k)
            J[k * n + k] = J[k * n + k] - 1.0f;
        if (! detail::solveDenseRuntime(J, F, static_cast<int>(n)))
            return false;
        // The solve leaves the Newton step in F, so subtracting it takes the full, undamped step.
        for (std::size_t k = 0; k < n; ++k)
            z[k] = z[k] - F[k];
    }
    return false;
}

// Newton's method over h alone, with c eliminated through its steady value and a backtracking line
// search on each step. It starts from h = 0 and fails at once if any forget gate saturates.
bool DynamicLstmModel::solveLayerReduced(Layer& layer, const float* u, int maxIter, float tol)
{
    const std::size_t units = static_cast<std::size_t>(layer.hiddenSize);
    std::vector<float> h(units, 0.0f), a(units), G(units), cStar(units), F(units);
    std::vector<float> hT(units), GT(units), cT(units), FT(units), d(units);
    std::vector<float> J(units * units);

    // R(h): the image G(h) of one step from h with c at its steady value c*(h),
    // which is affine in c: c* = a / (1 - sigmoid(zf)), a the step's c from c = 0.
    auto residual = [&](const std::vector<float>& from, std::vector<float>& image, std::vector<float>& steadyC) {
        std::copy(from.begin(), from.end(), layer.h.begin());
        std::fill(layer.c.begin(), layer.c.end(), 0.0f);
        cellForward(layer, u);
        std::copy(layer.c.begin(), layer.c.end(), a.begin());

        std::copy(from.begin(), from.end(), layer.h.begin());
        std::fill(layer.c.begin(), layer.c.end(), 1.0f);
        cellForward(layer, u);
        for (std::size_t j = 0; j < units; ++j)
        {
            // The step's new c is sigmoid(zf) * c + a, so the c = 1 result minus a is sigmoid(zf),
            // and d1 = 1 - sigmoid(zf). Example: sigmoid(zf) 0.75 and a 0.5 give c* = 0.5 / 0.25 =
            // 2, and 0.75 * 2 + 0.5 = 2. The negated test also refuses NaN.
            const float d1 = (a[j] - layer.c[j]) + 1.0f;
            if (! (d1 > kSaturatedForget))
                return false;
            steadyC[j] = a[j] / d1;
        }

        std::copy(from.begin(), from.end(), layer.h.begin());
        std::copy(steadyC.begin(), steadyC.end(), layer.c.begin());
        cellForward(layer, u);
        std::copy(layer.h.begin(), layer.h.end(), image.begin());
        return true;
    };

    if (! residual(h, G, cStar))
        return false;
    for (std::size_t k = 0; k < units; ++k)
        F[k] = G[k] - h[k];
    float r2 = sumOfSquares(F);
    // The residual is evaluated before the budget check, so a maxIter below 1 still overwrites
    // layer h and c.
    if (maxIter < 1)
        return false;

    const float tol2 = tol * tol;
    // The residual is tested at the start of each iteration, so a point reached on the last
    // iteration is never accepted.
    for (int iteration = 0; iteration < maxIter; ++iteration)
    {
        if (r2 <= tol2)
        {
            std::copy(h.begin(), h.end(), layer.h.begin());
            std::copy(cStar.begin(), cStar.end(), layer.c.begin());
            return true;
        }
        for (std::size_t i = 0; i < units; ++i)
        {
            hT = h;
            hT[i] = hT[i] + kDifferenceStep;
            if (! residual(hT, GT, cT))
                return false;
            for (std::size_t k = 0; k < units; ++k)
                J[k * units + i] = (GT[k] - G[k]) / kDifferenceStep;
        }
        for (std::size_t k = 0; k < units; ++k)
            J[k * units + k] = J[k * units + k] - 1.0f;
        d = F;
        if (! detail::solveDenseRuntime(J, d, static_cast<int>(units)))
            return false;

        // Backtracking: halve the step until the residual shrinks; after the
        // last trial its values are taken all the same.
        float step = 1.0f;
        float r2T = 0.0f;
        // The trials use steps 1, 0.5, and so on down to 2^-19; only a strictly smaller residual
        // stops the search early.
        for (int trial = 0; trial < kLineSearchTrials; ++trial)
        {
            for (std::size_t k = 0; k < units; ++k)
                hT[k] = d[k] * (-step) + h[k];
            if (! residual(hT, GT, cT))
                return false;
            for (std::size_t k = 0; k < units; ++k)
                FT[k] = GT[k] - hT[k];
            r2T = sumOfSquares(FT);
            if (r2T < r2)
                break;
            step = step * 0.5f;
        }
        // G moves together with h, so the next Jacobian differences are taken against the accepted
        // point.
        h = hT;
        G = GT;
        cStar = cT;
        F = FT;
        r2 = r2T;
    }
    return false;
}

} // namespace keldane_neural::lstm
