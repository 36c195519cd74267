// The layer types of every compiled and flagged shape, built once at the
// portable instruction level and shared by every tier.

#include "engine/lstm/LstmLayer.h"

namespace keldane_neural::lstm {
#define KN_LSTM_DEFINE_LAYER(In, H) template struct LstmLayer<In, H, false>;
#define KN_LSTM_DEFINE_LAYERS_OF_HIDDEN(H) KN_LSTM_LAYERS_OF_HIDDEN(KN_LSTM_DEFINE_LAYER, H)
KN_LSTM_COMPILED_HIDDEN_SIZES(KN_LSTM_DEFINE_LAYERS_OF_HIDDEN)
#define KN_LSTM_DEFINE_HALF_LAYER(In, H) template struct LstmLayer<In, H, true>;
KN_LSTM_HALF_WEIGHT_LAYERS(KN_LSTM_DEFINE_HALF_LAYER)
} // namespace keldane_neural::lstm
