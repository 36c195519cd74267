#pragma once
// The AVX-512 (tier 5) instances of the model template: every compiled shape
// and the five flagged shapes (input skip, binary16 weights), which only tests
// construct. They are built once, in Avx512Models*.cpp; other files use them
// through these declarations. Run them only where detectIsaTier() is Avx512.
//
//   Avx512Model<1, 24, 2> model;   // LstmModel<1, 24, 2, IsaTier::Avx512>

#include "engine/lstm/CompiledShapeList.h"
#include "engine/lstm/LstmModel.h"
#include "engine/lstm/avx512/Avx512Policy.h"

namespace keldane_neural::lstm {

template <int In, int Hidden, int Layers>
using Avx512Model = LstmModel<In, Hidden, Layers, IsaTier::Avx512, false, false>;

/// The flagged shapes: (2, 48, 1) with skip, (1, 16, 1), (1, 24, 1) and
/// (1, 8, 2) with binary16 weights, (2, 48, 1) with both.
#define KN_LSTM_AVX512_FLAGGED_SHAPES(X)                                                                                \
    X(2, 48, 1, true, false)                                                                                            \
    X(1, 16, 1, false, true)                                                                                            \
    X(1, 24, 1, false, true)                                                                                            \
    X(1, 8, 2, false, true)                                                                                             \
    X(2, 48, 1, true, true)

#define KN_LSTM_DECLARE_AVX512_MODEL(In, H, L) extern template class LstmModel<In, H, L, IsaTier::Avx512, false, false>;
KN_LSTM_COMPILED_SHAPES(KN_LSTM_DECLARE_AVX512_MODEL)
#undef KN_LSTM_DECLARE_AVX512_MODEL
#define KN_LSTM_DECLARE_AVX512_FLAGGED(In, H, L, Skip, Half)                                                            \
    extern template class LstmModel<In, H, L, IsaTier::Avx512, Skip, Half>;
KN_LSTM_AVX512_FLAGGED_SHAPES(KN_LSTM_DECLARE_AVX512_FLAGGED)
#undef KN_LSTM_DECLARE_AVX512_FLAGGED

} // namespace keldane_neural::lstm
