// The AVX tier's flagged shapes (a skip term inside the model, binary16
// weights). Nothing in the product constructs them; they are complete types
// that tests build directly.

#include "engine/lstm/avx/AvxModels.h"

namespace keldane_neural::lstm {
#define KN_LSTM_AVX_DEFINE_FLAGGED(In, H, L, S, F) template class LstmModel<In, H, L, IsaTier::Avx, S, F>;
KN_LSTM_FLAGGED_SHAPES(KN_LSTM_AVX_DEFINE_FLAGGED)
} // namespace keldane_neural::lstm
