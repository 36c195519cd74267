// AVX2 models of hidden size 8 to 20, and the flagged shapes.

#include "engine/lstm/avx2/Avx2Models.h"

namespace keldane_neural::lstm {
// Explicitly instantiates one unflagged shape, matching its extern template declaration in
// Avx2Models.h, so that model's members are compiled here.
#define ZR_AVX2_DEFINE_MODEL(In, H, L) template class LstmModel<In, H, L, IsaTier::Avx2, false, false>;
// Hidden 10, 12 and 20 below fail ownKernelsFor, so those models run the portable cell kernels.
KN_LSTM_SHAPES_OF_HIDDEN(ZR_AVX2_DEFINE_MODEL, 8)
KN_LSTM_SHAPES_OF_HIDDEN(ZR_AVX2_DEFINE_MODEL, 10)
KN_LSTM_SHAPES_OF_HIDDEN(ZR_AVX2_DEFINE_MODEL, 12)
KN_LSTM_SHAPES_OF_HIDDEN(ZR_AVX2_DEFINE_MODEL, 16)
KN_LSTM_SHAPES_OF_HIDDEN(ZR_AVX2_DEFINE_MODEL, 20)
#define ZR_AVX2_DEFINE_FLAGGED(In, H, L, Skip, Half) template class LstmModel<In, H, L, IsaTier::Avx2, Skip, Half>;
KN_LSTM_FLAGGED_SHAPES(ZR_AVX2_DEFINE_FLAGGED)
} // namespace keldane_neural::lstm
