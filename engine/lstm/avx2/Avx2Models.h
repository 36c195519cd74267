#pragma once
// The AVX2+FMA tier's instances of the model template: every compiled shape,
// and the five flagged shapes (input skip, binary16 weights) that nothing
// constructs. Built once in Avx2Models*.cpp; other files use them through
// these declarations.

#include "engine/lstm/CompiledShapeList.h"
#include "engine/lstm/LstmModel.h"
#include "engine/lstm/avx2/Avx2Policy.h"

namespace keldane_neural::lstm {

template <int In, int Hidden, int Layers>
using Avx2Model = LstmModel<In, Hidden, Layers, IsaTier::Avx2, false, false>;

#define ZR_AVX2_DECLARE_MODEL(In, H, L) extern template class LstmModel<In, H, L, IsaTier::Avx2, false, false>;
KN_LSTM_COMPILED_SHAPES(ZR_AVX2_DECLARE_MODEL)
#undef ZR_AVX2_DECLARE_MODEL
#define ZR_AVX2_DECLARE_FLAGGED(In, H, L, Skip, Half) extern template class LstmModel<In, H, L, IsaTier::Avx2, Skip, Half>;
KN_LSTM_FLAGGED_SHAPES(ZR_AVX2_DECLARE_FLAGGED)
#undef ZR_AVX2_DECLARE_FLAGGED

} // namespace keldane_neural::lstm
