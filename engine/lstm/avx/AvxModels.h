#pragma once
// The AVX tier's instances of the model template: every compiled shape and
// every flagged shape, built once in AvxModels*.cpp.
//
//   AvxModel<1, 16, 2> model;   // LstmModel<1, 16, 2, IsaTier::Avx>

#include "engine/lstm/CompiledShapeList.h"
#include "engine/lstm/LstmModel.h"
#include "engine/lstm/avx/AvxPolicy.h"

namespace keldane_neural::lstm {

template <int In, int Hidden, int Layers, bool Skip = false, bool HalfWeights = false>
using AvxModel = LstmModel<In, Hidden, Layers, IsaTier::Avx, Skip, HalfWeights>;

#define KN_LSTM_AVX_DECLARE_MODEL(In, H, L) extern template class LstmModel<In, H, L, IsaTier::Avx, false, false>;
KN_LSTM_COMPILED_SHAPES(KN_LSTM_AVX_DECLARE_MODEL)
#undef KN_LSTM_AVX_DECLARE_MODEL
#define KN_LSTM_AVX_DECLARE_FLAGGED(In, H, L, S, F) extern template class LstmModel<In, H, L, IsaTier::Avx, S, F>;
KN_LSTM_FLAGGED_SHAPES(KN_LSTM_AVX_DECLARE_FLAGGED)
#undef KN_LSTM_AVX_DECLARE_FLAGGED

} // namespace keldane_neural::lstm
