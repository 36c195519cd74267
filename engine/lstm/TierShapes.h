#pragma once
// Where the factory finds each CPU tier's compiled models. Every tier directory
// (avx/, avx2/, avx512/) defines its own builder lookup in its own files, so
// the tier's code is compiled only with its instruction set:
//
//   ShapeBuilder build = avx2ShapeBuilder(1, 24, 2);
//   if (build != nullptr)
//       return build(info, weights);   // an LstmModel<1, 24, 2, IsaTier::Avx2, ...>
//
// A lookup returns null for a shape its tier does not build; the factory then
// tries the next tier down, and the portable model last.

#include "engine/LstmBackend.h"
#include "engine/LstmTypes.h"

#include <memory>
#include <vector>

namespace keldane_neural::lstm {

/// Builds and loads one compiled model; `weights` holds exactly its weight count.
using ShapeBuilder = std::unique_ptr<LstmBackend> (*)(const LstmNamInfo& info, const std::vector<float>& weights);

/// The AVX tier's builder for (in, hidden, layers), or null.
ShapeBuilder avxShapeBuilder(int in, int hidden, int layers) noexcept;
/// The AVX2+FMA tier's builder for (in, hidden, layers), or null.
ShapeBuilder avx2ShapeBuilder(int in, int hidden, int layers) noexcept;
/// The AVX-512 tier's builder for (in, hidden, layers), or null.
ShapeBuilder avx512ShapeBuilder(int in, int hidden, int layers) noexcept;

} // namespace keldane_neural::lstm
