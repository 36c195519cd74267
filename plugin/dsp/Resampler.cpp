/*
 * Rational polyphase resampler. prepare reduces the rates to L/M, builds the phase table and sizes
 * the per-channel history and work buffers. process places the K - 1 saved inputs ahead of each
 * block and steps through output positions. Each output is a K-tap dot product with the
 * coefficients of phase f; f then advances by M, and whole multiples of L carry into the input
 * index. phase and inputIndex persist between calls, so block boundaries do not change the output.
 * Equal rates with no pre-delay turn process into a plain copy.
 */
#include "dsp/Resampler.h"

#include <algorithm>
#include <cstring>
#include <smmintrin.h>

namespace keldane
{

namespace
{
    /** Dot product of k floats, four lanes at a time with two accumulators.
        The summation order is fixed, so results do not depend on the CPU. */
    inline float dot (const float* a, const float* b, int k) noexcept
    {
        __m128 acc0 = _mm_setzero_ps();
        __m128 acc1 = _mm_setzero_ps();
        int i = 0;
        // Eight lanes per pass, then at most one group of four, then a scalar tail.
        for (; i + 8 <= k; i += 8)
        {
            acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i)));
            acc1 = _mm_add_ps (acc1, _mm_mul_ps (_mm_loadu_ps (a + i + 4), _mm_loadu_ps (b + i + 4)));
        }
        if (i + 4 <= k)
        {
            acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i)));
            i += 4;
        }
        acc0 = _mm_add_ps (acc0, acc1);
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, acc0);
        float sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
        for (; i < k; ++i)
            sum += a[i] * b[i];
        return sum;
    }
} // namespace

bool Resampler::prepare (double inRate, double outRate, int newMaxBlock, int numChannels, Quality q, int preDelay)
{
    if (! (inRate > 0.0) || ! (outRate > 0.0) || newMaxBlock < 1 || numChannels < 1 || ! q.isValid())
        return false;

    const auto ratio = detail::reduceRatio (inRate, outRate);
    // Equal rates with no pre-delay need no filter, so the table and buffers are dropped.
    if (preDelay == 0 && ratio.up == 1 && ratio.down == 1)
    {
        table = {};
        passthrough = true;
        history.clear();
        work.clear();
        channels = numChannels;
        maxBlock = newMaxBlock;
        phase = 0;
        inputIndex = 0;
        return true;
    }

    // The table is built before any member changes, so a failed design leaves the resampler as it
    // was.
    auto newTable = detail::makePhaseTable (inRate, outRate, q, preDelay);
    if (! newTable.hasTaps())
        return false;

    table = std::move (newTable);
    passthrough = false;
    channels = numChannels;
    maxBlock = newMaxBlock;
    const auto k = static_cast<size_t> (table.tapsPerPhase);
    // Zeroed history makes the first outputs treat the time before the stream as silence.
    history.assign (static_cast<size_t> (channels), std::vector<float> (k - 1, 0.0f));
    work.assign (static_cast<size_t> (channels), std::vector<float> (k - 1 + static_cast<size_t> (maxBlock), 0.0f));
    phase = 0;
    inputIndex = 0;
    return true;
}

int Resampler::process (const float* const* in, int n, float* const* out) noexcept
{
    if (passthrough)
    {
        for (int c = 0; c < channels; ++c)
            if (n > 0 && in[c] != out[c])
                std::memmove (out[c], in[c], sizeof (float) * static_cast<size_t> (n));
        return n;
    }
    if (channels < 1 || table.tapsPerPhase < 1)
        return 0;

    // Clamping keeps the copy inside the work buffer; inputs beyond maxBlock are dropped.
    n = std::clamp (n, 0, maxBlock);
    const int K = table.tapsPerPhase;
    const int64_t L = table.upFactor;
    const int64_t M = table.downFactor;
    const float* phases = table.phases.data();

    int64_t f = phase, i = inputIndex;
    int produced = 0;
    for (int c = 0; c < channels; ++c)
    {
        float* w = work[static_cast<size_t> (c)].data();
        float* h = history[static_cast<size_t> (c)].data();
        std::memcpy (w, h, sizeof (float) * static_cast<size_t> (K - 1));
        if (n > 0)
            std::memcpy (w + K - 1, in[c], sizeof (float) * static_cast<size_t> (n));

        // Every channel restarts from the stored phase and index, so all channels produce the same
        // count; the state from the last pass is what gets saved.
        f = phase;
        i = inputIndex;
        int j = 0;
        float* o = out[c];
        // For 48 to 96 kHz (L = 2, M = 1), f alternates between 0 and 1 and i advances on every
        // second output, giving two outputs per input. With L = 1 and M = 2, i advances by 2 per
        // output.
        while (i < n)
        {
            // w + i is the K-input window whose newest sample is input i, counted from the start
            // of the block; the phases are stored reversed, so this forward product is a
            // convolution.
            o[j++] = dot (w + i, phases + f * K, K);
            f += M;
            i += f / L;
            f %= L;
        }
        // The last K - 1 samples of history plus block become the next call's history.
        std::memcpy (h, w + n, sizeof (float) * static_cast<size_t> (K - 1));
        produced = j;
    }
    phase = f;
    // The position can run past the end of the block, so it is stored relative to the next block's
    // start.
    inputIndex = i - n;
    return produced;
}

int Resampler::maxOutputSamples (int n) const noexcept
{
    if (passthrough)
        return n;
    const int64_t L = table.upFactor, M = table.downFactor;
    // Ceiling of n·L/M, plus one for the carried phase. For example, n = 512, L = 2, M = 1 gives
    // 1025.
    return static_cast<int> ((static_cast<int64_t> (n) * L + M - 1) / M + 1);
}

double Resampler::latencySamples() const noexcept
{
    if (passthrough || table.downFactor < 1)
        return 0.0;
    // The table's delay is counted at the up-sampled rate; dividing by M converts it to output
    // samples.
    return table.delay / static_cast<double> (table.downFactor);
}

void Resampler::reset() noexcept
{
    for (auto& h : history)
        std::fill (h.begin(), h.end(), 0.0f);
    phase = 0;
    inputIndex = 0;
}

} // namespace keldane
