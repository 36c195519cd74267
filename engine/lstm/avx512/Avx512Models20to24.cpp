// AVX-512 models of hidden size 20, 24.

#include "engine/lstm/avx512/Avx512Models.h"

namespace keldane_neural::lstm {
#define KN_LSTM_DEFINE_AVX512_MODEL(In, H, L) template class LstmModel<In, H, L, IsaTier::Avx512, false, false>;
KN_LSTM_SHAPES_OF_HIDDEN(KN_LSTM_DEFINE_AVX512_MODEL, 20)
KN_LSTM_SHAPES_OF_HIDDEN(KN_LSTM_DEFINE_AVX512_MODEL, 24)
} // namespace keldane_neural::lstm
