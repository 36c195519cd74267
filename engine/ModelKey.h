#pragma once
// The built-in model key, rebuilt on every call from build-time constants
// (ZR_MODEL_KEY_SEEDn / ZR_MODEL_KEY_MASKn): word k = keyMask(seed k) XOR mask k.
// The program holds no copy of the key itself. Never log or show it.
//
//   auto model = keldane_neural::sealed::unseal(blob, blobSize, zor_models::modelKey());

#include "engine/SealedModel.h"

namespace zor_models {

keldane_neural::sealed::Key modelKey() noexcept;

} // namespace zor_models
