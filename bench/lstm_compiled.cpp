// Seconds per sample of every compiled shape on every CPU tier this processor
// runs, with the runtime-sized model beside them (fast activations, DC blocker
// on, blocks of 512 at 96 kHz), then a table of each tier's speed-up over the
// portable models. A new tier adds one line to kTiers.
//
//   taskset -c 2 bench_lstm_compiled --benchmark_filter='/1/24/2'

#include "engine/BackendImpl.h"
#include "engine/DynamicLstmModel.h"
#include "engine/IsaTier.h"
#include "engine/lstm/PortableModels.h"
#include "engine/lstm/TierShapes.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace keldane_neural;
using namespace keldane_neural::lstm;

// Samples per process call, and also the maximum block passed to prepare.
constexpr int kBlock = 512;

template <int In, int H, int L>
std::unique_ptr<LstmBackend> buildPortable(const LstmNamInfo& info, const std::vector<float>& weights)
{
    return makeLoadedBackend<PortableModel<In, H, L>>(info, weights);
}

// The shape-list macro expands into one if-return per compiled shape, so any other shape yields
// null and registerAll skips it for the portable tier.
ShapeBuilder portableShapeBuilder(int in, int hidden, int layers) noexcept
{
#define KN_BENCH_PORTABLE(In, H, L)                                                                                     \
    if (in == In && hidden == H && layers == L)                                                                        \
        return &buildPortable<In, H, L>;
    KN_LSTM_COMPILED_SHAPES(KN_BENCH_PORTABLE)
#undef KN_BENCH_PORTABLE
    return nullptr;
}

// One column of the benchmark grid: the name prefixes benchmark names and summary headers, `tier`
// gates registration on CPU support, and `lookup` maps a shape to its builder or null.
struct BenchTier
{
    const char* name;
    IsaTier tier;
    ShapeBuilder (*lookup)(int, int, int) noexcept;
};

// The first entry must stay the portable one: printSummary divides by kTiers[0]'s time and leaves
// the Baseline tier out of the ratio columns.
const BenchTier kTiers[] = {
    {"portable", IsaTier::Baseline, &portableShapeBuilder},
    {"avx", IsaTier::Avx, &avxShapeBuilder},
    {"avx2", IsaTier::Avx2, &avx2ShapeBuilder},
    {"avx512", IsaTier::Avx512, &avx512ShapeBuilder},
};

struct BenchShape
{
    int in, hidden, layers;
};

#define KN_BENCH_SHAPE(In, H, L) BenchShape {In, H, L},
// Built from the same shape list as the tier lookups, so every compiled shape gets benchmarks and
// a summary row.
const BenchShape kShapes[] = {KN_LSTM_COMPILED_SHAPES(KN_BENCH_SHAPE)};
#undef KN_BENCH_SHAPE

// The seed depends on the shape, so shapes differ but each shape gets the same weights every run;
// (s >> 40) % 513 spans 0..512, giving values within ±256 / (256·(in + hidden)), which for (1, 24,
// 2) is ±0.04.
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

LstmNamInfo infoFor(const BenchShape& shape)
{
    LstmNamInfo info;
    info.inputSize = shape.in;
    info.hiddenSize = shape.hidden;
    info.numLayers = shape.layers;
    return info;
}

void runBlocks(benchmark::State& state, LstmBackend& backend, int in)
{
    backend.prepare(kBlock, 96000.0);
    std::vector<float> audio(kBlock), cond(kBlock), out(kBlock);
    for (int i = 0; i < kBlock; ++i)
    {
        // (i·37) % 101 − 50 runs over −50..50, so the input is a fixed pattern within [−0.5, 0.5].
        audio[i] = 0.5f * static_cast<float>((i * 37) % 101 - 50) / 50.0f;
        cond[i] = 0.25f;
    }
    // Only one conditioning channel exists: nCond = in − 1 is 0 for one-input shapes and 1 for
    // two-input ones, where the adaptor reads cond[0] at every sample.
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

std::string shapeName(const BenchShape& s)
{
    return std::to_string(s.in) + "/" + std::to_string(s.hidden) + "/" + std::to_string(s.layers);
}

void registerAll()
{
    for (const BenchShape& shape : kShapes)
    {
        for (const BenchTier& tier : kTiers)
        {
            // Baseline is always registered; other tiers only when this processor supports them,
            // so their instructions never run on a CPU lacking them.
            if (tier.tier != IsaTier::Baseline && !isaTierSupported(tier.tier))
                continue;
            const ShapeBuilder build = tier.lookup(shape.in, shape.hidden, shape.layers);
            if (build == nullptr)
                continue;
            // The name "tier/in/hidden/layers" is the key printSummary rebuilds, so both must
            // change together; the lambda copies shape and build because it runs long after this
            // loop ends.
            benchmark::RegisterBenchmark((std::string(tier.name) + "/" + shapeName(shape)).c_str(),
                                         [shape, build](benchmark::State& state) {
                                             auto backend = build(infoFor(shape),
                                                                  testWeights(shape.in, shape.hidden, shape.layers));
                                             runBlocks(state, *backend, shape.in);
                                         });
        }
        // The runtime-sized model is registered for every shape; its "dynamic" prefix is not in
        // kTiers, so it appears in the console report but not in the summary table.
        benchmark::RegisterBenchmark(("dynamic/" + shapeName(shape)).c_str(), [shape](benchmark::State& state) {
            auto backend = makeLoadedBackend<DynamicLstmModel>(infoFor(shape),
                                                               testWeights(shape.in, shape.hidden, shape.layers),
                                                               shape.in, shape.hidden, shape.layers, false);
            runBlocks(state, *backend, shape.in);
        });
    }
}

/// The console report, plus each run's time per sample kept for the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Keeps plain runs and, with repetitions, the median aggregate; a later run of the same
        // name overwrites the map entry.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
            {
                const auto found = run.counters.find("per_sample");
                if (found != run.counters.end())
                    perSample[run.run_name.function_name] = found->second.value;
            }
        ConsoleReporter::ReportRuns(runs);
    }

    /// ns per sample of every shape on every tier, and each tier's ratio over portable.
    void printSummary() const
    {
        std::printf("\nns per sample (ratio = portable time / tier time)\n%-10s", "shape");
        for (const BenchTier& tier : kTiers)
            std::printf(" %10s", tier.name);
        for (const BenchTier& tier : kTiers)
            if (tier.tier != IsaTier::Baseline)
                std::printf(" %8s", (std::string(tier.name) + "x").c_str());
        std::printf("\n");
        for (const BenchShape& shape : kShapes)
        {
            const auto timeOf = [&](const BenchTier& tier) {
                const auto found = perSample.find(std::string(tier.name) + "/" + shapeName(shape));
                // Stored values are seconds per sample, so ×1e9 gives ns; −1 marks a tier with no
                // run for this shape.
                return found == perSample.end() ? -1.0 : found->second * 1e9;
            };
            // Shapes with no run on any tier, such as those excluded by --benchmark_filter, get no
            // row.
            bool any = false;
            for (const BenchTier& tier : kTiers)
                any = any || timeOf(tier) >= 0.0;
            if (!any)
                continue;
            std::printf("%-10s", shapeName(shape).c_str());
            for (const BenchTier& tier : kTiers)
                timeOf(tier) < 0.0 ? std::printf(" %10s", "-") : std::printf(" %10.1f", timeOf(tier));
            const double portable = timeOf(kTiers[0]);
            for (const BenchTier& tier : kTiers)
                if (tier.tier != IsaTier::Baseline)
                {
                    const double t = timeOf(tier);
                    // A ratio above 1 means the tier is faster than portable; "-" appears when
                    // either time is missing.
                    t > 0.0 && portable > 0.0 ? std::printf(" %8.2f", portable / t) : std::printf(" %8s", "-");
                }
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> perSample;
};

} // namespace

int main(int argc, char** argv)
{
    // Benchmarks are registered before Initialize parses the library's flags; any argument left
    // unrecognised ends the program with exit code 1.
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
