/*
 * Rebuilds each of the four key words as keyMask of its build-time seed XORed with its mask,
 * afresh on every call.
 */
#include "engine/ModelKey.h"

#include "engine/ModelKeyConstants.h"

namespace zor_models {

keldane_neural::sealed::Key modelKey() noexcept
{
    keldane_neural::sealed::Key key;
    for (int k = 0; k < 4; ++k)
        key.words[k] = keldane_neural::sealed::keyMask(keymaterial::seeds[k]) ^ keymaterial::masks[k];
    return key;
}

} // namespace zor_models
