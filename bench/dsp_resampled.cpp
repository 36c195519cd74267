// Cost of Resampled<ZorDsp> (resampling to 96 kHz, both networks' family in
// use, saturation, gate, mix) per second of stereo audio, as a share of one
// core: the "core_pct" counter is the percentage of one core that real-time
// processing at that host rate takes.
//
// Standard: the full networks (2x24) and the standard resampler quality.
// Low latency: the low-CPU networks (2x16) and the minimum-phase quality.
// The built-in networks are used when the build has them; otherwise random
// networks of the same shapes stand in (same cost).

#include "dsp/Resampled.h"
#include "dsp/ZorDsp.h"

#include "engine/LstmTypes.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

keldane_neural::sealed::Model randomNetwork (int hidden, uint32_t seed)
{
    keldane_neural::sealed::Model m;
    m.info = { 1, hidden, 2, 96000.0, false };
    m.weights.resize (static_cast<size_t> (*keldane_neural::lstm::lstmWeightCount (1, hidden, 2)));
    for (auto& w : m.weights)
    {
        seed = seed * 1664525u + 1013904223u;
        w = (static_cast<float> (seed >> 8) / 16777216.0f - 0.5f) * 0.4f;
    }
    return m;
}

void resampledZorDsp (benchmark::State& state)
{
    const double hostRate = static_cast<double> (state.range (0));
    const bool lowLatency = state.range (1) != 0;
    const int block = 512, channels = 2;
    const auto quality = lowLatency ? keldane::Quality::lowLatency() : keldane::Quality::standard();

    keldane::Resampled<ZorDsp> engine;
    if (ZorDsp::cleanNetwork (0).size == 0)
        engine.dsp.setModelProvider ([lowLatency] (int family, ZorDsp::Pair)
                                     { return randomNetwork (lowLatency ? 16 : 24, family == 0 ? 3u : 5u); });
    engine.dsp.banks.lowCpu = lowLatency ? 1 : 0;
    engine.dsp.banks.effective = ZorDsp::effectiveFor ({}, engine.dsp.banks.lowCpu);
    engine.dsp.setGainLaw ({ [] (int, float d) { return -28.6f + 28.0f * d; },
                             [] (int, float d) { return 21.4f - 18.8f * d; } });
    engine.dsp.setDrive (0.8f, 0.7f, 0);
    engine.pair.prepare (hostRate, 96000.0, block, channels, quality, quality);
    engine.dsp.prepare ({ 96000.0, static_cast<juce::uint32> (engine.pair.maxInternalBlock()),
                          static_cast<juce::uint32> (channels) });
    engine.dsp.recSat.mix = 0.18f;   // Rec at drive 0.8: the saturation stage runs too
    engine.dsp.recSat.applyParams();

    const int blocksPerSecond = static_cast<int> (hostRate) / block;
    std::vector<float> source (static_cast<size_t> (block) * 16);
    uint32_t seed = 1;
    for (auto& v : source)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float> (static_cast<int32_t> (seed)) * 1.5e-10f;
    }
    std::vector<float> l (static_cast<size_t> (block)), r (static_cast<size_t> (block));

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            const auto offset = static_cast<long> ((b % 16) * block);
            std::copy_n (source.begin() + offset, block, l.begin());
            std::copy_n (source.begin() + offset, block, r.begin());
            float* ch[] = { l.data(), r.data() };
            juce::dsp::AudioBlock<float> audio (ch, 2, static_cast<size_t> (block));
            engine.dsp.setDrive (0.8f, 0.7f, 0);
            engine.process (juce::dsp::ProcessContextReplacing<float> (audio));
        }
        benchmark::DoNotOptimize (l.data());
    }
    // Seconds of CPU per (blocksPerSecond * block / hostRate) seconds of audio, in percent.
    const double audioSeconds = blocksPerSecond * block / hostRate;
    state.counters["core_pct"] = benchmark::Counter (audioSeconds / 100.0,
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::string label = lowLatency ? "low latency" : "standard";
    if (! engine.dsp.banks.engines[0].empty())
    {
        const auto& e = engine.dsp.banks.engines[0].front();
        label += e.compiledShape() ? ", compiled tier " : ", runtime-sized tier ";
        label += std::to_string (static_cast<int> (e.tier()));
    }
    state.SetLabel (label);
}

/** The resampler pair alone (a callback that does nothing), for comparison. */
void resamplerPairOnly (benchmark::State& state)
{
    const double hostRate = static_cast<double> (state.range (0));
    const auto quality = state.range (1) != 0 ? keldane::Quality::lowLatency() : keldane::Quality::standard();
    const int block = 512;
    keldane::ResamplerPair pair;
    pair.prepare (hostRate, 96000.0, block, 2, quality, quality);
    std::vector<float> l (static_cast<size_t> (block), 0.1f), r (static_cast<size_t> (block), -0.1f);
    const int blocksPerSecond = static_cast<int> (hostRate) / block;
    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            float* ch[] = { l.data(), r.data() };
            pair.process (ch, block, [] (float* const*, int) {});
        }
        benchmark::DoNotOptimize (l.data());
    }
    const double audioSeconds = blocksPerSecond * block / hostRate;
    state.counters["core_pct"] = benchmark::Counter (audioSeconds / 100.0,
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK (resamplerPairOnly)
    ->ArgsProduct ({ { 44100, 48000 }, { 0, 1 } })
    ->ArgNames ({ "host_rate", "low_latency" })
    ->Unit (benchmark::kMillisecond);

BENCHMARK (resampledZorDsp)
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 0, 1 } })
    ->ArgNames ({ "host_rate", "low_latency" })
    ->Unit (benchmark::kMillisecond);   // counters use CPU time: the machine may be shared

BENCHMARK_MAIN();
