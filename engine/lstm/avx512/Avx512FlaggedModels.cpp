// The flagged AVX-512 shapes. Nothing in the engine constructs them; they are
// built so that their members stay compiled and tested.

#include "engine/lstm/avx512/Avx512Models.h"

namespace keldane_neural::lstm {
#define KN_LSTM_DEFINE_AVX512_FLAGGED(In, H, L, Skip, Half) template class LstmModel<In, H, L, IsaTier::Avx512, Skip, Half>;
KN_LSTM_AVX512_FLAGGED_SHAPES(KN_LSTM_DEFINE_AVX512_FLAGGED)
} // namespace keldane_neural::lstm
