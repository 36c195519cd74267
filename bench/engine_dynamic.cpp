// ns per sample of DynamicLstmModel for (1, H, 2), H = 8 ... 48, fast activations,
// 512-sample blocks (the runtime-sized model through its adaptor, as the factory
// builds it for shapes without a compiled model).

#include "engine/BackendImpl.h"
#include "engine/DynamicLstmModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace keldane_neural::lstm;

// Fills the flat weight layout with a fixed linear congruential sequence, so every run times the
// same network; each value is (top 24 bits / 2^24 − 0.5) × 0.5, which lies in [−0.25, 0.25).
std::vector<float> weightsFor(int in, int hidden, int layers)
{
    std::vector<float> w(*lstmWeightCount(in, hidden, layers));
    std::uint32_t state = 12345;
    for (float& v : w)
    {
        state = state * 1664525u + 1013904223u;
        v = (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 0.5f;
    }
    return w;
}

// One input channel, so process gets a null conditioning pointer with nCond 0 and the adaptor
// hands the input straight to the model; `precise` selects std::tanh and std::exp instead of the
// polynomial activations.
void dynamicModel(benchmark::State& state, bool precise)
{
    const int hidden = static_cast<int>(state.range(0));
    constexpr int kBlock = 512;
    LstmNamInfo info;
    info.inputSize = 1;
    info.hiddenSize = hidden;
    info.numLayers = 2;
    // The trailing (1, hidden, 2, false) go to the DynamicLstmModel constructor: two layers and no
    // skip inside the model.
    auto backend = makeLoadedBackend<DynamicLstmModel>(info, weightsFor(1, hidden, 2), 1, hidden, 2, false);
    backend->prepare(kBlock, 96000.0);
    backend->setPreciseMath(precise);
    std::vector<float> in(kBlock), out(kBlock);
    for (int i = 0; i < kBlock; ++i)
        in[static_cast<std::size_t>(i)] = 0.5f * std::sin(0.01f * static_cast<float>(i));
    for (auto _ : state)
    {
        backend->process(in.data(), nullptr, 0, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    // A rate over samples, inverted, so the reported value is time per sample.
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void DynamicFast(benchmark::State& state) { dynamicModel(state, false); }
void DynamicPrecise(benchmark::State& state) { dynamicModel(state, true); }

BENCHMARK(DynamicFast)->ArgName("H")->Arg(8)->Arg(16)->Arg(24)->Arg(32)->Arg(40)->Arg(48);
BENCHMARK(DynamicPrecise)->ArgName("H")->Arg(8)->Arg(16)->Arg(24)->Arg(32)->Arg(40)->Arg(48);

} // namespace

BENCHMARK_MAIN();
