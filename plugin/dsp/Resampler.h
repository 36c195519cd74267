#pragma once

// Rational polyphase resampler (one direction, any channel count).
//
//   keldane::Resampler up;
//   up.prepare (48000.0, 96000.0, 512, 2, keldane::Quality::standard(), 0);  // allocates
//   int produced = up.process (in, n, out);   // out holds up.maxOutputSamples (n) per channel
//
// The number of outputs per call varies by one around n * L / M; the phase
// carries across calls, so the output sequence does not depend on how the
// input is cut into blocks. process() and reset() never allocate.

#include "dsp/ResamplerDesign.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace keldane
{

class Resampler
{
public:
    /** Designs the filter and sizes the buffers for blocks of up to maxBlock
        input samples. False (and nothing changed) for bad arguments or a
        ratio whose L exceeds 4096. */
    bool prepare (double inRate, double outRate, int maxBlock, int channels, Quality q, int preDelay);

    /** Converts n input samples per channel (n <= maxBlock); returns the count
        written to every output channel. */
    int process (const float* const* in, int n, float* const* out) noexcept;

    int maxOutputSamples (int n) const noexcept;
    /** Latency in output samples. */
    double latencySamples() const noexcept;
    void reset() noexcept;

    std::pair<const float*, int> prototypeFilter() const noexcept
    {
        return { table.prototypeFloat.data(), static_cast<int> (table.prototypeFloat.size()) };
    }

    const detail::PhaseTable& phaseTable() const noexcept { return table; }
    bool isPassthrough() const noexcept { return passthrough; }
    int numChannels() const noexcept { return channels; }

private:
    detail::PhaseTable table;
    bool passthrough = false;
    std::vector<std::vector<float>> history;   // last K - 1 inputs per channel
    std::vector<std::vector<float>> work;      // history followed by the block
    int64_t phase = 0;
    int64_t inputIndex = 0;
    int channels = 0;
    int maxBlock = 0;
};

} // namespace keldane
