#pragma once
// The portable (tier 0) instances of the model template for every compiled
// shape. They are built once, in PortableModels*.cpp; other files use them
// through these declarations.

#include "engine/lstm/CompiledShapeList.h"
#include "engine/lstm/LstmModel.h"

namespace keldane_neural::lstm {

template <int In, int Hidden, int Layers>
using PortableModel = LstmModel<In, Hidden, Layers, IsaTier::Baseline, false, false>;

#define KN_LSTM_DECLARE_PORTABLE_MODEL(In, H, L) extern template class LstmModel<In, H, L, IsaTier::Baseline, false, false>;
KN_LSTM_COMPILED_SHAPES(KN_LSTM_DECLARE_PORTABLE_MODEL)
#undef KN_LSTM_DECLARE_PORTABLE_MODEL

} // namespace keldane_neural::lstm
