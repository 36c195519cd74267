#pragma once

// Block-level wrappers: a ResamplerPair driven with juce::dsp::AudioBlock, and
// Resampled<Engine>, which runs an engine at the internal rate between the up
// and the down stage.
//
//   keldane::Resampled<ZorDsp> engine;
//   engine.pair.prepare (hostRate, 96000.0, maxBlock, channels, q, q);
//   engine.dsp.prepare ({ 96000.0, (juce::uint32) engine.pair.maxInternalBlock(), (juce::uint32) channels });
//   engine.process (juce::dsp::ProcessContextReplacing<float> (hostBlock));

#include "dsp/ResamplerPair.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <vector>

namespace keldane
{

/** A ResamplerPair with its own list of channel pointers. Channels the block
    lacks are read from and written to a spare silent buffer, so a block with
    fewer channels than the pair was prepared for is safe. */
class BlockResamplerPair : public ResamplerPair
{
public:
    bool prepare (double hostRate, double internalRate, int maxBlock, int channels, Quality up, Quality down)
    {
        const bool ok = ResamplerPair::prepare (hostRate, internalRate, maxBlock, channels, up, down);
        pointers.assign (static_cast<size_t> (std::max (channels, 1)), nullptr);
        spare.assign (static_cast<size_t> (std::max (maxBlock, 1)), 0.0f);
        return ok;
    }

    /** fn (juce::dsp::AudioBlock<float>&) processes the internal-rate block in place. */
    template <typename Fn>
    void process (const juce::dsp::AudioBlock<float>& block, Fn&& fn)
    {
        const int n = static_cast<int> (block.getNumSamples());
        const auto blockChannels = std::min (block.getNumChannels(), pointers.size());
        if (! isPrepared() || n <= 0 || n > static_cast<int> (spare.size()) || blockChannels == 0)
            return;
        for (size_t c = 0; c < pointers.size(); ++c)
            pointers[c] = c < blockChannels ? block.getChannelPointer (c) : spare.data();
        ResamplerPair::process (pointers.data(), n, [&] (float* const* channels, int m)
        {
            juce::dsp::AudioBlock<float> inner (channels, blockChannels, static_cast<size_t> (m));
            fn (inner);
        });
        if (blockChannels < pointers.size())
            std::fill (spare.begin(), spare.end(), 0.0f);
    }

private:
    std::vector<float*> pointers;
    std::vector<float> spare;
};

/** An engine run at the internal rate inside a resampler pair. */
template <typename Engine>
struct Resampled
{
    BlockResamplerPair pair;
    Engine dsp;

    void process (const juce::dsp::ProcessContextReplacing<float>& context)
    {
        auto& block = context.getOutputBlock();
        pair.process (block, [this] (juce::dsp::AudioBlock<float>& inner)
        {
            dsp.process (juce::dsp::ProcessContextReplacing<float> (inner));
        });
    }
};

} // namespace keldane
