// AVX models of hidden size 8, 10, 12.

#include "engine/lstm/avx/AvxModels.h"

namespace keldane_neural::lstm {
#define KN_LSTM_AVX_DEFINE_MODEL(In, H, L) template class LstmModel<In, H, L, IsaTier::Avx, false, false>;
// Hidden 8 runs the AVX kernels; 10 and 12 fail hasKernelsFor, so these AVX models run the
// portable ones.
KN_LSTM_SHAPES_OF_HIDDEN(KN_LSTM_AVX_DEFINE_MODEL, 8)
KN_LSTM_SHAPES_OF_HIDDEN(KN_LSTM_AVX_DEFINE_MODEL, 10)
KN_LSTM_SHAPES_OF_HIDDEN(KN_LSTM_AVX_DEFINE_MODEL, 12)
} // namespace keldane_neural::lstm
