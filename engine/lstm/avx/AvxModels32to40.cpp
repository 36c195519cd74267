// AVX models of hidden size 32, 40.

#include "engine/lstm/avx/AvxModels.h"

namespace keldane_neural::lstm {
#define KN_LSTM_AVX_DEFINE_MODEL(In, H, L) template class LstmModel<In, H, L, IsaTier::Avx, false, false>;
KN_LSTM_SHAPES_OF_HIDDEN(KN_LSTM_AVX_DEFINE_MODEL, 32)
KN_LSTM_SHAPES_OF_HIDDEN(KN_LSTM_AVX_DEFINE_MODEL, 40)
} // namespace keldane_neural::lstm
