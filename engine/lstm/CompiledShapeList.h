#pragma once
// The compiled shapes (In, Hidden, Layers), in the order the factory tries
// them: hidden size 8, 10, 12, 16, 20, 24, 32, 40, 48, and within one hidden
// size (1, H, 1), (1, H, 2), (2, H, 1), (2, H, 2). Also the flagged shapes
// (a skip term inside the model, binary16 weights) that every SIMD tier
// compiles beside them and nothing in the product constructs.
//
//   #define SHAPE(In, H, L) ...
//   KN_LSTM_COMPILED_SHAPES(SHAPE)
//   #define FLAGGED(In, H, L, Skip, HalfWeights) ...
//   KN_LSTM_FLAGGED_SHAPES(FLAGGED)

#define KN_LSTM_SHAPES_OF_HIDDEN(X, H) X(1, H, 1) X(1, H, 2) X(2, H, 1) X(2, H, 2)

#define KN_LSTM_COMPILED_SHAPES(X)                                                                                      \
    KN_LSTM_SHAPES_OF_HIDDEN(X, 8)                                                                                      \
    KN_LSTM_SHAPES_OF_HIDDEN(X, 10)                                                                                     \
    KN_LSTM_SHAPES_OF_HIDDEN(X, 12)                                                                                     \
    KN_LSTM_SHAPES_OF_HIDDEN(X, 16)                                                                                     \
    KN_LSTM_SHAPES_OF_HIDDEN(X, 20)                                                                                     \
    KN_LSTM_SHAPES_OF_HIDDEN(X, 24)                                                                                     \
    KN_LSTM_SHAPES_OF_HIDDEN(X, 32)                                                                                     \
    KN_LSTM_SHAPES_OF_HIDDEN(X, 40)                                                                                     \
    KN_LSTM_SHAPES_OF_HIDDEN(X, 48)

/// The hidden sizes with compiled shapes.
#define KN_LSTM_COMPILED_HIDDEN_SIZES(X) X(8) X(10) X(12) X(16) X(20) X(24) X(32) X(40) X(48)

/// The flagged shapes (In, Hidden, Layers, Skip, HalfWeights).
#define KN_LSTM_FLAGGED_SHAPES(X)                                                                                       \
    X(2, 48, 1, true, false)                                                                                            \
    X(1, 16, 1, false, true)                                                                                            \
    X(1, 24, 1, false, true)                                                                                            \
    X(2, 48, 1, true, true)                                                                                             \
    X(1, 8, 2, false, true)

/// The layers (In, Hidden) of the flagged shapes that keep binary16 weights.
#define KN_LSTM_HALF_WEIGHT_LAYERS(X) X(1, 8) X(8, 8) X(1, 16) X(1, 24) X(2, 48)

/// The regular layer types (In, Hidden) of one hidden size.
#define KN_LSTM_LAYERS_OF_HIDDEN(X, H) X(1, H) X(2, H) X(H, H)
