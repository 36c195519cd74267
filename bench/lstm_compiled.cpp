// ns per sample of every compiled portable shape, side by side with the
// runtime-sized model of the same shape (fast activations, DC blocker on,
// blocks of 512 at 96 kHz). Counter "per_sample": seconds per sample.
//
//   bench_lstm_compiled --benchmark_filter='/1/24/2'

#include "engine/BackendImpl.h"
#include "engine/DynamicLstmModel.h"
#include "engine/lstm/PortableModels.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace keldane_neural::lstm;

constexpr int kBlock = 512;

std::vector<float> testWeights(int in, int hidden, int layers)
{
    std::uint64_t s = 12345u + static_cast<std::uint64_t>(hidden * 31 + in * 7 + layers);
    std::vector<float> w(*lstmWeightCount(in, hidden, layers));
    for (float& v : w)
    {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        v = (static_cast<float>(static_cast<std::int64_t>(s >> 40) % 513) - 256.0f) / (4.0f * (in + hidden) * 64.0f);
    }
    return w;
}

void runBlocks(benchmark::State& state, LstmBackend& backend, int in)
{
    backend.prepare(kBlock, 96000.0);
    std::vector<float> audio(kBlock), cond(kBlock), out(kBlock);
    for (int i = 0; i < kBlock; ++i)
    {
        audio[i] = 0.5f * static_cast<float>((i * 37) % 101 - 50) / 50.0f;
        cond[i] = 0.25f;
    }
    const float* channels[1] = {cond.data()};
    for (auto _ : state)
    {
        backend.process(audio.data(), channels, in - 1, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    // Seconds per sample (printed with an SI prefix: 1.2u is 1.2 microseconds).
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <int In, int H, int L>
void compiledModel(benchmark::State& state)
{
    LstmNamInfo info;
    info.inputSize = In;
    info.hiddenSize = H;
    info.numLayers = L;
    auto backend = makeLoadedBackend<LstmModel<In, H, L, keldane_neural::IsaTier::Baseline>>(info, testWeights(In, H, L));
    runBlocks(state, *backend, In);
}

template <int In, int H, int L>
void dynamicModel(benchmark::State& state)
{
    LstmNamInfo info;
    info.inputSize = In;
    info.hiddenSize = H;
    info.numLayers = L;
    auto backend = makeLoadedBackend<DynamicLstmModel>(info, testWeights(In, H, L), In, H, L, false);
    runBlocks(state, *backend, In);
}

#define KN_BENCH_SHAPE(In, H, L)                                                                                        \
    BENCHMARK(compiledModel<In, H, L>)->Name("compiled/" #In "/" #H "/" #L);                                            \
    BENCHMARK(dynamicModel<In, H, L>)->Name("dynamic/" #In "/" #H "/" #L);
KN_LSTM_COMPILED_SHAPES(KN_BENCH_SHAPE)

} // namespace
