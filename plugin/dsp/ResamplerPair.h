#pragma once

// Host rate -> internal rate -> host rate around a callback, returning exactly
// the host's block length through a small FIFO.
//
//   keldane::ResamplerPair pair;
//   if (! pair.prepare (44100.0, 96000.0, 512, 2, Quality::standard(), Quality::standard()))
//       ...;   // refused ratio: the pair stays unprepared and process() leaves io alone
//   pair.process (io, n, [&] (float* const* ch, int m) { engine.run (ch, m); });
//   int reported = pair.latency();   // host samples
//
// At equal rates the callback runs on the host buffers directly. The first
// block after prepare() or reset() starts with the FIFO's two-sample reserve.

#include "dsp/Resampler.h"

#include <vector>

namespace keldane
{

class ResamplerPair
{
public:
    /** Designs both directions and sizes every buffer. False when either
        direction refuses (bad arguments, or L above 4096); the pair is then
        unprepared: latency 0, and process() passes the host signal through. */
    bool prepare (double hostRate, double internalRate, int maxBlock, int channels, Quality up, Quality down);

    /** Runs one host block of n samples (n <= maxBlock) in place.
        fn (float* const* channels, int m) processes m internal-rate samples in place. */
    template <typename Fn>
    void process (float* const* io, int n, Fn&& fn)
    {
        if (! prepared || n <= 0)
            return;
        if (passthrough)
        {
            fn (io, n);
            return;
        }
        const int m = up.process (io, n, upPtrs.data());
        fn (upPtrs.data(), m);
        const int k = down.process (upInPtrs.data(), m, downPtrs.data());
        fifoPush (k);
        fifoPop (io, n);
    }

    void fifoPush (int n) noexcept;
    void fifoPop (float* const* out, int n) noexcept;
    void reset() noexcept;

    bool isPrepared() const noexcept { return prepared; }
    bool isPassthrough() const noexcept { return passthrough; }
    /** Latency in host samples (0 when unprepared or passing through). */
    int latency() const noexcept { return latencySamples; }
    /** Largest internal-rate block the callback is given. */
    int maxInternalBlock() const noexcept { return upMaxSamples; }
    int numChannels() const noexcept { return channels; }
    int fifoFillSamples() const noexcept { return fifoFill; }
    /** Pops that found fewer samples than asked for since prepare (should stay 0). */
    int fifoShortfalls() const noexcept { return shortfalls; }
    /** Samples dropped because the FIFO was full (should stay 0). */
    int fifoOverflows() const noexcept { return overflows; }

    const Resampler& upStage() const noexcept { return up; }
    const Resampler& downStage() const noexcept { return down; }

private:
    void writeReserve() noexcept;

    Resampler up, down;
    std::vector<std::vector<float>> upBuffers;
    std::vector<std::vector<float>> downBuffers;
    std::vector<std::vector<float>> fifo;
    std::vector<float*> upPtrs;
    std::vector<float*> downPtrs;
    std::vector<const float*> upInPtrs;
    int fifoCapacity = 0;
    int readPos = 0, writePos = 0, fifoFill = 0;
    bool passthrough = false;
    bool prepared = false;
    int latencySamples = 0;
    int upMaxSamples = 0;
    int channels = 0;
    int shortfalls = 0;
    int overflows = 0;
};

} // namespace keldane
