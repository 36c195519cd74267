#pragma once
// Readers for the two JSON network documents.
//
//   LstmNamInfo info;                 // 0, 0, 0, 48000, false
//   std::vector<float> weights;
//   if (parseLstmNam(text, info, weights) || parseRtLstm(text, info, weights))
//       auto engine = LstmEngine::loadFromWeights(info, weights);
//
// NAM-style document:
//   { "architecture": "LSTM",
//     "config": { "input_size": 1, "hidden_size": 8, "num_layers": 1, "in_channels": 1 },
//     "weights": [ ...the flat layout, h0 and c0 included... ],
//     "sample_rate": 48000 }
// State-dict document:
//   { "model_data": { "unit_type": "LSTM", "input_size": 1, "hidden_size": 8, "num_layers": 1,
//                     "output_size": 1, "bias_fl": true, "skip": 0, "sample_rate": 96000 },
//     "state_dict": { "rec.weight_ih_l0": [[...] x 4H], "rec.weight_hh_l0": [[...] x 4H],
//                     "rec.bias_ih_l0": [...], "rec.bias_hh_l0": [...],
//                     "lin.weight": [[...H...]], "lin.bias": [b] } }
//
// A reader answers true and fills the header and the weights, or false with
// the header untouched (the weights then mean nothing). Nothing throws.
//
// Every weight must fit a float: a number that converts to an infinity (a
// 40-digit integer, -0.8E87) or a bias pair whose float sum overflows makes
// the reader answer false, and `outOfRange`, when given, receives the field,
// such as "weights[81]" or "rec.weight_hh_l0[7][1]". Whatever a reader
// accepts therefore loads with LstmEngine::loadFromWeights.

#include "engine/LstmTypes.h"

#include <string>
#include <vector>

namespace keldane_neural::lstm {

bool parseLstmNam(const std::string& text, LstmNamInfo& info, std::vector<float>& weights,
                  std::string* outOfRange = nullptr);
bool parseRtLstm(const std::string& text, LstmNamInfo& info, std::vector<float>& weights,
                 std::string* outOfRange = nullptr);

} // namespace keldane_neural::lstm
