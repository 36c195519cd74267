/*
 * Takes host-rate audio up to an internal rate, hands it to a callback, brings it back down, and
 * evens out the returned sample count through a per-channel ring. prepare() designs both Resampler
 * stages, sizes every buffer and primes the ring with a silent reserve. process() in the header
 * then calls up, the callback, down, fifoPush and fifoPop in that order. The ring's positions and
 * fill are shared by push, pop and reset, and reset() re-primes the reserve so latency stays what
 * prepare() reported.
 */
#include "dsp/ResamplerPair.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace keldane
{

namespace
{
    // Silent samples kept ahead of the reader so a block whose down stage yields slightly fewer
    // than n samples still pops in full; they count toward latency.
    constexpr int fifoReserve = 2;
}

bool ResamplerPair::prepare (double hostRate, double internalRate, int maxBlock, int numChannels,
                             Quality upQuality, Quality downQuality)
{
    // Cleared first so any early return leaves the pair unprepared with zero latency.
    prepared = false;
    latencySamples = 0;
    upMaxSamples = 0;
    channels = 0;

    const auto ratio = detail::reduceRatio (hostRate, internalRate);
    passthrough = ratio.up == 1 && ratio.down == 1;

    int preDelay = 0;
    // Pre-delay alignment applies only when both stages are linear phase; otherwise the down stage
    // gets no padding.
    if (! upQuality.isMinimumPhase() && ! downQuality.isMinimumPhase())
        preDelay = alignSplitStages (hostRate, internalRate, upQuality, downQuality).preDelay;

    if (! up.prepare (hostRate, internalRate, maxBlock, numChannels, upQuality, 0))
        return false;
    upMaxSamples = up.maxOutputSamples (maxBlock);
    // The down stage must accept the largest block the up stage can emit.
    if (! down.prepare (internalRate, hostRate, upMaxSamples, numChannels, downQuality, preDelay))
    {
        upMaxSamples = 0;
        return false;
    }

    channels = numChannels;
    const auto nc = static_cast<size_t> (channels);
    const auto downMax = static_cast<size_t> (down.maxOutputSamples (upMaxSamples));
    // Example: maxBlock 512 gives a 1040-sample ring per channel.
    fifoCapacity = 2 * maxBlock + 16;
    upBuffers.assign (nc, std::vector<float> (static_cast<size_t> (upMaxSamples), 0.0f));
    downBuffers.assign (nc, std::vector<float> (downMax, 0.0f));
    fifo.assign (nc, std::vector<float> (static_cast<size_t> (fifoCapacity), 0.0f));
    upPtrs.resize (nc);
    downPtrs.resize (nc);
    upInPtrs.resize (nc);
    for (size_t c = 0; c < nc; ++c)
    {
        upPtrs[c] = upBuffers[c].data();
        // Both pointer sets alias upBuffers: the callback edits the up output in place and the
        // down stage reads those same samples.
        upInPtrs[c] = upBuffers[c].data();
        downPtrs[c] = downBuffers[c].data();
    }
    readPos = writePos = fifoFill = 0;
    shortfalls = overflows = 0;

    if (passthrough)
        latencySamples = 0;
    else
    {
        // Up latency is in internal-rate samples and is scaled to host samples: 40 samples at 96
        // kHz with a 48 kHz host adds 20.
        latencySamples = static_cast<int> (std::lround (down.latencySamples() + up.latencySamples() * hostRate / internalRate))
                       + fifoReserve;
        writeReserve();
    }
    prepared = true;
    return true;
}

void ResamplerPair::writeReserve() noexcept
{
    for (auto& ring : fifo)
        std::fill_n (ring.begin(), std::min (fifoReserve, fifoCapacity), 0.0f);
    // max keeps the modulo defined at capacity 0; callers zero readPos beforehand.
    writePos = fifoReserve % std::max (fifoCapacity, 1);
    fifoFill = fifoReserve;
}

void ResamplerPair::fifoPush (int n) noexcept
{
    // Each block pushes about as many samples as it pops, so the fill stays
    // within a few samples of the reserve. Samples that would overwrite unread
    // data are dropped (and counted) rather than corrupting the ring.
    const int room = fifoCapacity - fifoFill;
    if (n > room)
    {
        overflows += n - room;
        n = room;
    }
    if (n <= 0)
        return;
    for (size_t c = 0; c < fifo.size(); ++c)
    {
        float* ring = fifo[c].data();
        const float* src = downBuffers[c].data();
        const int first = std::min (n, fifoCapacity - writePos);
        std::memcpy (ring + writePos, src, sizeof (float) * static_cast<size_t> (first));
        // The second copy handles wrap-around; its count is 0 when the run fits before the ring's
        // end.
        std::memcpy (ring, src + first, sizeof (float) * static_cast<size_t> (n - first));
    }
    writePos = (writePos + n) % fifoCapacity;
    fifoFill += n;
}

void ResamplerPair::fifoPop (float* const* out, int n) noexcept
{
    if (n <= 0)
        return;
    // Missing samples become leading zeros: fill 3 and n 5 give two zeros, then the three ring
    // samples.
    const int r = std::min (fifoFill, n);
    if (r < n)
        ++shortfalls;
    for (size_t c = 0; c < fifo.size(); ++c)
    {
        float* dst = out[c];
        std::fill_n (dst, n - r, 0.0f);
        const float* ring = fifo[c].data();
        const int first = std::min (r, fifoCapacity - readPos);
        std::memcpy (dst + (n - r), ring + readPos, sizeof (float) * static_cast<size_t> (first));
        std::memcpy (dst + (n - r) + first, ring, sizeof (float) * static_cast<size_t> (r - first));
    }
    if (fifoCapacity > 0)
        readPos = (readPos + r) % fifoCapacity;
    fifoFill -= r;
}

void ResamplerPair::reset() noexcept
{
    up.reset();
    down.reset();
    readPos = writePos = fifoFill = 0;
    for (auto& ring : fifo)
        std::fill (ring.begin(), ring.end(), 0.0f);
    for (auto& b : downBuffers)
        std::fill (b.begin(), b.end(), 0.0f);
    // Matches prepare(), which primes the reserve only when resampling.
    if (prepared && ! passthrough)
        writeReserve();
}

} // namespace keldane
