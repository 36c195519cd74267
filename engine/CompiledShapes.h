#pragma once
// The table of compiled fixed-shape networks that the factory consults.
//
// How a compiled shape registers:
//   1. engine/lstm/CMakeLists.txt adds its sources to zr_engine
//      (target_sources(zr_engine PRIVATE ...)) and sets
//        set_property(GLOBAL PROPERTY ZR_ENGINE_HAS_COMPILED_SHAPES ON)
//      so that engine/CMakeLists.txt leaves out NoCompiledShapes.cpp.
//   2. One of those sources defines compiledShapes(), returning a static table
//      of CompiledShape entries in the factory's order: hidden size ascending,
//      and for each hidden size (1, H, 1), (1, H, 2), (2, H, 1), (2, H, 2).
//   3. Each entry's `build` receives the tier already resolved to Baseline,
//      Avx, Avx2 or Avx512 and returns the loaded adaptor, typically
//        return makeLoadedBackend<LstmModel<1, 8, 1, IsaTier::Avx>>(info, weights);
//      (BackendImpl.h), or null to let the runtime-sized model take the shape.
//
// Without compiled shapes the table is empty and every shape runs on
// DynamicLstmModel.

#include "engine/IsaTier.h"
#include "engine/LstmBackend.h"
#include "engine/LstmTypes.h"

#include <memory>
#include <span>
#include <vector>

namespace keldane_neural::lstm {

struct CompiledShape
{
    int inputSize;
    int hiddenSize;
    int numLayers;
    /// Builds and loads the model of this shape for `tier`. `weights` holds
    /// exactly the shape's weight count; `info.skip` goes to the adaptor.
    std::unique_ptr<LstmBackend> (*build)(IsaTier tier, const LstmNamInfo& info, const std::vector<float>& weights);
};

/// The compiled shapes in the order the factory tests them.
std::span<const CompiledShape> compiledShapes() noexcept;

/// The tier whose build runs on this processor: Avx, Avx2 and Avx512 as they
/// are, every other value (Baseline, Reserved, Sse42) the portable build.
constexpr IsaTier buildTierFor(IsaTier detected) noexcept
{
    switch (detected)
    {
        case IsaTier::Avx:
        case IsaTier::Avx2:
        case IsaTier::Avx512:
            return detected;
        default:
            return IsaTier::Baseline;
    }
}

} // namespace keldane_neural::lstm
