// Real-time cost of the whole processor, stereo, 512-sample blocks.
//
// "core_share" is CPU seconds spent per second of audio: 0.05 means the plug-in
// uses 5 % of one core in real time.

#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
    // Each run builds a processor on its own temporary folder; the inner scope destroys the
    // processor before the folder is deleted.
    void processorRealtime (benchmark::State& bench, double rate, int mode, bool lowLatency)
    {
        // Keeps JUCE's GUI and message subsystems initialised for the whole run, the processor's
        // lifetime included.
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto folder = juce::File::createTempFile ("zrbench");
        folder.createDirectory();
        {
            ZorProcessor processor (folder);
            // Set before prepareToPlay, so preparation already sees the resampling choice.
            if (lowLatency)
                processor.state.resampling.set (true, {});
            constexpr int block = 512;
            processor.prepareToPlay (rate, block);
            auto* modeParam = processor.parameters.getParameter ("mode");
            // setValueNotifyingHost takes a normalised 0..1 value, so mode 0 and mode 1 are the
            // parameter's two ends.
            modeParam->setValueNotifyingHost ((float) mode);
            processor.parameters.getParameter ("mix")->setValueNotifyingHost (1.0f);
            processor.parameters.getParameter ("drive")->setValueNotifyingHost (0.7f);

            // Program-like material: noise shaped by a slow envelope, never silent (the gate stays open).
            std::mt19937 rng (1);
            std::normal_distribution<float> noise (0.0f, 0.1f);
            // One second of stereo source: `rate` samples per channel.
            juce::AudioBuffer<float> source (2, (int) rate);
            for (int i = 0; i < source.getNumSamples(); ++i)
            {
                // The envelope swings between 0 and 1 twice a second; the added low sine keeps the
                // sum away from silence where the envelope touches 0.
                const float env = 0.5f + 0.5f * std::sin ((float) i * 6.2831853f * 2.0f / (float) rate);
                for (int ch = 0; ch < 2; ++ch)
                    source.setSample (ch, i, noise (rng) * env + 0.05f * std::sin ((float) i * 0.05f));
            }

            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            int position = 0;
            // Fifty untimed warm-up blocks, each the source's first block: makeCopyOf copies the
            // whole buffer and setSize keeps its first 512 samples without reallocating.
            for (int warm = 0; warm < 50; ++warm)
            {
                buffer.makeCopyOf (source, true);
                buffer.setSize (2, block, true, false, true);
                processor.processBlock (buffer, midi);
            }

            for (auto _ : bench)
            {
                // Wraps to the start once a full block no longer fits; at 44.1 kHz that happens
                // after 86 blocks (44032 samples), so the last 68 samples are never used.
                if (position + block > source.getNumSamples())
                    position = 0;
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, source, ch, position, block);
                position += block;
                processor.processBlock (buffer, midi);
                benchmark::DoNotOptimize (buffer.getReadPointer (0));
            }

            const double audioSeconds = (double) bench.iterations() * block / rate;
            // Inverted rate over audio seconds: measured time divided by audioSeconds, the share
            // of one core.
            bench.counters["core_share"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
            bench.counters["latency"] = processor.getLatencySamples();
        }
        folder.deleteRecursively();
    }
} // namespace

// Rec cases capture mode 0 and Mod cases mode 1, at the host rate in the name; each runs for at
// least one second.
BENCHMARK_CAPTURE (processorRealtime, Rec_44k1, 44100.0, 0, false)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK_CAPTURE (processorRealtime, Mod_44k1, 44100.0, 1, false)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK_CAPTURE (processorRealtime, Rec_48k, 48000.0, 0, false)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK_CAPTURE (processorRealtime, Mod_48k, 48000.0, 1, false)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK_CAPTURE (processorRealtime, Rec_96k, 96000.0, 0, false)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK_CAPTURE (processorRealtime, Mod_96k, 96000.0, 1, false)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK_CAPTURE (processorRealtime, Rec_48k_lowLatency, 48000.0, 0, true)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK_CAPTURE (processorRealtime, Mod_48k_lowLatency, 48000.0, 1, true)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
