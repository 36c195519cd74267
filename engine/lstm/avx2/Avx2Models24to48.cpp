// AVX2 models of hidden size 24 to 48.

#include "engine/lstm/avx2/Avx2Models.h"

namespace keldane_neural::lstm {
// Explicitly instantiates one unflagged AVX2 model shape, matching its extern template declaration
// in Avx2Models.h.
#define ZR_AVX2_DEFINE_MODEL(In, H, L) template class LstmModel<In, H, L, IsaTier::Avx2, false, false>;
// Each line below applies it to the listed shapes of one hidden size.
KN_LSTM_SHAPES_OF_HIDDEN(ZR_AVX2_DEFINE_MODEL, 24)
KN_LSTM_SHAPES_OF_HIDDEN(ZR_AVX2_DEFINE_MODEL, 32)
KN_LSTM_SHAPES_OF_HIDDEN(ZR_AVX2_DEFINE_MODEL, 40)
KN_LSTM_SHAPES_OF_HIDDEN(ZR_AVX2_DEFINE_MODEL, 48)
} // namespace keldane_neural::lstm
