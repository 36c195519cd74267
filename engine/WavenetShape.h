#pragma once
// A test of a WaveNet configuration against the one fixed shape "A1": one
// layer block with input, condition and head sizes 1, 8 or 4 channels, kernel
// size 6, "Tanh", not gated, a head bias, no head and a numeric head scale.
//
//   int channels = 0; std::vector<int> dilations;
//   if (keldane_neural::wavenet::isA1Shape(config, &channels, &dilations)) ...

#include <nlohmann/json_fwd.hpp>

#include <vector>

namespace keldane_neural::wavenet {

/// True when `config` has the A1 shape; then the channel count and the
/// dilations go to the outputs that are not null. On false both are untouched.
bool isA1Shape(const nlohmann::json& config, int* channels, std::vector<int>* dilations);

} // namespace keldane_neural::wavenet
