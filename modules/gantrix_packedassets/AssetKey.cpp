#include "AssetKey.h"

#include "zr_asset_pack_key.h"

namespace gx::packedassets
{
AesKey compiledInKey()
{
    // Assembled at run time from four 64-bit words so the key never sits in the
    // binary as one contiguous 32-byte string.
    const uint64_t words[4] = { zr_generated::kAssetKeyWord0, zr_generated::kAssetKeyWord1,
                                zr_generated::kAssetKeyWord2, zr_generated::kAssetKeyWord3 };
    AesKey key {};
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 8; ++b)
            key[(size_t) (w * 8 + b)] = uint8_t (words[w] >> (56 - 8 * b));
    return key;
}
} // namespace gx::packedassets
