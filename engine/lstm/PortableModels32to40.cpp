// Portable models of hidden size 32, 40.

#include "engine/lstm/PortableModels.h"

namespace keldane_neural::lstm {
#define KN_LSTM_DEFINE_PORTABLE_MODEL(In, H, L) template class LstmModel<In, H, L, IsaTier::Baseline, false, false>;
KN_LSTM_SHAPES_OF_HIDDEN(KN_LSTM_DEFINE_PORTABLE_MODEL, 32)
KN_LSTM_SHAPES_OF_HIDDEN(KN_LSTM_DEFINE_PORTABLE_MODEL, 40)
} // namespace keldane_neural::lstm
