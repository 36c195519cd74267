#pragma once

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <algorithm>
#include <cstddef>

namespace keldane::vst3
{

/**
    Runs one VST3 process call as pieces of at most `maxSamples` samples, for hosts
    that send blocks longer than the largest block they announced in setupProcessing.
    Each piece is the host's call with its bus channel pointers moved forward and a
    shorter sample count; everything else (parameter changes, events, context) is the
    host's, so the processor sees what a host sending the pieces would have sent.

    The bus and channel-pointer tables live on the stack: no allocation. A call with
    more buses or channels than the tables hold is answered with silence.

        // in the plug-in wrapper's process(), around its audio callback:
        keldane::vst3::runInPieces<float> (data, setup.maxSamplesPerBlock,
                                           [&] (Steinberg::Vst::ProcessData& piece) { processAudio<float> (piece); });
*/
template <typename FloatType, typename Process>
void runInPieces (Steinberg::Vst::ProcessData& data, int maxSamples, Process&& process)
{
    using Steinberg::Vst::AudioBusBuffers;

    if (maxSamples <= 0 || data.numSamples <= maxSamples)
    {
        process (data);
        return;
    }

    constexpr int maxBuses = 16;
    constexpr int maxChannels = 128;

    auto channelsOf = [] (AudioBusBuffers& bus) -> FloatType**& {
        if constexpr (sizeof (FloatType) == sizeof (Steinberg::Vst::Sample32))
            return reinterpret_cast<FloatType**&> (bus.channelBuffers32);
        else
            return reinterpret_cast<FloatType**&> (bus.channelBuffers64);
    };

    const int inputs = data.inputs != nullptr ? std::max (data.numInputs, 0) : 0;
    const int outputs = data.outputs != nullptr ? std::max (data.numOutputs, 0) : 0;
    int totalChannels = 0;
    for (int b = 0; b < inputs; ++b)
        totalChannels += std::max (data.inputs[b].numChannels, 0);
    for (int b = 0; b < outputs; ++b)
        totalChannels += std::max (data.outputs[b].numChannels, 0);

    if (inputs > maxBuses || outputs > maxBuses || totalChannels > maxChannels)
    {
        for (int b = 0; b < outputs; ++b)
            if (auto** channels = channelsOf (data.outputs[b]); channels != nullptr)
                for (int ch = 0; ch < data.outputs[b].numChannels; ++ch)
                    if (channels[ch] != nullptr)
                        std::fill (channels[ch], channels[ch] + data.numSamples, FloatType (0));
        return;
    }

    AudioBusBuffers inputBuses[maxBuses];
    AudioBusBuffers outputBuses[maxBuses];
    FloatType* pointers[maxChannels] {};

    // Copies the host's buses, pointing each channel `offset` samples further on.
    auto shift = [&] (const AudioBusBuffers* from, AudioBusBuffers* to, int count, int& used, int offset) {
        for (int b = 0; b < count; ++b)
        {
            to[b] = from[b];
            auto** hostChannels = channelsOf (const_cast<AudioBusBuffers&> (from[b]));
            if (hostChannels == nullptr)
                continue;
            auto** moved = pointers + used;
            for (int ch = 0; ch < std::max (from[b].numChannels, 0); ++ch)
                moved[ch] = hostChannels[ch] != nullptr ? hostChannels[ch] + offset : nullptr;
            used += std::max (from[b].numChannels, 0);
            channelsOf (to[b]) = moved;
        }
    };

    const int total = data.numSamples;
    for (int offset = 0; offset < total; offset += maxSamples)
    {
        auto piece = data;
        piece.numSamples = std::min (maxSamples, total - offset);
        int used = 0;
        shift (data.inputs, inputBuses, inputs, used, offset);
        shift (data.outputs, outputBuses, outputs, used, offset);
        piece.inputs = inputs > 0 ? inputBuses : data.inputs;
        piece.outputs = outputs > 0 ? outputBuses : data.outputs;
        process (piece);
    }
}

} // namespace keldane::vst3
