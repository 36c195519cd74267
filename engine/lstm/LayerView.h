#pragma once
// Raw pointers to one layer's weights and recurrent state, the way kernels that
// run several steps or layers at once take them:
//
//   LayerView<float> view {layer.W.data(), layer.bias.data(), layer.h.data(),
//                          layer.c.data(), layer.gates.data()};
//
// Shapes as in LstmLayer.h: W (In + Hidden) x 4*Hidden input-major (float, or
// binary16 bit patterns), bias, gates 4*Hidden, h and c Hidden.

namespace keldane_neural::lstm {

template <typename WeightType>
struct LayerView
{
    const WeightType* W;
    const float* bias;
    float* h;
    float* c;
    float* gates;
};

} // namespace keldane_neural::lstm
